// The text-like writers: "Text", "CSV" and "Rich Text Format" hold the sample's letters
// in their layout, in the encoding and with the separators the options choose; RTF shows
// the page's highlight and strike-out marks.
#include <gtest/gtest.h>

#include "OutputFolder.h"
#include "SampleDocument.h"

namespace writers_test {
namespace {

// Unlike the PDF fixture's, this Write returns the file's bytes, so a test can compare the whole
// output.
class TextFormats : public ::testing::Test {
 protected:
  std::string Write(std::string_view converter, const WriterOptions& options = {}) {
    std::string target = folder.File("out");
    WriteResult result = WriteWith(converter, sample.View(), options, target);
    EXPECT_TRUE(result.Ok()) << result.message;
    return ReadFile(target);
  }

  SampleDocument sample;
  OutputFolder folder;
};

// Each table cell counts as a line of its own here, so "A2" and "1,5" are not joined although they
// share a row. The form feed stands after the first page's last line end, and nothing follows the
// last page.
TEST_F(TextFormats, TextHasALinePerLineABlankLineBetweenZonesAndAFormFeedBetweenPages) {
  EXPECT_EQ(Write("Converters.Text.TXT"),
            "Größe Straße\nnaïve café\n\fKopf\nA2\n1,5\n\nEnde € 𝄞\n");
}

TEST_F(TextFormats, TextTakesItsEncodingLineSeparatorPageBreaksAndPagesFromTheOptions) {
  WriterOptions options;
  options.encoding = TextEncoding::Utf8Bom;
  options.lineSeparator = "\r\n";
  // Without the form feed the two pages are set apart by a blank line, as two zones are.
  options.pageBreaks = false;
  EXPECT_EQ(Write("Converters.Text.TXT", options),
            "\xEF\xBB\xBFGröße Straße\r\nnaïve café\r\n\r\nKopf\r\nA2\r\n1,5\r\n\r\nEnde € 𝄞\r\n");

  options = {};
  options.encoding = TextEncoding::Utf16Le;
  options.pages = {0};
  // The options were reset, so the line separator is the default "\n" again. Each unit goes out
  // low byte first: the mark FEFF becomes FF FE, and "ö" becomes F6 00.
  std::u16string expected = u"\uFEFFGröße Straße\nnaïve café\n";
  std::string bytes;
  for (char16_t unit : expected) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  EXPECT_EQ(Write("Converters.Text.TXT", options), bytes);
}

TEST_F(TextFormats, CsvWritesTableCellsAsRowsWithSpansAndQuotingAndOtherZonesALinePerRow) {
  // "Kopf" spans two columns, so its second one is an empty field and the row ends in a comma.
  // "1,5" is quoted because it holds the separator; with ";" below it needs no quotes.
  EXPECT_EQ(Write("Converters.Text.CSV"), "Größe Straße\nnaïve café\nKopf,\nA2,\"1,5\"\nEnde € 𝄞\n");
  WriterOptions options;
  options.csvSeparator = u";";
  options.pages = {1};
  EXPECT_EQ(Write("Converters.Text.CSV", options), "Kopf;\nA2;1,5\nEnde € 𝄞\n");

  // Without its cell, "A2" leaves an empty field in the second row, and its text must still come
  // out, on a line after the table's rows.
  for (LetterView& letter : sample.View().pages[1].letters) {
    if (letter.cell == 1) letter.cell = -1;  // "A2" in the table zone but in no cell
  }
  EXPECT_EQ(Write("Converters.Text.CSV", options), "Kopf;\n;1,5\nA2\nEnde € 𝄞\n");
}

TEST_F(TextFormats, RtfCarriesTheLettersAttributesAndEscapesEveryNonAsciiCharacter) {
  std::string rtf = Write("Converters.Word.RTF");
  // Searching backwards from position 0 can match just at the start, so this is a prefix test.
  ASSERT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg65001", 0), 0u) << rtf;
  EXPECT_NE(rtf.find("\\b Gr\\u246?\\u223?e"), std::string::npos) << rtf;  // bold "Größe"
  EXPECT_NE(rtf.find("\\b0\\i Stra\\u223?e"), std::string::npos) << rtf;  // then italic
  EXPECT_NE(rtf.find("\\i0 na\\u239?ve caf\\u233?"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\page"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("Ende \\u8364? \\u-10188?\\u-8930?"), std::string::npos) << rtf;  // €, then a surrogate pair
  // \fs counts half points.
  EXPECT_NE(rtf.find("\\fs24"), std::string::npos) << rtf;  // 12 pt
  // Checks that the groups balance. A backslash skips the character after it, so an escaped brace
  // in the text does not count as a group.
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}') {
      ASSERT_GT(depth, 0);
      --depth;
    }
  }
  EXPECT_EQ(depth, 0);
  for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "RTF holds only ASCII";
}

TEST_F(TextFormats, RtfHighlightsAndStrikesOutTheMarkedWords) {
  const std::vector<SampleWord>& words = sample.Words();
  auto markOf = [&](const std::string& text, uint32_t kind) {
    for (const SampleWord& word : words)
      if (word.text == text) return MarkView{word.box.left, word.box.top, word.box.right, word.box.bottom, kind};
    ADD_FAILURE() << text;
    return MarkView{};
  };
  sample.View().pages[0].marks = {markOf("naïve", kMarkHighlight), markOf("café", kMarkStrikeOut)};
  std::string rtf = Write("Converters.Word.RTF");
  // The empty entry before the first ";" is colour 0, the automatic one, so yellow is number 1,
  // the one \highlight1 names.
  EXPECT_NE(rtf.find("\\colortbl;\\red255\\green255\\blue0;"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\highlight1 na\\u239?ve"), std::string::npos) << rtf;
  // The highlight must end before "café" starts, since that word is struck out but not
  // highlighted.
  EXPECT_NE(rtf.find("\\highlight0\\strike caf\\u233?"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("\\highlight1 Gr"), std::string::npos) << "unmarked words stay plain";
}

}  // namespace
}  // namespace writers_test
