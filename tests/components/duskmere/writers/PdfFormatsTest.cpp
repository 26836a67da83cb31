// The PDF writers, read back with poppler's tools: the words come out as text, each inside
// its word box; "PDF searchable" holds each page image in its compression; the options'
// version and password take effect.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <regex>

#include "OutputFolder.h"
#include "SampleDocument.h"

namespace writers_test {
namespace {

// The page counts from 0, as in SampleWord, and the box is in points from the page's top left
// corner, the way pdftotext reports it.
struct PdfWord {
  size_t page;
  std::string text;
  double xMin, yMin, xMax, yMax;
};

// The words pdftotext -bbox finds, with their pages.
std::vector<PdfWord> ExtractWords(const std::string& pdf, const std::string& password = {}) {
  std::vector<std::string> arguments{"pdftotext", "-bbox"};
  if (!password.empty()) arguments.insert(arguments.end(), {"-upw", password});
  arguments.insert(arguments.end(), {pdf, "-"});
  ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "") << "poppler warns";
  std::vector<PdfWord> words;
  // One pattern matches both page starts and words, so the matches arrive in document order and
  // the page starts seen so far tell a word's page. Groups 1 to 4 are the box and group 5 is the
  // text, which is taken as printed, with no entities decoded.
  std::regex item(R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  size_t page = 0;
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), item); it != std::sregex_iterator(); ++it) {
    const std::smatch& match = *it;
    if (match.str(0) == "<page ") {
      ++page;
      continue;
    }
    // The first page start has already raised the count to 1, so its words get index 0.
    words.push_back({page - 1, match.str(5), std::stod(match.str(1)), std::stod(match.str(2)), std::stod(match.str(3)),
                     std::stod(match.str(4))});
  }
  return words;
}

// Returns pdfinfo's report as it stands; the tests search it for whole label-and-value pieces,
// column spacing included.
std::string Info(const std::string& pdf, const std::string& password = {}) {
  std::vector<std::string> arguments{"pdfinfo"};
  if (!password.empty()) arguments.insert(arguments.end(), {"-upw", password});
  arguments.push_back(pdf);
  ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

// The "enc" column of pdfimages -list, one entry per image.
std::vector<std::string> ImageEncodings(const std::string& pdf) {
  ToolRun run = RunTool({"pdfimages", "-list", pdf});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> encodings;
  std::istringstream lines(run.out);
  std::string line;
  for (int i = 0; std::getline(lines, line); ++i) {
    if (i < 2) continue;  // header lines
    std::istringstream fields(line);
    std::string field;
    // Reads up to nine fields, each replacing the last, so the ninth, "enc", is what remains in
    // field. The loop needs no body.
    for (int f = 0; f < 9 && fields >> field; ++f) {
    }
    encodings.push_back(field);
  }
  return encodings;
}

class PdfFormats : public ::testing::Test {
 protected:
  // The target name is the same on each call, so a test that writes twice must finish with the
  // first file before it writes the second.
  std::string Write(std::string_view converter, const WriterOptions& options = {}) {
    std::string target = folder.File("out.pdf");
    WriteResult result = WriteWith(converter, sample.View(), options, target);
    EXPECT_TRUE(result.Ok()) << result.message;
    return target;
  }

  // Every word of the sample is found on its page, within its word box (points, from the
  // top), and nothing else is; characters outside the BMP come out as U+FFFD.
  void ExpectWordsInTheirBoxes(const std::vector<PdfWord>& found) {
    // A copy, because the replacement below must not change the sample's own words.
    std::vector<SampleWord> expected = sample.Words();
    for (SampleWord& word : expected) {
      if (!word.inBmp) word.text = "\uFFFD";
    }
    // The sample's words all differ, so equal counts plus a match for each expected word leave no
    // room for an extra or doubled word in found.
    ASSERT_EQ(found.size(), expected.size());
    for (const SampleWord& word : expected) {
      auto match = std::find_if(found.begin(), found.end(), [&](const PdfWord& candidate) {
        return candidate.page == word.page && candidate.text == word.text;
      });
      ASSERT_NE(match, found.end()) << word.text;
      const PageView& page = sample.View().pages[word.page];
      // A point is 1/72 inch, so at 300 dpi a pixel is 0.24 points. "Größe" spans pixels 20 to 120
      // across, which makes 4.8 to 28.8 points.
      double x = 72.0 / page.xDpi;
      double y = 72.0 / page.yDpi;
      const PixelBox& box = word.box;
      constexpr double kSlack = 0.25;
      EXPECT_GE(match->xMin, box.left * x - kSlack) << word.text;
      EXPECT_LE(match->xMax, box.right * x + kSlack) << word.text;
      EXPECT_GE(match->yMin, box.top * y - kSlack) << word.text;
      EXPECT_LE(match->yMax, box.bottom * y + kSlack) << word.text;
      // The four bounds above would also accept a word shrunk to a dot inside its box; this one
      // asks for nine tenths of the width.
      EXPECT_GT(match->xMax - match->xMin, 0.9 * box.Width() * x) << word.text << " fills its box";
    }
  }

  SampleDocument sample;
  OutputFolder folder;
};

// The expected size is that of the first page: 600 pixels at 300 dpi are 2 inches or 144 points,
// and 200 pixels are 48 points. The second page would be 216 x 108.
TEST_F(PdfFormats, SearchablePdfPutsTheWordsOverThePageImagesInsideTheirBoxes) {
  std::string pdf = Write("Converters.PDF.ImageOnText");
  ExpectWordsInTheirBoxes(ExtractWords(pdf));
  std::string info = Info(pdf);
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       144 x 48 pts"), std::string::npos) << info;
  EXPECT_EQ(ImageEncodings(pdf), (std::vector<std::string>{"image", "ccitt"}));  // Flate grey, G4
  ToolRun text = RunTool({"pdftotext", pdf, "-"});
  EXPECT_NE(text.out.find("Größe Straße"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Ende €"), std::string::npos) << text.out;
}

TEST_F(PdfFormats, TextPdfHoldsTheWordsAloneInsideTheirBoxes) {
  std::string pdf = Write("Converters.PDF.Text");
  ExpectWordsInTheirBoxes(ExtractWords(pdf));
  EXPECT_TRUE(ImageEncodings(pdf).empty());
}

// Each case converts the first page's grey image to another pixel format and names the encoding
// pdfimages should then list. The two colour cases start from the same kind of image and differ in
// the quality option, which decides between JPEG and a lossless stream.
TEST_F(PdfFormats, EachKindOfPageImageGetsItsCompression) {
  struct Case {
    const char* name;
    Pix* (*make)(Pix* grey);
    ImageQuality quality;
    const char* encoding;
  } cases[] = {
      {"colour", [](Pix* grey) { return pixConvertTo32(grey); }, ImageQuality::Low, "jpeg"},
      {"colour lossless", [](Pix* grey) { return pixConvertTo32(grey); }, ImageQuality::Lossless, "image"},
      {"colour map", [](Pix* grey) { return pixConvertGrayToColormap(grey); }, ImageQuality::High, "image"},
      {"4 bpp", [](Pix* grey) { return pixThresholdTo4bpp(grey, 16, 0); }, ImageQuality::High, "image"},
  };
  PageView& first = sample.View().pages[0];
  // The sample's destructor frees whatever image the page holds, so the original is kept here and
  // put back after the loop.
  Pix* grey = first.image;
  for (const Case& c : cases) {
    first.image = c.make(grey);
    ASSERT_NE(first.image, nullptr) << c.name;
    WriterOptions options;
    // With the second page left out, the list has a single encoding and the text has the first
    // page's four words: "Größe", "Straße", "naïve" and "café".
    options.pages = {0};
    options.imageQuality = c.quality;
    std::string pdf = Write("Converters.PDF.ImageOnText", options);
    EXPECT_EQ(ImageEncodings(pdf), std::vector<std::string>{c.encoding}) << c.name;
    EXPECT_EQ(ExtractWords(pdf).size(), 4u) << c.name;
    // Frees the converted copy and nulls the page's pointer; the next case converts from grey
    // again, not from this copy.
    pixDestroy(&first.image);
  }
  first.image = grey;
}

TEST_F(PdfFormats, ThePasswordEncryptsThePdfAndTheVersionIsTheChosenOne) {
  WriterOptions options;
  options.pdfPassword = u"Geheim-ß";
  options.pdfVersion = PdfVersion::Pdf16;
  std::string pdf = Write("Converters.PDF.ImageOnText", options);
  // Without the password the tool must fail, and no page text may reach its output.
  ToolRun locked = RunTool({"pdftotext", pdf, "-"});
  EXPECT_NE(locked.status, 0);
  EXPECT_EQ(locked.out.find("Größe"), std::string::npos);
  // "ß" is the single byte DF in Latin-1 but two bytes in UTF-8, so a UTF-8 literal would hand
  // poppler a different password.
  std::string password = "Geheim-\xDF";  // the Latin-1 bytes of the password
  std::string info = Info(pdf, password);
  EXPECT_NE(info.find("Encrypted:       yes"), std::string::npos) << info;
  EXPECT_NE(info.find("PDF version:     1.6"), std::string::npos) << info;
  ExpectWordsInTheirBoxes(ExtractWords(pdf, password));
  // The search is for the ASCII part, whose bytes are the same in Latin-1 and UTF-8, so it would
  // find the password written in either.
  EXPECT_EQ(ReadFile(pdf).find("Geheim"), std::string::npos) << "the password is not in the file";
}

// Cyrillic letters have no Latin-1 bytes. The error message must not repeat the password, and the
// refusal must come without an output file or a temporary one left in the folder.
TEST_F(PdfFormats, APasswordOutsideLatin1IsRefusedAndNoFileIsLeft) {
  WriterOptions options;
  options.pdfPassword = u"пароль";
  WriteResult result = WriteWith("Converters.PDF.Text", sample.View(), options, folder.File("out.pdf"));
  EXPECT_EQ(result.code, E_INVALIDARG);
  EXPECT_EQ(result.message.find("пароль"), std::string::npos);
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace writers_test
