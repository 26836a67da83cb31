// Scanning end to end against the tests' own SANE backend (FakeSaneBackend.cpp), in a
// process of its own: a flatbed and a feeder whose areas differ, a feeder's front and
// two-sided sources, and 4-bit grey.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Quenbase.h"
#include "ScanningClient.h"

using namespace engine_test;
using namespace scanning_test;

namespace {

// Scans through the engine's scanner objects, and in one test through its C calls, then compares
// page counts, sizes and grey values with what the fake device is known to send. The fixture
// points SANE at the fake backend before an engine exists, then makes engine, collection and
// scanner in that order and gives the scanner a small page. Tests then choose source, duplex or
// colour mode, scan into a folder they share, and read the file back with Leptonica. Areas are in
// 1200ths of an inch, so pixels are area / 1200 * dpi.
constexpr LONG kFlatbed = 1, kAdf = 16, kTiffLzw = 6, kPng = 15;
constexpr LONG kLegal = 49, kA4 = 4;

// Gives -1 when the file cannot be opened, so a scan that wrote nothing is told apart from a file
// in which no page was counted.
int TiffPages(const std::filesystem::path& file) {
  FILE* f = fopen(file.c_str(), "rb");
  if (!f) return -1;
  l_int32 count = 0;
  tiffGetCount(f, &count);
  fclose(f);
  return count;
}

class FakeDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Both variables are set before the first engine of the process, because SANE reads its
    // configuration only once; a change made in a test would come too late.
    setenv("SANE_CONFIG_DIR", FAKE_SANE_CONFIG, 1);
    setenv("LD_LIBRARY_PATH", FAKE_SANE_BACKEND_DIR, 1);  // where SANE's loader looks first
  }
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CreateEngine(&engine), S_OK);
    ASSERT_EQ(InitEngine(engine, u"Brindlemoor", u"Tests"), S_OK);
    scanners = GetObject(engine, u"Scanners");
    ASSERT_NE(scanners, nullptr);
    scanner = GetObject(scanners, u"Item", {Arg(u"tavfake:duplex")});
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(Put(scanner, u"Resolution", 50), S_OK);
    // 1200 by 600 units are 1 by 0.5 inch, which at 50 dpi makes 50 by 25 pixels.
    EXPECT_EQ(Method(scanner, u"SetScanArea", {0, 0, 1200, 600}), S_OK);
    folder = g_folder / "fake-scans";
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // TearDown also runs when an assertion stopped SetUp half way, so each pointer may still be
    // null. The objects go before COM is closed.
    if (scanner) scanner->Release();
    if (scanners) scanners->Release();
    if (engine) engine->Release();
    CoUninitialize();
  }
  std::u16string File(const char* name) { return tav::ToUtf16((folder / name).string()); }

  IEngine* engine = nullptr;
  IDispatch* scanners = nullptr;
  IDispatch* scanner = nullptr;
  std::filesystem::path folder;
};

TEST_F(FakeDevice, EveryFeederSourceIsKeptAndTheDuplexModeChoosesTheTwoSidedOne) {
  EXPECT_EQ(GetLong(scanner, u"AvailablePaperSources"), kFlatbed | kAdf);
  EXPECT_EQ(GetLong(scanner, u"AvailableDuplexModes"), 1 | 2);
  // Choosing a feeder source is also what loads the fake's two sheets.
  ASSERT_EQ(Put(scanner, u"PaperSource", kAdf), S_OK);

  // One-sided: the feeder's two sheets, fronts only.
  const std::u16string fronts = File("fronts.tif");
  // TIFF holds many pages, so the scan goes on into one file until the feeder reports no more
  // sheets.
  ASSERT_EQ(Method(scanner, u"ScanPages", {Arg(fronts), kTiffLzw, false, false}), S_OK);
  EXPECT_EQ(TiffPages(tav::ToUtf8(fronts)), 2);

  // Two-sided: each sheet's front, then its back.
  ASSERT_EQ(Put(scanner, u"DuplexMode", 2), S_OK);
  EXPECT_EQ(GetLong(scanner, u"DuplexMode"), 2);
  const std::u16string both = File("both.tif");
  ASSERT_EQ(Method(scanner, u"ScanPages", {Arg(both), kTiffLzw, false, false}), S_OK);
  // Two sheets with two sides each give four pages.
  ASSERT_EQ(TiffPages(tav::ToUtf8(both)), 4);
  Pixa* pages = pixaReadMultipageTiff(tav::ToUtf8(both).c_str());
  ASSERT_NE(pages, nullptr);
  std::vector<l_uint32> firstPixels;
  for (int i = 0; i < 4; ++i) {
    // L_CLONE returns a counted handle to the page, so it is destroyed here as well as with the
    // array that holds it.
    Pix* page = pixaGetPix(pages, i, L_CLONE);
    l_uint32 value = 0;
    pixGetPixel(page, 0, 0, &value);
    firstPixels.push_back(value);
    pixDestroy(&page);
  }
  pixaDestroy(&pages);
  // A front's first pixel is 0x33 and a back's 0x99, so the alternation proves the order of the
  // sides and not just their number.
  EXPECT_EQ(firstPixels, (std::vector<l_uint32>{0x33, 0x99, 0x33, 0x99}));
}

TEST_F(FakeDevice, TheEngineTellsTheBackOfASheetWaits) {
  // The engine's collection is the one the scanners use: its selection and settings.
  ASSERT_EQ(kRecSetScannerSelectedA(0, "tavfake:duplex", 0), REC_OK);
  ASSERT_EQ(kRecSetScanPaperSource(0, kAdf), REC_OK);
  ASSERT_EQ(kRecSetScanDuplex(0, 2), REC_OK);
  ASSERT_EQ(kRecSetScanParamsBySettings(0), REC_OK);
  ASSERT_EQ(kRecReserveScanner(0), REC_OK);  // a sheet started ahead waits for its holder
  std::vector<int> states;
  // Four loads empty the feeder: two sheets, two sides each. The state is asked after each load,
  // while the rest is still waiting.
  for (int sheet = 0; sheet < 4; ++sheet) {
    HIMG page = nullptr;
    ASSERT_EQ(kRecLoadImg(0, kRecScannerImgFile(), &page, 0), REC_OK) << sheet;
    kRecFreeImg(page);
    int state = -1;
    ASSERT_EQ(kRecGetScanADF(0, &state), REC_OK);
    states.push_back(state);
  }
  EXPECT_EQ(kRecReleaseScanner(0), REC_OK);
  EXPECT_EQ(states, (std::vector<int>{4, 2, 4, 1}));  // back waits, sheet waits, back waits, empty
}

TEST_F(FakeDevice, EachSourceHasItsOwnSizeAndPapers) {
  LONG width = 0, height = 0;
  ASSERT_EQ(Method(scanner, u"GetFlatbedSize", {Arg(&width), Arg(&height)}), S_OK);
  // 216 / 25.4 * 1200 = 10204.7 and 297 / 25.4 * 1200 = 14031.5 less a trace, hence 10205 and
  // 14031.
  EXPECT_EQ(std::vector<LONG>({width, height}), std::vector<LONG>({10205, 14031}));  // 216 x 297 mm
  ASSERT_EQ(Method(scanner, u"GetADFSize", {Arg(&width), Arg(&height)}), S_OK);
  EXPECT_EQ(std::vector<LONG>({width, height}), std::vector<LONG>({10205, 16819}));  // 216 x 356 mm
  ASSERT_EQ(Method(scanner, u"GetScannerSize", {Arg(&width), Arg(&height)}), S_OK);
  // The scanner's own size is that of its larger source, here the feeder's 356 mm.
  EXPECT_EQ(height, 16819);

  // Legal paper is 355.6 mm long: it fits the feeder's 356 mm but not the flatbed's 297 mm. A4
  // fits both, which shows that a refusal comes from the length.
  struct Case {
    LONG source;
    bool legal;
  };
  for (const Case c : {Case{kFlatbed, false}, Case{kAdf, true}}) {
    Variant supported;
    ASSERT_EQ(Method(scanner, u"IsPaperSizeSupported", {kLegal, true, c.source}, &supported), S_OK);
    EXPECT_EQ(supported.boolVal, c.legal ? VARIANT_TRUE : VARIANT_FALSE) << c.source;
    Variant a4;
    ASSERT_EQ(Method(scanner, u"IsPaperSizeSupported", {kA4, true, c.source}, &a4), S_OK);
    EXPECT_EQ(a4.boolVal, VARIANT_TRUE) << c.source;
    Variant papers;
    ASSERT_EQ(Method(scanner, u"SupportedPapers", {c.source}, &papers), S_OK);
    RSDSUPPORTEDPAPER* data = nullptr;
    LONG upper = -1;
    ASSERT_EQ(SafeArrayGetUBound(papers.parray, 1, &upper), S_OK);
    ASSERT_EQ(SafeArrayAccessData(papers.parray, reinterpret_cast<void**>(&data)), S_OK);
    bool listsLegal = false;
    // The list has a record for each size and orientation. Only portrait counts here, since legal
    // on its side is wider than either source's 216 mm.
    for (LONG i = 0; i <= upper; ++i) listsLegal |= data[i].Size == kLegal && data[i].Orientation == RSDPO_PORTRAIT;
    // The array must be unlocked before papers goes out of scope, as a locked SAFEARRAY cannot be
    // destroyed.
    SafeArrayUnaccessData(papers.parray);
    EXPECT_EQ(listsLegal, c.legal) << c.source;
  }
}

TEST_F(FakeDevice, FourBitGreyIsOfferedAndScanned) {
  // The mask keeps the low byte, where the 4-bit and 8-bit grey modes are; higher bits are not
  // this test's concern.
  EXPECT_EQ(GetLong(scanner, u"AvailableColorModes") & 0xFF, 4 | 8);
  ASSERT_EQ(Put(scanner, u"ColorMode", 4), S_OK);
  const std::u16string file = File("grey4.png");
  ASSERT_EQ(Method(scanner, u"ScanPages", {Arg(file), kPng, false, false}), S_OK);
  Pix* page = pixRead(tav::ToUtf8(file).c_str());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(pixGetWidth(page), 50);
  EXPECT_EQ(pixGetHeight(page), 25);
  // The fake fills 4-bit frames with 0x3C: the high nibble 3 is pixel 0 and the low nibble 12 is
  // pixel 1, so 51 and 204 are expected. Swapped nibbles would show at once.
  l_uint32 first = 0, second = 0;
  pixGetPixel(page, 0, 0, &first);
  pixGetPixel(page, 1, 0, &second);
  EXPECT_EQ(first, 3u * 17);  // each 4-bit sample spread over eight bits
  EXPECT_EQ(second, 12u * 17);
  pixDestroy(&page);
}

}  // namespace
