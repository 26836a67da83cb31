// The document's recognition options as a late-bound client sets them, each seen in what the
// page reads: its letters, its OCR zones and the converters' output. One drawn page per effect.
#include <string>
#include <vector>

#include "RoadClient.h"
#include "atl/atl.h"

namespace {

using namespace road_test;
using ATL::CComVariant;

// The tests compare readings of the same drawn text under different options. Each reading adds its
// own document, so an option set for one reading cannot carry over into the next.
class RecognitionSettings : public RoadTest {
 protected:
  // The page drawn with lines, loaded into a new document with the options set by late
  // binding, recognised; its letters as text, and the number of its OCR zones.
  struct Read {
    std::string text;
    // Stays 0 when the page did not load or its zone collection could not be read, so a test that
    // expects at least one zone fails as well.
    LONG zones = 0;
  };
  Read ReadWith(const std::vector<std::string>& lines, const std::vector<std::pair<const OLECHAR*, CComVariant>>& options) {
    Read read;
    const std::string file = File("options.png");
    OwnedPix drawn = TextPage(lines);
    EXPECT_EQ(pixWrite(file.c_str(), drawn.get(), IFF_PNG), 0);
    IDocument* reader = nullptr;
    EXPECT_EQ(documents->Add(&reader), S_OK);
    // ReadWith returns a value, so it cannot use the ASSERT macros, which need a void function. It
    // checks the pointer and hands back an empty Read instead.
    if (!reader) return read;
    // The options go in before the image is loaded, in the order given, so both loading and
    // recognition run with them in place.
    for (const auto& [name, value] : options)
      EXPECT_EQ(Call(reader, name, DISPATCH_PROPERTYPUT, {value}), S_OK) << tav::ToUtf8(name);
    IPage* page = nullptr;
    EXPECT_EQ(reader->LoadImage(Bstr(file), -1, -1, &page), S_OK);
    EXPECT_EQ(Call(reader, u"Recognize", DISPATCH_METHOD), S_OK);
    if (page) {
      // LettersOf puts a line feed after the last letter of each line, so a text searched for in
      // the result has to lie within one drawn line.
      read.text = LettersOf(page);
      CComVariant zones, count;
      EXPECT_EQ(Call(page, u"OCRZones", DISPATCH_PROPERTYGET, {}, &zones), S_OK);
      // The variant type is checked before pdispVal is used. The variants clear themselves at the
      // end of the block; the page has to be released by hand.
      if (zones.vt == VT_DISPATCH && Call(zones.pdispVal, u"Count", DISPATCH_PROPERTYGET, {}, &count) == S_OK)
        read.zones = count.lVal;
      page->Release();
    }
    reader->Release();
    return read;
  }
  // The pages are drawn in capitals and digits only, so one capital in the result shows that
  // letters got past the filter.
  static bool HasCapitals(const std::string& text) {
    return text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
  }
};

TEST_F(RecognitionSettings, FiltersLimitTheLettersOfAPageReadByItsLayout) {
  const std::vector<std::string> page = {"ROOM 42 AT 7"};
  // The capitals flag has to match exactly, while found need only occur somewhere. With digits
  // alone, "ROOM 42 AT 7" must give no capital but still hold the "2" of 42; adding ROM through
  // LanguagePlus must bring back "ROOM".
  struct Row {
    const char* what;
    std::vector<std::pair<const OLECHAR*, CComVariant>> options;
    bool capitals;      // letters other than digits read
    const char* found;  // a text the page's letters hold
  } rows[] = {
      {"no filter", {}, true, "ROOM 42 AT 7"},
      {"digits", {{u"Filter", CComVariant(LONG{FILTER_DIGIT})}}, false, "2"},
      {"digits and LanguagePlus", {{u"Filter", CComVariant(LONG{FILTER_DIGIT})}, {u"LanguagePlus", CComVariant(u"ROM")}},
       true, "ROOM"},
      {"numbers with FilterPlus", {{u"Filter", CComVariant(LONG{FILTER_NUMBERS})}, {u"FilterPlus", CComVariant(u"ROM")}},
       true, "ROOM"},
      {"FilterPlus without its bit", {{u"Filter", CComVariant(LONG{FILTER_DIGIT})}, {u"FilterPlus", CComVariant(u"ROM")}},
       false, "2"},
      {"dot-matrix digits", {{u"DefaultFillingMethod", CComVariant(LONG{FM_DOTDIGIT})}}, false, "2"},
      {"hand-printed numerals", {{u"DefaultRecognitionModule", CComVariant(LONG{RM_HNR})}}, false, "2"},
      {"numerals under the client's own filter",
       {{u"DefaultFillingMethod", CComVariant(LONG{FM_HANDPRINT})}, {u"Filter", CComVariant(LONG{FILTER_ALL})}}, true,
       "ROOM 42 AT 7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Read read = ReadWith(page, row.options);
    EXPECT_EQ(HasCapitals(read.text), row.capitals) << read.text;
    EXPECT_NE(read.text.find(row.found), std::string::npos) << read.text;
  }
  // A filling method that reads no text leaves the page without letters.
  EXPECT_EQ(ReadWith(page, {{u"DefaultFillingMethod", CComVariant(LONG{FM_NO_OCR})}}).text, "");
}

TEST_F(RecognitionSettings, TheDecompositionMethodChoosesHowThePageIsSegmented) {
  // Two words far apart on one line and a third four lines lower leave gaps wide enough for the
  // methods to divide the page differently.
  const std::vector<std::string> page = {"ALPHA                              OMEGA", "", "", "",
                                         "                  DELTA"};
  const Read block = ReadWith(page, {{u"DecompMethod", CComVariant(LONG{DCM_STANDARD})}});
  const Read sparse = ReadWith(page, {{u"DecompMethod", CComVariant(LONG{DCM_LEGACY})}});
  const Read column = ReadWith(page, {{u"AutoZoning_Column", CComVariant(LONG{1})}});
  // However the page is divided, no word may be lost; only the zone counts below tell the methods
  // apart.
  for (const Read* read : {&block, &sparse, &column})
    for (const char* word : {"ALPHA", "OMEGA", "DELTA"}) EXPECT_NE(read->text.find(word), std::string::npos) << read->text;
  EXPECT_EQ(block.zones, 1);
  EXPECT_GT(sparse.zones, 1);
  EXPECT_GE(column.zones, 1);
}

TEST_F(RecognitionSettings, ABalancedOrFastTradeOffStillReadsThePage) {
  // The loop variable is a LONG, so the variant holds a long integer, as LONG{...} ensures in the
  // other tests.
  for (LONG tradeOff : {TO_BALANCED, TO_FAST}) {
    const Read read = ReadWith({kFirstLine}, {{u"TradeOff", CComVariant(tradeOff)}});
    EXPECT_NE(read.text.find(kFirstLine), std::string::npos) << tradeOff << ": " << read.text;
  }
}

// Running heads and addresses marked in the hOCR output when the document looks for them.
TEST_F(RecognitionSettings, HeadersFootersAndHyperlinksAreMarkedInTheOutput) {
  // Of the 20 lines, 0 and 19 hold the running heads and 8 and 9 the body. The seven blank lines
  // above the body and nine below set the heads apart.
  std::vector<std::string> lines(20, "");
  lines[0] = "ANNUAL REPORT";
  lines[8] = "SEE WWW.EXAMPLE.COM FOR MORE";
  lines[9] = "THE QUICK BROWN FOX JUMPS";
  lines[19] = "PAGE 7";
  const std::string image = File("heads.png");
  OwnedPix drawn = TextPage(lines);
  ASSERT_EQ(pixWrite(image.c_str(), drawn.get(), IFF_PNG), 0);
  IConverter* hocr = Converter(u"Converters.Web.HOCR");
  ASSERT_TRUE(hocr);
  // Both runs use the same image and converter and differ only in the two options, so any
  // difference in the marks comes from them.
  const auto Output = [&](bool look) {
    IDocument* reader = nullptr;
    EXPECT_EQ(documents->Add(&reader), S_OK);
    EXPECT_EQ(Call(reader, u"LookForHeaderFooter", DISPATCH_PROPERTYPUT, {CComVariant(look)}), S_OK);
    EXPECT_EQ(Call(reader, u"LookForHyperlinks", DISPATCH_PROPERTYPUT, {CComVariant(look)}), S_OK);
    IPage* page = nullptr;
    EXPECT_EQ(reader->LoadImage(Bstr(image), -1, -1, &page), S_OK);
    // Recognition runs on the document, so the reference LoadImage returned is not needed and is
    // given back at once.
    if (page) page->Release();
    EXPECT_EQ(reader->Recognize(Omitted()), S_OK);
    const std::string out = File(look ? "marked.html" : "plain.html");
    EXPECT_EQ(reader->ConvertResults(Bstr(out), hocr, Omitted()), S_OK);
    reader->Release();
    return ReadFile(out);
  };
  const std::string marked = Output(true), plain = Output(false);
  EXPECT_NE(marked.find("class=\"ocr_header\""), std::string::npos) << marked;
  EXPECT_NE(marked.find("class=\"ocr_footer\""), std::string::npos) << marked;
  EXPECT_NE(marked.find("href=\"http://WWW.EXAMPLE.COM\""), std::string::npos) << marked;
  EXPECT_NE(marked.find("ANNUAL"), std::string::npos);
  for (const char* mark : {"ocr_header", "ocr_footer", "href="}) EXPECT_EQ(plain.find(mark), std::string::npos) << mark;
  hocr->Release();
}

}  // namespace
