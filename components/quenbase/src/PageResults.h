// The recognition results of one page, as kept with its engine image and handed out by the
// result readers. Built by the recognition module, never changed once stored.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Quenbase.h"

namespace quenbase {

struct PageResults {
  std::vector<REC_ZONE> zones;            // reading order
  std::vector<REC_LETTERITEM> letters;    // reading order, space letters included
  std::u16string texts;                   // guesses and suggestions the letters point into
  std::array<int32_t, kLanguageCount> languages{};  // 1 for each language of a word read
};

}  // namespace quenbase
