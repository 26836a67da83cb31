// Pages with real engine images: information, copies, the document file's stored variants
// and freeing with the page.
#include <leptonica/allheaders.h>

#include "DocumentFile.h"
#include "EngineResults.h"
#include "HubFixture.h"
#include "Page.h"
#include "Quenbase.h"

namespace hubtest {
namespace {

// The engine image of a picture at 300 dpi, decoded from a PNG of it in memory; the picture
// is destroyed.
HIMG EngineImageOf(PIX* picture) {
  // Set before encoding so that the PNG carries the resolution and the decoded engine image gets
  // it too.
  pixSetResolution(picture, 300, 300);
  l_uint8* data = nullptr;
  size_t size = 0;
  pixWriteMemPng(&data, &size, picture, 0);
  // Clears only this function's copy of the pointer; the caller's own is dangling from here on.
  pixDestroy(&picture);
  HIMG img = nullptr;
  EXPECT_EQ(kRecDecodeImgM(0, data, size, &img), quenbase::REC_OK);
  lept_free(data);
  return img;
}

class HubEngineImages : public HubTest {
 protected:
  void SetUp() override {
    // The engine starts before the fixture's hub and stops after it, since pages free their engine
    // images through the engine.
    ASSERT_EQ(kRecInitW(u"Maker", u"Product"), quenbase::REC_OK);
    HubTest::SetUp();
  }
  void TearDown() override {
    HubTest::TearDown();
    EXPECT_EQ(kRecQuit(), quenbase::REC_OK);
  }
  static HIMG Blank(int width, int height, int dpi, WORD depth) {
    HIMG img = nullptr;
    EXPECT_EQ(kRecCreateImg(0, width, height, dpi, dpi, depth, &img), quenbase::REC_OK);
    return img;
  }
  // Two lines of text in Leptonica's bitmap font, twice its size, at 300 dpi.
  static HIMG TextPicture() {
    L_BMF* font = bmfCreate(nullptr, 10);
    l_int32 width = 0;
    bmfGetStringWidth(font, "THE QUICK BROWN FOX", &width);
    // Leaves 20 pixels at each side of the first line, 15 above and below the text, and 6 after
    // each line.
    PIX* page = pixCreate(width + 40, 2 * (font->lineheight + 6) + 30, 1);
    l_int32 drawn = 0, overflow = 0;
    // The height passed is that of the baseline, not of the top of the letters, hence the baseline
    // offset added to the 15 pixel margin.
    pixSetTextline(page, font, "THE QUICK BROWN FOX", 1, 20, 15 + font->baselinetab[93], &drawn, &overflow);
    pixSetTextline(page, font, "jumps over lazy dogs", 1, 20, 15 + font->baselinetab[93] + font->lineheight + 6, &drawn,
                   &overflow);
    bmfDestroy(&font);
    PIX* scaled = pixScaleBinary(page, 2.0f, 2.0f);
    pixDestroy(&page);
    return EngineImageOf(scaled);
  }
  // The handle is lent, not given: it stays usable after the kernel page is let go here, for as
  // long as the page keeps its image.
  static HPAGE HandleOf(IP<DM::IDMPage>& page) {
    IP<DM::IDMKernelPage> kernel;
    EXPECT_EQ(page->GetKernelPage(&kernel), S_OK);
    DM::HENGINEPAGE handle = nullptr;
    EXPECT_EQ(kernel->GetHPage(&handle), S_OK);
    return handle;
  }
};

TEST_F(HubEngineImages, PagesKeepTheirEngineImagesThroughCopiesAndTheDocumentFile) {
  IP<DM::IDMDocument> document = NewDocument(environment, 0);
  IP<DM::IDMPages> pages = PagesOf(document);
  IP<DM::IDMPage> bw, colour, copy;
  // Index -1 appends. The page takes over the engine image, so the test does not free it.
  ASSERT_EQ(pages->InsertImage(-1, Blank(40, 30, 300, 1), &bw, nullptr), S_OK);
  ASSERT_EQ(pages->InsertImage(-1, Blank(24, 16, 200, 24), &colour, nullptr), S_OK);
  IP<DM::IDMImage> image;
  ASSERT_EQ(bw->GetImage(2, &image), S_OK);
  DM::DMImageInfo info{};
  image->GetInfo(&info);
  EXPECT_EQ(info.width, 40);
  EXPECT_EQ(info.height, 30);
  EXPECT_EQ(info.dpiX, 300);
  EXPECT_EQ(info.bitsPerPixel, 1);

  ASSERT_EQ(pages->Copy(3, pages, -1, 1), S_OK);
  pages->Item(2, &copy);
  HPAGE copied = HandleOf(copy);
  // A different handle shows that the copy has an engine image of its own, and the 24 bits per
  // pixel below that it came from the colour page.
  EXPECT_NE(copied, HandleOf(colour));
  IMG_INFO record{};
  ASSERT_EQ(kRecGetImgInfo(0, copied, quenbase::II_CURRENT, &record), quenbase::REC_OK);
  EXPECT_EQ(record.BitsPerPixel, 24);

  std::u16string path = tempFolder + u"engine.tdoc";
  ASSERT_EQ(duskmere::DocumentFile::Save(document.get(), path), S_OK);
  IP<DM::IDMDocument> opened;
  ASSERT_EQ(duskmere::DocumentFile::Open(manager, environment, 0, path, opened), S_OK);
  IP<DM::IDMPages> reopened = PagesOf(opened);
  IP<DM::IDMPage> page;
  ASSERT_EQ(reopened->Item(0, &page), S_OK);
  HPAGE loaded = HandleOf(page);
  ASSERT_TRUE(loaded);
  for (int variant : {quenbase::II_CURRENT, quenbase::II_ORIGINAL}) {
    ASSERT_EQ(kRecGetImgInfo(0, loaded, variant, &record), quenbase::REC_OK);
    EXPECT_EQ(record.Width, 40);
    EXPECT_EQ(record.DPIY, 300);
    EXPECT_EQ(record.BitsPerPixel, 1);  // stored as TIFF G4, read back as 1 bit per pixel
  }
  reopened->Item(1, &page);
  ASSERT_EQ(kRecGetImgInfo(0, HandleOf(page), quenbase::II_CURRENT, &record), quenbase::REC_OK);
  EXPECT_EQ(record.Width, 24);
  EXPECT_EQ(record.DPIX, 200);

  // The pages free their engine images when they go with their document.
  HPAGE gone = HandleOf(copy);
  document->Close(1);
  // Close alone is not enough: each page reference held here would keep its page, and so its
  // image, alive.
  for (IP<DM::IDMPage>* p : {&bw, &colour, &copy, &page}) p->clear();
  pages.clear();
  document.clear();
  EXPECT_EQ(kRecFreeImg(gone), quenbase::API_PARAMETER_ERR);  // already freed
}

TEST_F(HubEngineImages, RecognitionResultsBecomeZonesLettersAndStatistics) {
  IP<DM::IDMDocument> document = NewDocument(environment, 0);
  IP<DM::IDMPages> pages = PagesOf(document);
  IP<DM::IDMPage> page, blank;
  ASSERT_EQ(pages->InsertImage(-1, TextPicture(), &page, nullptr), S_OK);
  // Recognition leaves its results with the engine's page; Take then turns them into the hub's
  // zones, letters and statistics, so this order is fixed.
  ASSERT_EQ(kRecRecognizeW(0, HandleOf(page), nullptr), quenbase::REC_OK);
  recorder.Take();
  ASSERT_EQ(duskmere::EngineResults::Take(duskmere::Page::From(page.get())), S_OK);

  LONG state = 0, count = 0;
  page->GetState(&state);
  // Masked to three bits, so other state bits may be set without failing the test.
  EXPECT_EQ(state & (DM::DM_PS_RECOGNIZED | DM::DM_PS_HAS_TEXT | DM::DM_PS_HAS_ZONES),
            DM::DM_PS_RECOGNIZED | DM::DM_PS_HAS_TEXT | DM::DM_PS_HAS_ZONES);
  IP<DM::IDMZones> zones;
  page->GetOCRZones(&zones);
  zones->GetCount(&count);
  ASSERT_EQ(count, 1);
  IP<DM::IDMZone> zone;
  zones->GetItem(0, &zone);
  IP<DM::IDMZoneShape> shape;
  zone->GetShape(&shape);
  RECT box{};
  shape->GetBoundingRect(&box);
  EXPECT_GT(box.right, box.left);
  IP<DM::IDMImage> image;
  page->GetImage(2, &image);
  DM::DMImageInfo info{};
  image->GetInfo(&info);
  // One inch is 1440 TWIPS, so at 300 dpi a pixel is 4.8 of them and 300 pixels make 1440. The
  // extra one allows for the integer division rounding down.
  EXPECT_LE(box.right, info.width * 1440 / 300 + 1);  // TWIPS of the picture's width at 300 dpi

  DM::DMLetterScope all{0, -1, -1, -1};
  IP<DM::ICVVector> letters;
  ASSERT_EQ(page->GetLetters(&all, &letters), S_OK);
  std::u16string text;
  for (const DM::DMLetterInfo& letter : LetterInfos(letters)) {
    text += static_cast<char16_t>(letter.code);
    // A line end is a flag on the last letter of the line, not a letter of its own, so the break
    // is added after that letter. The final line carries it too.
    if (letter.dataBits & quenbase::kLetterEndOfLine) text += u'\n';
  }
  EXPECT_EQ(text, u"THE QUICK BROWN FOX\njumps over lazy dogs\n");
  DM::DMStatisticsData stats{};
  IP<DM::IDMStatistics> statistics;
  page->GetStatistics(&statistics);
  statistics->GetData(&stats);
  // Four words in each line; the letters are 16 in the first and 17 in the second, which gives the
  // 33 below.
  EXPECT_EQ(stats.words, 8);
  EXPECT_EQ(stats.zones, 1);
  EXPECT_EQ(stats.characters, 33);  // spaces are no characters
  std::vector<Seen> seen = recorder.Take();
  // Other events may come first, so only the last two are checked: the page's statistics, then the
  // document's.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2].name, "PStatisticsChanged");
  EXPECT_EQ(seen[seen.size() - 2].Long("Index"), 0);
  EXPECT_EQ(seen.back().name, "PStatisticsChanged");
  EXPECT_EQ(seen.back().Long("Index"), -1);  // the document's totals

  ASSERT_EQ(pages->InsertImage(-1, nullptr, &blank, nullptr), S_OK);
  EXPECT_EQ(duskmere::EngineResults::Take(duskmere::Page::From(blank.get())), E_FAIL);
}

// A ruled table, 300 x 200 pixels at 300 dpi: its frame, a line down the middle and a line
// across the left half only.
HIMG RuledTable() {
  PIX* pix = pixCreate(300, 200, 1);
  auto rule = [&](int x, int y, int w, int h) { pixRasterop(pix, x, y, w, h, PIX_SET, nullptr, 0, 0); };
  rule(0, 0, 300, 2);
  rule(0, 198, 300, 2);
  rule(0, 0, 2, 200);
  rule(298, 0, 2, 200);
  rule(149, 0, 2, 200);
  // Reaches x = 149 and so touches the middle line, closing the two left cells.
  rule(0, 99, 150, 2);
  return EngineImageOf(pix);
}

TEST_F(HubEngineImages, TableCellsAreFoundFromTheRulingLines) {
  IP<DM::IDMDocument> document = NewDocument(environment, 0);
  IP<DM::IDMPages> pages = PagesOf(document);
  IP<DM::IDMPage> page;
  ASSERT_EQ(pages->InsertImage(-1, RuledTable(), &page, nullptr), S_OK);
  IP<DM::IDMZones> user;
  page->GetUserZones(&user);
  IP<DM::IDMZone> table, flow;
  ASSERT_EQ(user->Insert(0, DM::DM_WT_TABLE, &table), S_OK);
  ASSERT_EQ(user->Insert(1, DM::DM_WT_FLOW, &flow), S_OK);
  IP<DM::IDMZoneShape> shape;
  table->GetShape(&shape);
  // 300 pixels x 4.8 = 1440 and 200 x 4.8 = 960.
  RECT whole{0, 0, 1440, 960};  // the picture in TWIPS
  shape->SetRect(&whole);
  IP<DM::IDMZoneList> face;
  // The cell search is on another interface of the same zones object.
  face = static_cast<IUnknown*>(user.get());
  ASSERT_EQ(face->LocateCells(table), S_OK);
  EXPECT_EQ(face->LocateCells(flow), DM::DOCUMENT_ZOP_ERR);

  LONG columns = 0, rows = 0, count = 0;
  LONG *widths = nullptr, *heights = nullptr;
  // The two arrays are allocated for the caller, who frees them with delete[].
  ASSERT_EQ(table->GetGrid(&columns, &widths, &rows, &heights), S_OK);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 2);
  // The middle line lies at pixels 149 and 150, and 150 x 4.8 = 720; the tolerance is about two
  // pixels. The sums are exact because the columns and rows fill the whole zone.
  EXPECT_NEAR(widths[0], 720, 10);
  EXPECT_EQ(widths[0] + widths[1], 1440);
  EXPECT_EQ(heights[0] + heights[1], 960);
  delete[] widths;
  delete[] heights;
  IP<DM::IDMTableCells> cells;
  table->GetCells(&cells);
  cells->GetCount(&count);
  EXPECT_EQ(count, 3);  // the right column has no line across it
  IP<DM::IDMTableCell> right;
  // Row 1 of the right column gives the same undivided cell as row 0, so its rows run from 0 to 1.
  ASSERT_EQ(cells->GetCellAt(1, 1, &right), S_OK);
  LONG r0 = -1, r1 = -1;
  right->GetFirstRow(&r0);
  right->GetLastRow(&r1);
  EXPECT_EQ(r0, 0);
  EXPECT_EQ(r1, 1);
}

TEST_F(HubEngineImages, ANewResolutionReachesBothStoredVariants) {
  IP<DM::IDMDocument> document = NewDocument(environment, 0);
  IP<DM::IDMPages> pages = PagesOf(document);
  IP<DM::IDMPage> page, blank;
  ASSERT_EQ(pages->InsertImage(-1, Blank(60, 40, 300, 8), &page, nullptr), S_OK);
  SIZE dpi{200, 150};
  recorder.Take();
  ASSERT_EQ(page->SetResolution(&dpi), S_OK);
  // One event, although two variants change.
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"PImageChanged"}));
  IMG_INFO record{};
  for (int variant : {quenbase::II_CURRENT, quenbase::II_ORIGINAL}) {
    ASSERT_EQ(kRecGetImgInfo(0, HandleOf(page), variant, &record), quenbase::REC_OK);
    EXPECT_EQ(record.DPIX, 200);
    EXPECT_EQ(record.DPIY, 150);
    // Only the resolution changes; the pixels are not resampled, so the width stays 60.
    EXPECT_EQ(record.Width, 60);
  }
  SIZE bad{0, 100};
  EXPECT_EQ(page->SetResolution(&bad), E_INVALIDARG);
  ASSERT_EQ(pages->InsertImage(-1, nullptr, &blank, nullptr), S_OK);
  EXPECT_EQ(blank->SetResolution(&dpi), E_FAIL);
}

// A 300 x 150 pixel page at 300 dpi is 1440 x 720 TWIPS.
TEST_F(HubEngineImages, AShapeReachingOutsideThePageImageIsAFault) {
  IP<DM::IDMDocument> document = NewDocument(environment, 0);
  IP<DM::IDMPages> pages = PagesOf(document);
  IP<DM::IDMPage> page;
  ASSERT_EQ(pages->InsertImage(-1, Blank(300, 150, 300, 8), &page, nullptr), S_OK);
  IP<DM::IDMZones> zones;
  ASSERT_EQ(page->GetUserZones(&zones), S_OK);
  IP<DM::IDMZone> zone;
  ASSERT_EQ(zones->Insert(0, DM::DM_WT_FLOW, &zone), S_OK);
  IP<DM::IDMZoneShape> shape;
  ASSERT_EQ(zone->GetShape(&shape), S_OK);
  const RECT inside{0, 0, 1440, 720};
  ASSERT_EQ(shape->SetRect(&inside), S_OK);
  ASSERT_EQ(shape->AddRect(RECT{0, 0, 100, 100}), S_OK);
  LONG fault = -1;
  ASSERT_EQ(shape->QueryFault(&fault), S_OK);
  // A rectangle that ends exactly on the page edge, as the first one does at 1440 and 720, is no
  // fault.
  EXPECT_EQ(fault, 0);
  // It starts inside the page, but 1500 > 1440 and 760 > 720; reaching out in part is enough.
  ASSERT_EQ(shape->AddRect(RECT{1400, 700, 1500, 760}), S_OK);  // past the right and bottom edges
  ASSERT_EQ(shape->QueryFault(&fault), S_OK);
  EXPECT_EQ(fault, 1);
}

TEST_F(HubEngineImages, RedactionPaintsTheMarkedLettersBlack) {
  IP<DM::IDMDocument> document = NewDocument(environment, 0);
  IP<DM::IDMPages> pages = PagesOf(document);
  IP<DM::IDMPage> page;
  ASSERT_EQ(pages->InsertImage(-1, Blank(100, 40, 300, 1), &page, nullptr), S_OK);
  std::vector<duskmere::LetterData> letters(3);
  for (int i = 0; i < 3; ++i) {
    // The boxes are in pixels and start at x = 10, 30 and 50, each 15 wide and 20 high from y =
    // 10.
    letters[static_cast<size_t>(i)].info = {10 + 20 * i, 10, 15, 20, 18, u"abc"[i], 90, 10, 0, i == 2 ? 1 : 0, 0, 0, 0, 0xFFFFFF};
  }
  // Puts the letters on the page directly, so the blank picture needs no recognition.
  duskmere::Page::From(page.get())->SetRecognition({}, std::move(letters));
  const OLECHAR* words[] = {u"abc", nullptr};
  IP<IUnknown> result;
  ASSERT_EQ(document->FindText(0, 0, words, 1, 0, &result), S_OK);
  IP<DM::IDMFindText> search;
  search = result.get();
  // The search has to run before Redact, which works on its matches.
  ASSERT_EQ(search->Process(2, 1), S_OK);
  recorder.Take();
  ASSERT_EQ(search->Redact(), S_OK);
  EXPECT_EQ(recorder.Names().back(), "PImageChanged");

  void* block = nullptr;
  size_t size = 0;
  ASSERT_EQ(kRecEncodeImgM(0, HandleOf(page), quenbase::II_CURRENT, &block, &size), quenbase::REC_OK);
  PIX* pix = pixReadMem(static_cast<const l_uint8*>(block), size);
  // The block belongs to the engine and goes back through its own free function, once Leptonica
  // has decoded it into a picture of its own.
  kRecFree(block);
  ASSERT_TRUE(pix);
  l_uint32 inside = 0, outside = 0;
  // Pixel (20, 20) lies in the first letter's box, x 10 to 25 and y 10 to 30, while (5, 5) lies
  // outside all three.
  pixGetPixel(pix, 20, 20, &inside);
  pixGetPixel(pix, 5, 5, &outside);
  EXPECT_EQ(inside, 1u);  // black in a 1 bpp picture
  EXPECT_EQ(outside, 0u);
  pixDestroy(&pix);
  DM::DMLetterScope all{0, -1, -1, -1};
  LONG count = -1;
  page->GetLetterCount(&all, &count);
  // Redaction also takes the letters out of the page's text, so the covered word cannot be read
  // from there.
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace hubtest
