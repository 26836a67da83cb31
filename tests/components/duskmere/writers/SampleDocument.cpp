/*
 * Builds a small document in memory together with the list of words a reader should find in a
 * writer's output. The constructor makes the images and zones and hands the text line by line to
 * AddLine, which places the letters and derives the words from the same positions, so the two
 * agree. The order of those calls is the order of letters and words, and some tests compare by
 * index. WriteWith sends a view through the writer the catalogue returns for a name.
 */
#include "SampleDocument.h"

#include <leptonica/allheaders.h>

#include "WriterCatalogue.h"

namespace writers_test {
namespace {

// A twip is 1/1440 inch. Multiplying before dividing keeps the precision: 10 pixels at 300 dpi
// give 48 twips, while 1440 / 300 first would cut 4.8 to 4.
constexpr int32_t TwipsOf(int32_t pixels, int32_t dpi) { return pixels * 1440 / dpi; }

// Sets (black on 1 bpp) or clears (black on grey) a rectangle of the image.
void Blacken(Pix* pix, int left, int top, int width, int height) {
  Box* box = boxCreate(left, top, width, height);
  if (pixGetDepth(pix) == 1) {
    pixSetInRect(pix, box);
  } else {
    pixClearInRect(pix, box);
  }
  boxDestroy(&box);
}

TwipsRect ZoneRect(int left, int top, int right, int bottom, int dpi) {
  return {TwipsOf(left, dpi), TwipsOf(top, dpi), TwipsOf(right, dpi), TwipsOf(bottom, dpi)};
}

}  // namespace

SampleDocument::SampleDocument() {
  m_view.pages.resize(2);
  PageView& first = m_view.pages[0];
  first.image = pixCreate(600, 200, 8);
  // A new image is all zeros, which is black at 8 bpp, so the page is set to white first. At 1 bpp
  // zero is white, and the second page needs no such step.
  pixSetAll(first.image);
  Blacken(first.image, 20, 20, 240, 30);
  first.xDpi = first.yDpi = 300;
  first.width = 600;
  first.height = 200;
  first.zones.push_back({kZoneFlow, ZoneRect(10, 10, 590, 190, 300), {}});
  AddLine(0, {u"Größe Straße", 20, 20, 0, -1, kEndOfLine, {kFontBold, kFontItalic}});
  AddLine(0, {u"naïve café", 20, 70, 0, -1, kEndOfParagraph | kEndOfZone | kEndOfPage, {}});

  PageView& second = m_view.pages[1];
  second.image = pixCreate(600, 300, 1);
  Blacken(second.image, 20, 20, 80, 30);
  second.xDpi = second.yDpi = 200;
  second.width = 600;
  second.height = 300;
  // Each cell gives its first and last column, then its first and last row, counted from 0 and
  // inclusive: {0, 1, 0, 0} is "Kopf" over both columns of the top row.
  second.zones.push_back({kZoneTable, ZoneRect(10, 10, 410, 110, 200), {{0, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 1, 1}}});
  second.zones.push_back({kZoneFlow, ZoneRect(10, 140, 590, 190, 200), {}});
  AddLine(1, {u"Kopf", 20, 20, 0, 0, kEndOfCell | kEndOfRow, {}});
  AddLine(1, {u"A2", 20, 70, 0, 1, kEndOfCell, {}});
  AddLine(1, {u"1,5", 220, 70, 0, 2, kEndOfCell | kEndOfRow | kEndOfZone, {}});
  AddLine(1, {u"Ende € 𝄞", 20, 150, 1, -1, kEndOfLine | kEndOfZone | kEndOfPage, {}});
}

SampleDocument::~SampleDocument() {
  for (PageView& page : m_view.pages) pixDestroy(&page.image);
}

void SampleDocument::AddLine(size_t pageIndex, const Line& line) {
  PageView& page = m_view.pages[pageIndex];
  int x = line.x;
  size_t word = 0;
  SampleWord current{pageIndex, {}, {}, true};
  auto endWord = [&] {
    if (current.text.empty()) return;
    m_words.push_back(current);
    current = {pageIndex, {}, {}, true};
    ++word;
  };
  for (size_t i = 0; i < line.text.size(); ++i) {
    char16_t unit = line.text[i];
    LetterView letter;
    letter.info = {x, line.y, kLetterWidth, kLetterHeight, 24, unit, kConfidence, 12, 0, 0, 0, 0, 0, 0xFFFFFF};
    letter.zone = line.zone;
    letter.cell = line.cell;
    x += kLetterWidth;
    if (unit == u' ') {
      // The flag goes on the letter before the blank, so a line must not begin with one: back()
      // would then be a letter of the line before, or nothing.
      page.letters.back().info.dataBits |= kEndOfWord;
      endWord();
      page.letters.push_back(letter);
      continue;
    }
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A std::list does not move its elements as it grows, so a reference to this string stays
      // good while the sample lives.
      letter.guesses = m_guesses.emplace_back(line.text.substr(i, 2));
      // "𝄞" is the pair D834 DD1E: 10000 + (34 << 10) + 11E, all hexadecimal, gives 1D11E. The
      // pair makes one letter of one width.
      c = 0x10000 + ((unit - 0xD800) << 10) + (line.text[i + 1] - 0xDC00);
      current.inBmp = false;
      ++i;
    }
    if (word < line.wordFonts.size()) letter.info.fontBits = line.wordFonts[word];
    PageLayout::AppendUtf8(c, current.text);
    current.box.Add({letter.info.left, letter.info.top, letter.info.left + kLetterWidth, letter.info.top + kLetterHeight});
    page.letters.push_back(letter);
    // True just after the "é" is added, when the word's four letters are the last four of the
    // page.
    if (current.text == "café") {
      for (size_t k = page.letters.size() - 4; k < page.letters.size(); ++k) page.letters[k].info.confidence = kLowConfidence;
    }
  }
  page.letters.back().info.dataBits |= kEndOfWord | line.endBits;
  endWord();
}

WriteResult WriteWith(std::string_view converter, const DocumentView& view, const WriterOptions& options,
                      const std::string& target) {
  auto writer = WriterCatalogue::Create(converter);
  if (!writer) return WriteResult::Fail(E_INVALIDARG, "no writer");
  return writer->Write(view, options, target);
}

}  // namespace writers_test
