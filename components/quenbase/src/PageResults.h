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

// Marks the page's last letter as its end and gives each zone its range of letters; a zone
// without letters sits where the next letters begin.
inline void PlaceLettersInZones(PageResults& results) {
  std::vector<REC_LETTERITEM>& letters = results.letters;
  if (!letters.empty()) letters.back().info.dataBits |= kLetterEndOfPage;
  for (REC_ZONE& zone : results.zones) zone.letterCount = 0;
  for (size_t i = letters.size(); i-- > 0;) {  // backwards: each zone ends up at its first letter
    REC_ZONE& zone = results.zones[static_cast<size_t>(letters[i].zone)];
    zone.firstLetter = static_cast<int32_t>(i);
    ++zone.letterCount;
  }
  int32_t next = 0;
  for (REC_ZONE& zone : results.zones) {
    if (zone.letterCount == 0) zone.firstLetter = next;
    next = zone.firstLetter + zone.letterCount;
  }
}

}  // namespace quenbase
