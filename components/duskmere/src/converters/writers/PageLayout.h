// A page's letters grouped as the writers need them: blocks (one per run of letters of
// one zone), lines, words. Space letters only separate words; every box is in pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DocumentView.h"

namespace duskmere::writers {

struct PixelBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;  // exclusive
  int32_t bottom = 0;

  bool Empty() const { return right <= left || bottom <= top; }
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  void Add(const PixelBox& other);
};

struct LayoutWord {
  size_t first = 0;  // index of the first letter in PageView::letters
  size_t count = 0;  // letters from first, none of them a space
  std::string text;  // UTF-8
  PixelBox box;
  int32_t baseline = 0;  // mean baseline y of the letters
  int32_t confidence = 0;  // mean of the letters' confidences, 0..100
};

struct LayoutLine {
  std::vector<LayoutWord> words;
  PixelBox box;
  int32_t baseline = 0;
  int32_t cell = -1;  // table cell of the line's letters
  uint32_t lastBits = 0;  // data bits of the line's last letter
  bool endsParagraph = false;  // a paragraph, zone or page ends here, or the block does
};

struct LayoutBlock {
  int32_t zone = -1;  // index in PageView::zones
  std::vector<LayoutLine> lines;
  PixelBox box;  // the zone's rectangle, else the union of its lines
};

class PageLayout {
 public:
  explicit PageLayout(const PageView& page);

  const std::vector<LayoutBlock>& Blocks() const { return m_blocks; }
  // The character of one letter: U+FFFD for a broken surrogate, a control character or
  // a non-character.
  static char32_t CodePoint(const LetterView& letter);
  static void AppendUtf8(char32_t c, std::string& out);
  // A zone rectangle in pixels of the page.
  static PixelBox ZoneBox(const PageView& page, const TwipsRect& rect);
  // The kinds (kMarkHighlight, kMarkStrikeOut) of the page's marks that hold the letter's centre.
  static uint32_t MarksOf(const PageView& page, const LetterView& letter);

 private:
  void StartBlock(int32_t zone, int32_t cell);
  void StartLine(int32_t cell);
  void AddLetter(size_t index);
  void EndWord();
  void Finish();

  const PageView& m_page;
  std::vector<LayoutBlock> m_blocks;
  LayoutWord m_word;
  int64_t m_baselineSum = 0;
  int64_t m_confidenceSum = 0;
};

}  // namespace duskmere::writers
