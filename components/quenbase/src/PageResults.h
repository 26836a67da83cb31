// The recognition results of one page, as kept with its engine image and handed out by the
// result readers. Built by the recognition module, never changed once stored.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "Quenbase.h"

namespace quenbase {

// A duration in whole milliseconds, as REC_TIMES counts.
inline int32_t Milliseconds(std::chrono::steady_clock::duration duration) {
  return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

struct PageResults {
  std::vector<REC_ZONE> zones;            // reading order
  std::vector<REC_LETTERITEM> letters;    // reading order, space letters included
  std::u16string texts;                   // guesses and suggestions the letters point into
  std::array<int32_t, kLanguageCount> languages{};  // 1 for each language of a word read
  REC_TIMES times{};
};

}  // namespace quenbase
