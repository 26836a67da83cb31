// A two-page document with known letters for the writers' tests.
//  Page 1 (grey image, 600 x 200 pixels at 300 dpi): one text zone, "Größe Straße" (bold,
//  then italic, 12 pt) and "naïve café".
//  Page 2 (black-and-white image, 600 x 300 pixels at 200 dpi): a table zone whose first
//  row is one merged cell "Kopf" over two columns and whose second row holds "A2" and
//  "1,5", then a text zone "Ende € 𝄞" (the last a character outside the BMP).
#pragma once

#include <list>
#include <string>
#include <vector>

#include "DocumentView.h"
#include "PageLayout.h"
#include "WriteResult.h"
#include "WriterOptions.h"

namespace writers_test {

using namespace duskmere::writers;

// Where a word of the sample lies, in pixels of its page.
struct SampleWord {
  size_t page;
  std::string text;
  PixelBox box;
  bool inBmp;  // no character of the word lies outside the BMP
};

class SampleDocument {
 public:
  SampleDocument();
  SampleDocument(const SampleDocument&) = delete;
  SampleDocument& operator=(const SampleDocument&) = delete;
  ~SampleDocument();

  const DocumentView& View() const { return m_view; }
  DocumentView& View() { return m_view; }
  const std::vector<SampleWord>& Words() const { return m_words; }

  static constexpr int kLetterWidth = 20;
  static constexpr int kLetterHeight = 30;
  static constexpr int kConfidence = 90;
  static constexpr int kLowConfidence = 60;  // of the word "café"

 private:
  struct Line {
    std::u16string text;
    int x;
    int y;
    int zone;
    int cell;
    uint32_t endBits;
    std::vector<uint32_t> wordFonts;  // font bits of the first words (others 0)
  };
  void AddLine(size_t page, const Line& line);

  DocumentView m_view;
  std::vector<SampleWord> m_words;
  std::list<std::u16string> m_guesses;
};

// Writes the view with the catalogue's writer of converter.
WriteResult WriteWith(std::string_view converter, const DocumentView& view, const WriterOptions& options,
                      const std::string& target);

}  // namespace writers_test
