// A page recognised by its user zones, as a late-bound client draws and reads them: a text
// zone's characters, and a table zone over a ruled grid of 3 x 4 cells, located from the
// rulings and read cell by cell. Also what the document's zoning and default settings do to
// the zones of a page read by its layout and to the zones made.
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <tuple>

#include "QuenbaseTestSupport.h"
#include "ZonesClient.h"

namespace zones_test {
namespace {

constexpr GUID kRectRecord = tav::MakeGuid("00C69B14-FF9E-4709-B197-8A87B9F57154");
const char* const kWords[4][3] = {{"cat", "dog", "sun"}, {"red", "big", "top"}, {"one", "two", "six"}, {"map", "pen", "cup"}};
constexpr int kCellWidth = 160, kCellHeight = 60, kLeft = 40, kTop = 140;  // pixels of the drawn page

VARIANT Bool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// A page of 300 dpi: a line of text above a ruled grid of 3 columns and 4 rows with one word
// in each cell.
quenbase_test::OwnedPix GridPage() {
  quenbase_test::OwnedPix page(pixCreate(kLeft * 2 + 3 * kCellWidth, kTop + 4 * kCellHeight + 40, 1));
  L_BMF* font = bmfCreate(nullptr, 10);
  l_int32 width = 0, overflow = 0;
  pixSetTextline(page.get(), font, "Prices of today", 1, kLeft, 60, &width, &overflow);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      pixSetTextline(page.get(), font, kWords[r][c], 1, kLeft + c * kCellWidth + 40, kTop + r * kCellHeight + 40, &width,
                     &overflow);
  bmfDestroy(&font);
  for (int c = 0; c <= 3; ++c) pixRenderLine(page.get(), kLeft + c * kCellWidth, kTop, kLeft + c * kCellWidth, kTop + 4 * kCellHeight, 3, L_SET_PIXELS);
  for (int r = 0; r <= 4; ++r) pixRenderLine(page.get(), kLeft, kTop + r * kCellHeight, kLeft + 3 * kCellWidth, kTop + r * kCellHeight, 3, L_SET_PIXELS);
  pixSetResolution(page.get(), 300, 300);
  return page;
}

class RecognisedZones : public PagesTest {
 protected:
  // The drawn page becomes the document's only page.
  void Load(const quenbase_test::OwnedPix& pix) {
    HIMG img = quenbase_test::EngineImageOf(pix.get());
    ASSERT_NE(img, nullptr);
    DM::IP<DM::IDMPage> hubPage;
    ASSERT_EQ(HubPages(document)->InsertImage(-1, img, &hubPage, nullptr), S_OK);
    page = Item(0);
    user = Get(page, u"UserZones");
  }
  void TearDown() override {
    if (user) user->Release();
    if (page) page->Release();
    PagesTest::TearDown();
  }
  static IDispatch* Get(IDispatch* object, const OLECHAR* name, std::vector<VARIANT> args = {}) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYGET, std::move(args), &result), S_OK) << tav::ToUtf8(name);
    return result.vt == VT_DISPATCH ? result.pdispVal : nullptr;
  }
  static LONG Number(IDispatch* object, const OLECHAR* name) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYGET, {}, &result), S_OK) << tav::ToUtf8(name);
    return result.lVal;
  }
  // A new user zone of the type, given its bounding rectangle, late bound (the rectangle as a
  // record of the type library).
  IDispatch* Draw(ZONETYPE type, TAVRRECT rect) {
    VARIANT made;
    VariantInit(&made);
    EXPECT_EQ(Call(user, u"Add", DISPATCH_METHOD, {Long(type)}, &made), S_OK);
    ITypeInfo* info = nullptr;
    ITypeLib* library = nullptr;
    ITypeInfo* record = nullptr;
    IRecordInfo* recordInfo = nullptr;
    UINT index = 0;
    EXPECT_EQ(made.pdispVal->GetTypeInfo(0, 0, &info), S_OK);
    info->GetContainingTypeLib(&library, &index);
    library->GetTypeInfoOfGuid(kRectRecord, &record);
    GetRecordInfoFromTypeInfo(record, &recordInfo);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_RECORD;
    value.pvRecord = &rect;
    value.pRecInfo = recordInfo;
    EXPECT_EQ(Call(made.pdispVal, u"BoundingRect", DISPATCH_PROPERTYPUT, {value}), S_OK);
    for (IUnknown* o : std::initializer_list<IUnknown*>{recordInfo, record, library, info}) o->Release();
    return made.pdispVal;
  }
  // The text of a scope of the page's characters (zone index, cell number), late bound.
  std::string Text(LONG zone, LONG cell = -1) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Call(page, u"Characters", DISPATCH_METHOD, {Long(zone), cell < 0 ? Omitted() : Long(cell)}, &result), S_OK);
    IDispatch* characters = result.pdispVal;
    std::string text;
    const LONG count = Number(characters, u"Count");
    for (LONG i = 0; i < count; ++i) {
      IDispatch* character = Get(characters, u"Item", {Long(i)});
      const LONG code = Number(character, u"Code");
      text += code == '\t' ? ' ' : static_cast<char>(code);
      character->Release();
    }
    characters->Release();
    return text;
  }

  IPage* page = nullptr;
  IDispatch* user = nullptr;
};

TEST_F(RecognisedZones, ATextZoneAndATableZoneAreReadByTheirZones) {
  Load(GridPage());
  IDispatch* text = Draw(WT_FLOW, TAVRRECT{30, kLeft - 10, 400, 50});
  IDispatch* table = Draw(WT_TABLE, TAVRRECT{kTop - 5, kLeft - 5, 3 * kCellWidth + 10, 4 * kCellHeight + 10});
  IDispatch* unread = Draw(WT_FLOW, TAVRRECT{30, kLeft - 10, 400, 50});  // over the text, not to be read
  ASSERT_EQ(Call(unread, u"ZoneFillingMethod", DISPATCH_PROPERTYPUT, {Long(FM_NO_OCR)}), S_OK);
  IDispatch* cells = Get(table, u"TableCells");
  ASSERT_NE(cells, nullptr);
  ASSERT_EQ(Call(cells, u"LocateCells", DISPATCH_METHOD), S_OK);
  EXPECT_EQ(Number(cells, u"ColumnCount"), 3);
  EXPECT_EQ(Number(cells, u"RowCount"), 4);
  ASSERT_EQ(document->Recognize(Omitted()), S_OK);

  // The OCR zones are the user zones: the text, the table with its grid, the unread zone.
  IDispatch* zones = Get(page, u"OCRZones");
  ASSERT_EQ(Number(zones, u"Count"), 3);
  IDispatch* read = Get(zones, u"Item", {Long(1)});
  EXPECT_EQ(Number(read, u"Type"), WT_TABLE);
  IDispatch* readCells = Get(read, u"TableCells");
  EXPECT_EQ(Number(readCells, u"Count"), 12);
  EXPECT_EQ(Text(0), "Prices of today");
  for (LONG cell = 0; cell < 12; ++cell) EXPECT_EQ(Text(1, cell), kWords[cell / 3][cell % 3]) << cell;
  EXPECT_EQ(Text(2), "");
  for (IUnknown* o : std::initializer_list<IUnknown*>{readCells, read, zones, cells, unread, table, text}) o->Release();
}

// Without user zones the ruled grid is found by recognition: one table zone of 3 x 4 cells
// whose letters are read cell by cell, the heading in a zone of its own.
TEST_F(RecognisedZones, ARuledTableIsFoundAndReadCellByCell) {
  Load(GridPage());
  ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  IDispatch* zones = Get(page, u"OCRZones");
  const LONG count = Number(zones, u"Count");
  LONG table = -1;
  for (LONG i = 0; i < count; ++i) {
    IDispatch* zone = Get(zones, u"Item", {Long(i)});
    if (Number(zone, u"Type") == WT_TABLE) {
      EXPECT_EQ(table, -1) << "one table";
      table = i;
      IDispatch* cells = Get(zone, u"TableCells");
      EXPECT_EQ(Number(cells, u"ColumnCount"), 3);
      EXPECT_EQ(Number(cells, u"RowCount"), 4);
      cells->Release();
    } else {
      EXPECT_EQ(Text(i), "Prices of today");
    }
    zone->Release();
  }
  ASSERT_GE(table, 0);
  EXPECT_EQ(count, 2);
  for (LONG cell = 0; cell < 12; ++cell) {  // the letters' case is the recogniser's
    std::string text = Text(table, cell);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(text, kWords[cell / 3][cell % 3]) << cell;
  }
  zones->Release();
}

// The grid page on paper lit unevenly, from white at the left to dark grey at the right (no
// fixed threshold tells the paper from the ink there), and the same page read on even paper.
TEST_F(RecognisedZones, ATableOnUnevenlyLitPaperIsReadCellByCellAsOnEvenPaper) {
  quenbase_test::OwnedPix drawn = GridPage();
  quenbase_test::OwnedPix grey(pixConvert1To8(nullptr, drawn.get(), 255, 0));
  ASSERT_TRUE(grey);
  const l_int32 w = pixGetWidth(grey.get()), h = pixGetHeight(grey.get());
  for (l_int32 y = 0; y < h; ++y)
    for (l_int32 x = 0; x < w; ++x) {
      l_uint32 value = 0;
      pixGetPixel(grey.get(), x, y, &value);
      pixSetPixel(grey.get(), x, y, value * (255 - 185 * x / w) / 255);
    }
  pixSetResolution(grey.get(), 300, 300);
  Load(grey);
  ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  IDispatch* zones = Get(page, u"OCRZones");
  LONG table = -1;
  for (LONG i = 0; i < Number(zones, u"Count"); ++i) {
    IDispatch* zone = Get(zones, u"Item", {Long(i)});
    if (Number(zone, u"Type") == WT_TABLE) table = i;
    zone->Release();
  }
  zones->Release();
  ASSERT_GE(table, 0);
  for (LONG cell = 0; cell < 12; ++cell) {
    std::string text = Text(table, cell);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(text, kWords[cell / 3][cell % 3]) << cell;
  }
}

// Two grid pages (the second with its grid further in) read on one recogniser and on three
// at once: the same zones, tables, cells and letters, the tables found where the pages were
// read.
TEST_F(RecognisedZones, RuledTablesOfPagesReadAtOnceAreThoseOfOnePageAtATime) {
  quenbase_test::OwnedPix first = GridPage();
  quenbase_test::OwnedPix second(pixAddBorderGeneral(first.get(), 120, 0, 200, 0, 0));
  ASSERT_TRUE(second);
  pixSetResolution(second.get(), 300, 300);
  LONG saved = 0;
  ASSERT_EQ(document->get_OCRThreadCount(&saved), S_OK);
  // Per page: each OCR zone's type, grid and text, cell by cell in a table.
  auto read = [&](LONG threads) {
    std::vector<std::vector<std::string>> seen;
    EXPECT_EQ(pages->RemoveAllPages(), S_OK);
    for (const quenbase_test::OwnedPix* pix : {&first, &second}) {
      DM::IP<DM::IDMPage> hubPage;
      EXPECT_EQ(HubPages(document)->InsertImage(-1, quenbase_test::EngineImageOf(pix->get()), &hubPage, nullptr), S_OK);
    }
    EXPECT_EQ(document->put_OCRThreadCount(threads), S_OK);
    EXPECT_EQ(document->Recognize(Omitted()), S_OK);
    for (LONG p = 0; p < 2; ++p) {
      page = Item(p);
      std::vector<std::string>& zonesSeen = seen.emplace_back();
      IDispatch* zones = Get(page, u"OCRZones");
      for (LONG i = 0; i < Number(zones, u"Count"); ++i) {
        IDispatch* zone = Get(zones, u"Item", {Long(i)});
        std::string entry = std::to_string(Number(zone, u"Type"));
        if (Number(zone, u"Type") == WT_TABLE) {
          IDispatch* cells = Get(zone, u"TableCells");
          const LONG columns = Number(cells, u"ColumnCount"), rows = Number(cells, u"RowCount");
          entry += " " + std::to_string(columns) + "x" + std::to_string(rows);
          for (LONG cell = 0; cell < columns * rows; ++cell) entry += " [" + Text(i, cell) + "]";
          cells->Release();
        } else {
          entry += " " + Text(i);
        }
        zonesSeen.push_back(entry);
        zone->Release();
      }
      zones->Release();
      page->Release();
      page = nullptr;
    }
    return seen;
  };
  const auto one = read(1), three = read(3);
  EXPECT_EQ(document->put_OCRThreadCount(saved), S_OK);
  ASSERT_EQ(one.size(), 2u);
  for (const auto& zones : one) {
    const bool table = std::any_of(zones.begin(), zones.end(), [](const std::string& z) {
      return z.rfind(std::to_string(WT_TABLE) + " 3x4", 0) == 0;
    });
    EXPECT_TRUE(table) << "a 3 x 4 table on every page";
  }
  EXPECT_EQ(one, three);
}

// A page of 300 dpi: words in two rows of two, then a block of three lines.
quenbase_test::OwnedPix ShapesPage() {
  quenbase_test::OwnedPix page(pixCreate(700, 560, 1));
  L_BMF* font = bmfCreate(nullptr, 10);
  l_int32 width = 0, overflow = 0;
  for (const auto& [text, x, y] : std::initializer_list<std::tuple<const char*, int, int>>{
           {"alpha", 40, 70}, {"bravo", 420, 70}, {"delta", 40, 170}, {"hotel", 420, 170},
           {"north wind", 40, 330}, {"south wind", 40, 390}, {"east wind", 40, 450}})
    pixSetTextline(page.get(), font, text, 1, x, y, &width, &overflow);
  bmfDestroy(&font);
  pixSetResolution(page.get(), 300, 300);
  return page;
}

// An L-shaped zone reads what its two rectangles cover and not the corner of its bounds; an
// ignore zone (after the zone it overlaps) is blanked out of that zone.
TEST_F(RecognisedZones, AZoneIsReadByItsRectanglesAndIgnoreZonesAreBlanked) {
  Load(ShapesPage());
  IDispatch* shaped = Draw(WT_FLOW, TAVRRECT{30, 20, 620, 70});  // the top row
  IUserZone* early = Query<IUserZone>(shaped, IID_IUserZone);
  TAVRRECT column{30, 20, 300, 180};  // and the left column down to the second row
  ASSERT_EQ(early->AddRect(&column), S_OK);
  EXPECT_EQ(Number(shaped, u"RectCount"), 2);
  IDispatch* block = Draw(WT_FLOW, TAVRRECT{290, 20, 400, 200});
  IDispatch* ignored = Draw(WT_IGNORE, TAVRRECT{355, 10, 420, 50});  // over "south wind"
  ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  const std::string l = Text(0), text = Text(1);
  for (const char* word : {"alpha", "bravo", "delta"}) EXPECT_NE(l.find(word), std::string::npos) << word << " in " << l;
  EXPECT_EQ(l.find("hotel"), std::string::npos) << l;
  for (const char* word : {"north", "east"}) EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
  EXPECT_EQ(text.find("south"), std::string::npos) << text;
  EXPECT_EQ(Text(2), "");
  for (IUnknown* o : std::initializer_list<IUnknown*>{ignored, block, early, shaped}) o->Release();
}

// The word checks a client is asked for: zone and word.
struct CheckSink final : IDocumentCheckEvents {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDocumentCheckEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Check(IDocument*, LONG, LONG zone, BSTR word, CHECKWORDRETURNCODE*) override {
    asked.emplace_back(zone, tav::ToUtf8(word ? word : u""));
    return S_OK;
  }
  std::vector<std::pair<LONG, std::string>> asked;
};

// A zone with DisableUserCheck asks the client nothing; a zone's user-dictionary section
// accepts its words (letter case aside with IgnoreCase), so they are not asked about either.
TEST_F(RecognisedZones, ZoneCheckingFlagsAndSectionsDecideWhatTheClientIsAsked) {
  quenbase_test::OwnedPix pix(pixCreate(700, 420, 1));
  L_BMF* font = bmfCreate(nullptr, 10);
  l_int32 width = 0, overflow = 0;
  const char* const lines[] = {"the moxter cat", "the moxter dog", "the moxter fox", "the moxter hat"};
  for (int i = 0; i < 4; ++i) pixSetTextline(pix.get(), font, lines[i], 1, 40, 70 + 90 * i, &width, &overflow);
  bmfDestroy(&font);
  pixSetResolution(pix.get(), 300, 300);
  Load(pix);
  const std::string words = ::testing::TempDir() + "zone-sections.txt";
  {
    FILE* file = std::fopen(words.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("[Names]\nMoxter\n", file);
    std::fclose(file);
  }
  const std::u16string path = tav::ToUtf16(words);
  VARIANT name = pages_test::Text(path.c_str()), section = pages_test::Text(u"Names");
  ASSERT_EQ(Call(document, u"SetUserDictionary", DISPATCH_METHOD, {name, Bool(false)}), S_OK);
  ASSERT_EQ(Call(document, u"Check", DISPATCH_PROPERTYPUT, {Bool(true)}), S_OK);
  std::vector<IDispatch*> zones;
  for (int i = 0; i < 4; ++i) zones.push_back(Draw(WT_FLOW, TAVRRECT{40 + 90 * i, 20, 600, 60}));
  ASSERT_EQ(Call(zones[1], u"DisableUserCheck", DISPATCH_PROPERTYPUT, {Bool(true)}), S_OK);
  for (int i : {2, 3}) ASSERT_EQ(Call(zones[i], u"UserDictSection", DISPATCH_PROPERTYPUT, {section}), S_OK);
  VariantClear(&name);
  VariantClear(&section);
  ASSERT_EQ(Call(zones[2], u"IgnoreCase", DISPATCH_PROPERTYPUT, {Bool(true)}), S_OK);
  CheckSink sink;
  const DWORD cookie = Advise(document, static_cast<IDocumentCheckEvents*>(&sink), IID_IDocumentCheckEvents);
  ASSERT_NE(cookie, 0u);
  ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  Unadvise(document, IID_IDocumentCheckEvents, cookie);
  EXPECT_EQ(Text(0), "the moxter cat");
  EXPECT_EQ(sink.asked, (std::vector<std::pair<LONG, std::string>>{{0, "moxter"}, {3, "moxter"}}));
  for (IDispatch* zone : zones) zone->Release();
  std::remove(words.c_str());
}

// A zone's filter limits what it reads: FILTER_PLUS alone lets through the document's
// filter-plus characters and nothing else (nothing at all while they are none); hand print
// without a filter reads numerals.
TEST_F(RecognisedZones, FiltersAndHandPrintLimitWhatAZoneReads) {
  quenbase_test::OwnedPix pix(pixCreate(700, 200, 1));
  L_BMF* font = bmfCreate(nullptr, 10);
  l_int32 width = 0, overflow = 0;
  pixSetTextline(pix.get(), font, "code 4711 ok", 1, 40, 70, &width, &overflow);
  bmfDestroy(&font);
  pixSetResolution(pix.get(), 300, 300);
  Load(pix);
  IDispatch* plus = Draw(WT_FLOW, TAVRRECT{30, 20, 600, 60});
  IDispatch* hand = Draw(WT_FLOW, TAVRRECT{30, 20, 600, 60});
  ASSERT_EQ(Call(plus, u"Filter", DISPATCH_PROPERTYPUT, {Long(FILTER_PLUS)}), S_OK);
  ASSERT_EQ(Call(hand, u"ZoneFillingMethod", DISPATCH_PROPERTYPUT, {Long(FM_HANDPRINT)}), S_OK);
  ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  EXPECT_EQ(Text(0), "");
  const std::string numerals = Text(1);
  EXPECT_NE(numerals.find("4711"), std::string::npos) << numerals;
  EXPECT_EQ(numerals.find_first_not_of("0123456789 "), std::string::npos) << numerals;
  VARIANT digits = pages_test::Text(u"0123456789");
  ASSERT_EQ(Call(document, u"FilterPlus", DISPATCH_PROPERTYPUT, {digits}), S_OK);
  VariantClear(&digits);
  ASSERT_EQ(Call(page, u"Recognize", DISPATCH_METHOD), S_OK);
  const std::string read = Text(0);
  EXPECT_NE(read.find("4711"), std::string::npos) << read;
  EXPECT_EQ(read.find_first_not_of("0123456789 "), std::string::npos) << read;
  hand->Release();
  plus->Release();
}

// The layout a recognition found stays as the page's background zones, and a point inside
// a drawn text block recommends that block as a text zone; a point on blank paper nothing.
TEST_F(RecognisedZones, TheLayoutFoundRecommendsUserZones) {
  Load(ShapesPage());
  ASSERT_EQ(Call(page, u"LocateZones", DISPATCH_METHOD), S_OK);
  IDispatch* background = Get(page, u"BackgroundZones");
  EXPECT_GE(Number(background, u"Count"), 1);
  background->Release();
  TAVRRECT rect{};
  LONG type = -1;
  ASSERT_EQ(page->RecommendUserZone(60, 390, &rect, &type), S_OK);  // inside "south wind"
  EXPECT_EQ(type, WT_FLOW);
  EXPECT_LE(rect.left, 60);
  EXPECT_LE(rect.top, 390);
  EXPECT_GT(rect.left + rect.Width, 60);
  EXPECT_GT(rect.top + rect.Height, 390);
  EXPECT_LT(rect.Width, 700);
  ASSERT_EQ(page->RecommendUserZone(650, 530, &rect, &type), S_OK);  // blank paper
  EXPECT_EQ(type, WT_IGNORE);
  EXPECT_EQ(rect.Width, 0);
}

// The filling method of each user zone is found from what it holds: a barcode, a check box,
// printed text, nothing.
TEST_F(RecognisedZones, FillingMethodsAreDetected) {
  quenbase_test::OwnedPix pix(pixCreate(800, 400, 1));
  L_BMF* font = bmfCreate(nullptr, 10);
  l_int32 width = 0, overflow = 0;
  pixSetTextline(pix.get(), font, "printed words here", 1, 40, 60, &width, &overflow);
  bmfDestroy(&font);
  BOX* frame = boxCreate(40, 120, 40, 40);
  pixRenderBox(pix.get(), frame, 2, L_SET_PIXELS);
  boxDestroy(&frame);
  ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::Code128);
  writer.setMargin(10);
  const ZXing::BitMatrix matrix = writer.encode(L"TAV-128", 400, 80);
  for (int y = 0; y < matrix.height(); ++y)
    for (int x = 0; x < matrix.width(); ++x)
      if (matrix.get(x, y)) pixSetPixel(pix.get(), 40 + x, 220 + y, 1);
  pixSetResolution(pix.get(), 300, 300);
  Load(pix);
  struct Case {
    TAVRRECT rect;
    FILLINGMETHOD expected;
  } cases[] = {{TAVRRECT{30, 30, 400, 50}, FM_OMNIFONT},
               {TAVRRECT{116, 36, 48, 48}, FM_OMR},
               {TAVRRECT{210, 30, matrix.width() + 20, matrix.height() + 20}, FM_BARCODE},
               {TAVRRECT{120, 300, 300, 60}, FM_NO_OCR}};
  std::vector<IDispatch*> zones;
  for (const Case& c : cases) zones.push_back(Draw(WT_FLOW, c.rect));
  ASSERT_EQ(Call(page, u"DetectFillingMethod", DISPATCH_METHOD), S_OK);
  for (size_t i = 0; i < zones.size(); ++i) {
    EXPECT_EQ(Number(zones[i], u"ZoneFillingMethod"), cases[i].expected) << i;
    zones[i]->Release();
  }
}

// Additional zones are found around a user zone when asked for, none over it, and one undo
// takes them away again.
TEST_F(RecognisedZones, AdditionalZonesAreFoundAroundUserZonesAndUndone) {
  Load(ShapesPage());
  IDispatch* drawn = Draw(WT_FLOW, TAVRRECT{30, 20, 620, 70});  // the top row
  IRealTimeZoneManager* editor = Query<IRealTimeZoneManager>(user, IID_IRealTimeZoneManager);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->ProcessZoneChanges(), S_OK);  // not asked for: nothing found
  EXPECT_EQ(Number(user, u"Count"), 1);
  ASSERT_EQ(editor->put_FindAdditionalZones(VARIANT_TRUE), S_OK);
  ASSERT_EQ(editor->ProcessZoneChanges(), S_OK);
  const LONG count = Number(user, u"Count");
  EXPECT_GE(count, 2);
  for (LONG i = 1; i < count; ++i) {  // the found zones lie below the drawn one
    IDispatch* zone = Get(user, u"Item", {Long(i)});
    VARIANT rect;
    VariantInit(&rect);
    ASSERT_EQ(Call(zone, u"BoundingRect", DISPATCH_PROPERTYGET, {}, &rect), S_OK);
    ASSERT_EQ(rect.vt, VT_RECORD);
    EXPECT_GE(static_cast<TAVRRECT*>(rect.pvRecord)->top, 100) << i;
    VariantClear(&rect);
    zone->Release();
  }
  UNDOREDOTYPE kind = URT_NONE;
  VARIANT_BOOL available = VARIANT_FALSE;
  ASSERT_EQ(editor->CanUndo(&kind, &available), S_OK);
  EXPECT_EQ(available, VARIANT_TRUE);
  EXPECT_EQ(kind, URT_FINDADDITIONALZONES);
  ASSERT_EQ(editor->Undo(), S_OK);
  EXPECT_EQ(Number(user, u"Count"), 1);
  editor->Release();
  drawn->Release();
}

// A ruled grid in colour is a frame of the page: its box, its light background's colour,
// and on each side one line of its width and colour.
TEST_F(RecognisedZones, ARuledGridIsAFrameWithItsColoursStylesAndWidths) {
  quenbase_test::OwnedPix pix(pixCreate(600, 400, 32));
  pixSetAllArbitrary(pix.get(), 0xFFFFFF00);  // white
  constexpr int left = 60, top = 80, cell = 120, rows = 2, columns = 3;
  l_uint32 yellow = 0;
  composeRGBPixel(255, 255, 192, &yellow);
  BOX* inside = boxCreate(left, top, columns * cell, rows * cell);
  pixSetInRectArbitrary(pix.get(), inside, yellow);
  boxDestroy(&inside);
  for (int c = 0; c <= columns; ++c)
    pixRenderLineArb(pix.get(), left + c * cell, top, left + c * cell, top + rows * cell, 4, 200, 0, 0);
  for (int r = 0; r <= rows; ++r)
    pixRenderLineArb(pix.get(), left, top + r * cell, left + columns * cell, top + r * cell, 4, 200, 0, 0);
  pixSetResolution(pix.get(), 300, 300);
  Load(pix);
  ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  EXPECT_EQ(Number(page, u"FrameCount"), 1);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(page, u"GetFrameInfo", DISPATCH_METHOD, {Long(0)}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_RECORD);
  const TAVRFRAME frame = *static_cast<const TAVRFRAME*>(result.pvRecord);
  VariantClear(&result);
  EXPECT_NEAR(frame.left, left, 3);
  EXPECT_NEAR(frame.top, top, 3);
  EXPECT_NEAR(frame.Width, columns * cell, 6);
  EXPECT_NEAR(frame.Height, rows * cell, 6);
  EXPECT_EQ(frame.BackColor, 0xC0FFFFu);
  for (OLE_COLOR colour : {frame.leftcolor, frame.topcolor, frame.rightcolor, frame.bottomcolor}) EXPECT_EQ(colour, 0x0000C8u);
  for (BYTE style : {frame.leftstyle, frame.topstyle, frame.rightstyle, frame.bottomstyle}) EXPECT_EQ(style, CB_SINGLE);
  for (BYTE width : {frame.leftwidth, frame.topwidth, frame.rightwidth, frame.bottomwidth}) EXPECT_NEAR(width, 4, 1);
}

// A form of 300 dpi with a row of six framed boxes of 40 pixels: empty, filled, crossed,
// ticked lightly, empty, filled.
constexpr int kBoxes = 6, kBox = 40, kBoxLeft = 40, kBoxStep = 80, kBoxTop = 60;
quenbase_test::OwnedPix FormPage() {
  quenbase_test::OwnedPix page(pixCreate(kBoxLeft * 2 + kBoxes * kBoxStep, 160, 1));
  for (int i = 0; i < kBoxes; ++i) {
    const int x = kBoxLeft + i * kBoxStep;
    BOX* frame = boxCreate(x, kBoxTop, kBox, kBox);
    pixRenderBox(page.get(), frame, 2, L_SET_PIXELS);
    boxDestroy(&frame);
    if (i == 1 || i == 5) pixRasterop(page.get(), x + 6, kBoxTop + 6, kBox - 12, kBox - 12, PIX_SET, nullptr, 0, 0);
    if (i == 2) {
      pixRenderLine(page.get(), x + 6, kBoxTop + 6, x + kBox - 6, kBoxTop + kBox - 6, 4, L_SET_PIXELS);
      pixRenderLine(page.get(), x + kBox - 6, kBoxTop + 6, x + 6, kBoxTop + kBox - 6, 4, L_SET_PIXELS);
    }
    if (i == 3) pixRenderLine(page.get(), x + 10, kBoxTop + 20, x + 18, kBoxTop + 30, 2, L_SET_PIXELS);
  }
  pixSetResolution(page.get(), 300, 300);
  return page;
}

// Mark zones read by their fill under the document's mark values: with fill off a cross
// marks its box, a light tick does not; with fill on only the filled boxes are marked, and
// with a lower sensitivity the cross no longer counts either.
TEST_F(RecognisedZones, MarkZonesAreReadByTheirFill) {
  Load(FormPage());
  std::vector<IDispatch*> boxes;
  for (int i = 0; i < kBoxes; ++i) {
    boxes.push_back(Draw(WT_FORM, TAVRRECT{kBoxTop - 4, kBoxLeft + i * kBoxStep - 4, kBox + 8, kBox + 8}));
    // Half by the module, half by the filling method.
    if (i % 2)
      ASSERT_EQ(Call(boxes.back(), u"Module", DISPATCH_PROPERTYPUT, {Long(RM_OMR)}), S_OK);
    else
      ASSERT_EQ(Call(boxes.back(), u"ZoneFillingMethod", DISPATCH_PROPERTYPUT, {Long(FM_OMR)}), S_OK);
  }
  struct Case {
    bool fill;
    OMR_SENSE sensitivity;
    const char* marks;
  } cases[] = {{false, SENSE_NORMAL, " XX  X"}, {true, SENSE_NORMAL, " X   X"}, {false, SENSE_LOWEST, " X   X"}};
  for (const Case& c : cases) {
    ASSERT_EQ(Call(document, u"OMRFill", DISPATCH_PROPERTYPUT, {Bool(c.fill)}), S_OK);
    ASSERT_EQ(Call(document, u"OMRSensitivity", DISPATCH_PROPERTYPUT, {Long(c.sensitivity)}), S_OK);
    ASSERT_EQ(Call(page, u"Recognize", DISPATCH_METHOD), S_OK);  // read again
    std::string marks;
    for (LONG i = 0; i < kBoxes; ++i) marks += Text(i);
    EXPECT_EQ(marks, c.marks) << c.fill << " " << c.sensitivity;
  }
  // Each mark is one certain letter over its box.
  IDispatch* characters = nullptr;
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(page, u"Characters", DISPATCH_METHOD, {Long(1), Omitted()}, &result), S_OK);
  characters = result.pdispVal;
  ASSERT_EQ(Number(characters, u"Count"), 1);
  IDispatch* mark = Get(characters, u"Item", {Long(0)});
  EXPECT_GE(Number(mark, u"Confidence"), 80);
  mark->Release();
  characters->Release();
  for (IDispatch* box : boxes) box->Release();
}

// The grid page with a picture block below it: dots of a grey scan, 240 x 160 pixels.
quenbase_test::OwnedPix GridAndPicturePage() {
  quenbase_test::OwnedPix grid = GridPage();
  const int width = static_cast<int>(pixGetWidth(grid.get())), height = static_cast<int>(pixGetHeight(grid.get()));
  quenbase_test::OwnedPix page(pixCreate(width, height + 220, 1));
  pixRasterop(page.get(), 0, 0, width, height, PIX_SRC, grid.get(), 0, 0);
  unsigned seed = 7;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) {
      seed = seed * 1103515245u + 12345u;
      if (static_cast<int>((seed >> 16) % 100) < 45 + 40 * x / 240) pixSetPixel(page.get(), kLeft + x, height + 20 + y, 1);
    }
  pixSetResolution(page.get(), 300, 300);
  return page;
}

// The types of the page's OCR zones, one letter each (T table, G graphic, else F), and the
// text of its letters in lower case.
std::pair<std::string, std::string> Layout(IDispatch* page, const std::function<std::string(LONG)>& text) {
  std::pair<std::string, std::string> read;
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(Call(page, u"OCRZones", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  IDispatch* zones = result.pdispVal;
  VariantInit(&result);
  EXPECT_EQ(Call(zones, u"Count", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  for (LONG i = 0; i < result.lVal; ++i) {
    VARIANT item, type;
    VariantInit(&item);
    VariantInit(&type);
    EXPECT_EQ(Call(zones, u"Item", DISPATCH_PROPERTYGET, {Long(i)}, &item), S_OK);
    EXPECT_EQ(Call(item.pdispVal, u"Type", DISPATCH_PROPERTYGET, {}, &type), S_OK);
    read.first += type.lVal == WT_TABLE ? 'T' : type.lVal == WT_GRAPHIC ? 'G' : 'F';
    VariantClear(&item);
    for (char c : text(i)) read.second += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  zones->Release();
  return read;
}

// The table and graphics bytes of the zoning flags decide whether automatic zoning makes a
// ruled table a table zone and a picture a graphic zone; the table's words are read either way.
TEST_F(RecognisedZones, TheZoningFlagsSayWhetherTablesAndGraphicsAreFound) {
  Load(GridAndPicturePage());
  struct Case {
    LONG table, graphics;  // AutoZoning_Table, AutoZoning_Graphics
    long tables, pictures;   // OCR zones of the table and graphic types
  } cases[] = {{0, 0, 1, 1}, {0x100, 0, 0, 1}, {0, 0x10000, 1, 0}, {0x100, 0x10000, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table << " " << c.graphics);
    ASSERT_EQ(Call(document, u"AutoZoning_Table", DISPATCH_PROPERTYPUT, {Long(c.table)}), S_OK);
    ASSERT_EQ(Call(document, u"AutoZoning_Graphics", DISPATCH_PROPERTYPUT, {Long(c.graphics)}), S_OK);
    ASSERT_EQ(Call(page, u"Recognize", DISPATCH_METHOD), S_OK);  // read again
    const auto [types, text] = Layout(page, [&](LONG zone) { return Text(zone); });
    EXPECT_EQ(std::count(types.begin(), types.end(), 'T'), c.tables) << types;
    EXPECT_EQ(std::count(types.begin(), types.end(), 'G'), c.pictures) << types;
    for (const char* word : {"prices", "cat", "big", "cup"}) EXPECT_NE(text.find(word), std::string::npos) << text;
  }
}

// A Code 128 and a QR code below a line of print, at 300 dpi.
struct DrawnCode {
  const wchar_t* text;
  ZXing::BarcodeFormat format;
  int left, top, width, height;
};
const DrawnCode kCodes[] = {{L"TAV-128", ZXing::BarcodeFormat::Code128, 40, 160, 400, 80},
                            {L"TAV-QR", ZXing::BarcodeFormat::QRCode, 520, 140, 160, 160}};
quenbase_test::OwnedPix BarcodesPage() {
  quenbase_test::OwnedPix pix(pixCreate(760, 360, 1));
  L_BMF* font = bmfCreate(nullptr, 10);
  l_int32 width = 0, overflow = 0;
  pixSetTextline(pix.get(), font, "printed words here", 1, 40, 60, &width, &overflow);
  bmfDestroy(&font);
  for (const DrawnCode& code : kCodes) {
    ZXing::MultiFormatWriter writer(code.format);
    writer.setMargin(2);
    const ZXing::BitMatrix matrix = writer.encode(code.text, code.width, code.height);
    for (int y = 0; y < matrix.height(); ++y)
      for (int x = 0; x < matrix.width(); ++x)
        if (matrix.get(x, y)) pixSetPixel(pix.get(), code.left + x, code.top + y, 1);
  }
  pixSetResolution(pix.get(), 300, 300);
  return pix;
}

// With the barcode reader as the document's default filling method or module, a page read by
// its layout is searched for barcodes: each is an OCR zone over its code, read as a barcode
// zone is (certain letters), and the print is not read. Without it the print is read.
TEST_F(RecognisedZones, ABarcodeDefaultReadsTheBarcodesOfTheWholePage) {
  Load(BarcodesPage());
  struct Case {
    const char* what;
    FILLINGMETHOD filling;
    RECOGNITIONMODULE module;
    bool barcodes;
  } cases[] = {{"filling method", FM_BARCODE, RM_AUTO, true},
               {"2D filling method", FM_BARCODE2D, RM_AUTO, true},
               {"module", FM_DEFAULT, RM_BAR, true},
               {"text", FM_DEFAULT, RM_AUTO, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Call(document, u"DefaultFillingMethod", DISPATCH_PROPERTYPUT, {Long(c.filling)}), S_OK);
    ASSERT_EQ(Call(document, u"DefaultRecognitionModule", DISPATCH_PROPERTYPUT, {Long(c.module)}), S_OK);
    ASSERT_EQ(Call(page, u"Recognize", DISPATCH_METHOD), S_OK);  // read again
    IDispatch* zones = Get(page, u"OCRZones");
    if (!c.barcodes) {
      const auto [types, text] = Layout(page, [&](LONG zone) { return Text(zone); });
      EXPECT_NE(text.find("printed words here"), std::string::npos) << text;
      zones->Release();
      continue;
    }
    ASSERT_EQ(Number(zones, u"Count"), 2);
    for (LONG i = 0; i < 2; ++i) {
      IDispatch* zone = Get(zones, u"Item", {Long(i)});
      const std::string text = Text(i);
      const DrawnCode& code = kCodes[text == "TAV-QR" ? 1 : 0];
      EXPECT_EQ(tav::ToUtf16(text), std::u16string(code.text, code.text + std::wcslen(code.text)));
      VARIANT result;
      VariantInit(&result);
      ASSERT_EQ(Call(zone, u"BoundingRect", DISPATCH_PROPERTYGET, {}, &result), S_OK);
      const TAVRRECT box = *static_cast<const TAVRRECT*>(result.pvRecord);
      VariantClear(&result);
      // Over the code's middle, inside what was drawn.
      EXPECT_GE(box.left, code.left);
      EXPECT_GE(box.top, code.top);
      EXPECT_LE(box.left + box.Width, code.left + code.width);
      EXPECT_LE(box.top + box.Height, code.top + code.height);
      EXPECT_LT(box.left, code.left + code.width / 2);
      EXPECT_GT(box.left + box.Width, code.left + code.width / 2);
      EXPECT_EQ(Number(zone, u"ZoneFillingMethod"), c.filling);
      EXPECT_EQ(Number(zone, u"Module"), c.module);
      ASSERT_EQ(Call(page, u"Characters", DISPATCH_METHOD, {Long(i), Omitted()}, &result), S_OK);
      IDispatch* first = Get(result.pdispVal, u"Item", {Long(0)});
      EXPECT_EQ(Number(first, u"Confidence"), 100);
      first->Release();
      VariantClear(&result);
      zone->Release();
    }
    zones->Release();
  }
}

// A zone takes the document's default filling method, recognition module and filter when it
// is made: a user zone the client adds, and the zones automatic zoning finds. A zone made
// before keeps what it was made with.
TEST_F(RecognisedZones, NewZonesTakeTheDocumentsDefaults) {
  Load(ShapesPage());
  IDispatch* before = Draw(WT_FLOW, TAVRRECT{30, 20, 620, 70});
  ASSERT_EQ(Call(document, u"DefaultFillingMethod", DISPATCH_PROPERTYPUT, {Long(FM_OCRB)}), S_OK);
  ASSERT_EQ(Call(document, u"DefaultRecognitionModule", DISPATCH_PROPERTYPUT, {Long(RM_OMNIFONT_MOR)}), S_OK);
  ASSERT_EQ(Call(document, u"Filter", DISPATCH_PROPERTYPUT, {Long(FILTER_ALPHA | FILTER_USER_DICT)}), S_OK);
  IDispatch* after = Draw(WT_FLOW, TAVRRECT{130, 20, 620, 70});
  struct Case {
    const char* what;
    IDispatch* zone;
    LONG filling, module, filter;
  } cases[] = {{"made before", before, FM_DEFAULT, RM_AUTO, FILTER_DEFAULT},
               {"made after", after, FM_OCRB, RM_OMNIFONT_MOR, FILTER_ALPHA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Number(c.zone, u"ZoneFillingMethod"), c.filling);
    EXPECT_EQ(Number(c.zone, u"Module"), c.module);
    EXPECT_EQ(Number(c.zone, u"Filter"), c.filter);
  }
  // The OCR zones of automatic zoning (the user zones gone).
  ASSERT_EQ(Call(user, u"RemoveAll", DISPATCH_METHOD), S_OK);
  ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  IDispatch* zones = Get(page, u"OCRZones");
  const LONG count = Number(zones, u"Count");
  EXPECT_GE(count, 2);
  for (LONG i = 0; i < count; ++i) {
    IDispatch* zone = Get(zones, u"Item", {Long(i)});
    EXPECT_EQ(Number(zone, u"ZoneFillingMethod"), FM_OCRB) << i;
    EXPECT_EQ(Number(zone, u"Module"), RM_OMNIFONT_MOR) << i;
    EXPECT_EQ(Number(zone, u"Filter"), FILTER_ALPHA) << i;
    zone->Release();
  }
  zones->Release();
  before->Release();
  after->Release();
}

}  // namespace
}  // namespace zones_test
