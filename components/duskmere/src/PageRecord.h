// Everything a hub page holds, as the document file writes and reads it.
#pragma once

#include <string>
#include <vector>

#include "ClientDataStore.h"
#include "DMPages.h"
#include "PageResults.h"

namespace duskmere {

struct PageRecord {
  LONG id = 0;
  LONG state = 0;
  std::u16string note;
  std::u16string originFile;
  LONG originPage = -1;
  DM::DMStatisticsData statistics{};
  DM::DMImageInfo imageInfo{};
  std::vector<BYTE> image;     // the engine's stored form of the current variant; empty: none
  std::vector<BYTE> original;  // and of the original variant
  std::vector<ClientItem> clientData;
  PageResults results;
};

}  // namespace duskmere
