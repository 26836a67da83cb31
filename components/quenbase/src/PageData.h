// What an engine image keeps besides its pictures and recognition results: the records of
// its last line removal, the record of its preprocessing and the zones a zones-only
// recognition reads. Replaced whole, never changed once stored.
#pragma once

#include <vector>

#include "Quenbase.h"

namespace quenbase {

struct PageData {
  std::vector<REC_LINE> lines;
  REC_PREPROCINFO preprocess{};
  std::vector<RECT> zones;
};

}  // namespace quenbase
