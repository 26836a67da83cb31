// Puts the letters of a page in their final order: words as read, a space letter between
// neighbouring words of a line, runs of leader glyphs as one space-filling letter, each
// zone's range of letters and the end-of-page mark.
#pragma once

#include <vector>

#include "PageResults.h"

namespace quenbase {

class LetterLayout {
 public:
  // A letter of the current word; line counts the page's text lines. A letter that ends
  // its word carries kLetterEndOfWord.
  void Add(const REC_LETTERITEM& letter, int line);

  // Appends the letters to results.letters and fills the zones' letter ranges.
  void Finish(PageResults& results);

  // Shortest run of one leader glyph that becomes a space-filling letter.
  static constexpr size_t kLeaderRun = 4;
  // A gap of at least this many letter widths is a tab.
  static constexpr int kTabWidths = 4;

 private:
  struct Word {
    size_t first, count;
    int line;
  };

  int MedianWidth() const;
  void AppendWord(const Word& word, std::vector<REC_LETTERITEM>& out) const;
  static REC_LETTERITEM Space(const REC_LETTERITEM& before, const REC_LETTERITEM& after, int letterWidth);

  std::vector<REC_LETTERITEM> m_letters;
  std::vector<Word> m_words;
  bool m_wordOpen = false;
};

}  // namespace quenbase
