// The marks text searches put on matches, kept in the document's client data ("TAVRMK",
// "MARKS") so that they are saved with it: per mark the page id, the first and last letter
// and the action bits (1 highlight, 2 strike out, 4 redaction), four little-endian int32.
#pragma once

#include <vector>

#include "ClientDataStore.h"

namespace duskmere {

struct SearchMark {
  LONG page;
  LONG first;
  LONG last;
  LONG actions;
};

class SearchMarks {
 public:
  static std::vector<SearchMark> Load(ClientDataStore& store);
  static void Save(ClientDataStore& store, const std::vector<SearchMark>& marks);
  // Sets or clears one action bit of the mark of that range.
  static void Change(ClientDataStore& store, const SearchMark& range, LONG action, bool set);
};

}  // namespace duskmere
