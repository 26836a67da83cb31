// The engine's scanning functions against SANE's test devices (tests/data/sane).
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Quenbase.h"
#include "SaneTestBackend.h"
#include "platform.h"

using namespace quenbase;

namespace {

// Drives the scanning functions from start-up to shutdown against SANE's test devices and checks
// result codes, clipped values and the pages that come back. The fixture starts the engine and
// then scanning for each test, selects test:0 for session 0 and sets a small grey page; the tests
// change settings from there. Settings reach a scan only through Scan(), or a direct
// kRecSetScanParamsBySettings call, followed by kRecLoadImg on the scanner's image file. Areas and
// sizes are in 1/1200 inch. Sessions are told apart by their number, and a reservation made in one
// shuts out the others until it is released.
constexpr int kFlatbed = 1, kAdf = 16;
// These values are also bits of the capability mask: 1 + 8 + 128 are all contained in the 0x1089
// that the capability test expects.
constexpr int kGray8 = 8, kBlackWhite = 1, kColor8 = 128;

class ScanningTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sane_test::UseTestDevices(); }

  // The order matters: the configuration is in place before the engine reads it, scanning starts
  // after the engine, and the scan settings need a selected scanner. A failed ASSERT here keeps
  // the test body from running, but TearDown still runs.
  void SetUp() override {
    sane_test::UsePrivateConfiguration();
    ASSERT_EQ(kRecInitW(u"Brindlemoor", u"Tests"), REC_OK);
    ASSERT_EQ(kRecScanInitW(nullptr, 0, 0, u"Brindlemoor"), REC_OK);
    ASSERT_EQ(kRecSetScannerSelectedA(0, "test:0", 0), REC_OK);
    // Small pages: 50 dpi, one inch square.
    ASSERT_EQ(kRecSetScanResolution(0, 50), REC_OK);
    // 1200 units are one inch, so at 50 dpi the page is 50 by 50 pixels.
    KRECSCANAREA area{0, 0, 1200, 1200};
    ASSERT_EQ(kRecSetScanArea(0, &area), REC_OK);
    ASSERT_EQ(kRecSetScanBitsPerSample(0, kGray8), REC_OK);
  }
  void TearDown() override {
    // The callback's context is a local of the test body and is already gone here, so the callback
    // is cleared before anything else is called.
    kRecSetCBProgMon(0, nullptr, nullptr);
    kRecScanQuit();
    kRecQuit();
  }

  // Sends the session's settings to the scanner, then loads one page, which the caller must free.
  // It uses EXPECT because ASSERT cannot return from a function with a result; on failure the page
  // may be null, so callers check it.
  static HIMG Scan(int session = 0) {
    HIMG page = nullptr;
    EXPECT_EQ(kRecSetScanParamsBySettings(session), REC_OK);
    EXPECT_EQ(kRecLoadImg(session, kRecScannerImgFile(), &page, 0), REC_OK);
    return page;
  }

  static IMG_INFO Info(HIMG page) {
    IMG_INFO info{};
    EXPECT_EQ(kRecGetImgInfo(0, page, II_CURRENT, &info), REC_OK);
    return info;
  }

  // The names come as one block of strings laid end to end, each with its own terminator, and only
  // the count tells where they stop. The block is the engine's and is given back once the names
  // are copied.
  static std::vector<std::string> Names() {
    int count = -1;
    char* block = nullptr;
    EXPECT_EQ(kRecGetScannersA(0, &count, &block), REC_OK);
    std::vector<std::string> names;
    // The step runs after the body, so names.back() is the name just copied: "test:0" moves the
    // pointer by 6 + 1. A count still at -1 or at 0 never touches the block.
    for (const char* at = block; count-- > 0; at += names.back().size() + 1) names.emplace_back(at);
    kRecDeleteScannerNamesA(block);
    return names;
  }
};

TEST_F(ScanningTest, ListsTheTestDevicesAndTheirSettingNodes) {
  EXPECT_EQ(Names(), (std::vector<std::string>{"test:0", "test:1"}));
  char node[32] = {};
  // A null buffer asks for the length, which leaves out the terminator. "Scanners.test_0" has 15
  // characters, so 16 are enough and 15 give the buffer error. The device's colon becomes an
  // underscore in the node name.
  const RECERR length = kRecCreateScannerSettingName("test:0", nullptr, 0);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(kRecCreateScannerSettingName("test:0", node, length + 1), length);
  EXPECT_STREQ(node, "Scanners.test_0");
  EXPECT_EQ(kRecCreateScannerSettingName("test:0", node, length), API_BUFFERSIZE_ERR);
}

TEST_F(ScanningTest, NothingIsListedOrSelectedOnceScanningEnded) {
  kRecScanQuit();
  // Starts at -1 to show that the failing call itself sets the count to 0.
  int count = -1;
  EXPECT_EQ(kRecGetScannersA(0, &count, nullptr), RSD_NOTINIT_ERR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(kRecSetScannerSelectedA(0, "test:0", 0), RSD_NOTINIT_ERR);
  int dpi = 0;
  EXPECT_EQ(kRecGetScanResolution(0, &dpi), RSD_NOTINIT_ERR);
}

TEST_F(ScanningTest, SelectionIsPerSessionAndRefusesUnknownNames) {
  LPCSTR name = nullptr;
  // A refused name leaves the earlier selection standing, as the next two checks show.
  EXPECT_EQ(kRecSetScannerSelectedA(0, "test:9", 0), RSD_NOTFOUND_ERR);
  ASSERT_EQ(kRecGetScannerSelectedA(0, &name), REC_OK);
  EXPECT_STREQ(name, "test:0");
  // A session with nothing selected answers REC_OK and an empty name, not an error; reading a scan
  // setting there gives RSD_NOTFOUND_ERR.
  ASSERT_EQ(kRecGetScannerSelectedA(7, &name), REC_OK);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(kRecSetScannerSelectedW(7, nullptr, 0), REC_OK);  // the default: the first listed
  ASSERT_EQ(kRecGetScannerSelectedA(7, &name), REC_OK);
  EXPECT_STREQ(name, "test:0");
  EXPECT_EQ(kRecSetScannerUnselected(7), REC_OK);
  int dpi = 0;
  EXPECT_EQ(kRecGetScanResolution(7, &dpi), RSD_NOTFOUND_ERR);
}

TEST_F(ScanningTest, CapabilitiesComeFromTheDeviceOptions) {
  int value = 0;
  EXPECT_EQ(kRecGetScanPaperSourceCapa(0, &value), REC_OK);
  EXPECT_EQ(value, kFlatbed | kAdf);
  EXPECT_EQ(kRecGetScanBitsPerSampleCapa(0, &value), REC_OK);
  EXPECT_EQ(value, 0x1089);
  EXPECT_EQ(kRecGetScanResolutionCapa(0, &value), REC_OK);
  EXPECT_EQ(value, 0x7FF);  // 75 to 1200 dpi
  EXPECT_EQ(kRecGetScanAdjustCapa(0, &value), REC_OK);
  EXPECT_EQ(value, 0xA);
  EXPECT_EQ(kRecGetScanDuplexCapa(0, &value), REC_OK);
  EXPECT_EQ(value, 1);
  KRECSCANSIZE size{};
  EXPECT_EQ(kRecGetScannerSize(0, &size), REC_OK);
  EXPECT_EQ(size.width, 14173);  // 300 mm
  // The device offers only flatbed and feeder. size still holds 14173 from the call before, so the
  // 0 shows that a failing call clears it.
  EXPECT_EQ(kRecGetScannerTransparencySize(0, &size), RSD_BADPAPERSOURCE);
  EXPECT_EQ(size.width, 0);
  char version[520];
  EXPECT_EQ(kRecGetScannerVersionA(0, version, sizeof version), REC_OK);
  EXPECT_NE(std::string(version).find("(SANE test "), std::string::npos) << version;
}

TEST_F(ScanningTest, OutOfRangeValuesAreClippedWithWarningsOrRefused) {
  int value = 0;
  EXPECT_EQ(kRecSetScanResolution(0, 5000), RSD_WARNRESOLUTION);
  EXPECT_EQ(kRecGetScanResolution(0, &value), REC_OK);
  EXPECT_EQ(value, 1200);
  EXPECT_EQ(kRecSetScanResolution(0, 0), API_PARAMETER_ERR);
  // Warnings mean the value was changed and stored, while an error code means it was refused.
  KRECSCANAREA area{-5, -5, 0, 0};
  EXPECT_EQ(kRecSetScanArea(0, &area), RSD_WARNPAPERSIZE);
  ASSERT_EQ(kRecGetScanArea(0, &area), REC_OK);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  // The left edge is kept and the width cut to what remains of the bed: 14173 - 1000 = 13173.
  area = {1000, 1000, 100000, 100};
  EXPECT_EQ(kRecSetScanArea(0, &area), RSD_WARNPAPERSIZE);
  ASSERT_EQ(kRecGetScanArea(0, &area), REC_OK);
  EXPECT_EQ(area.width, 14173 - 1000);
  EXPECT_EQ(kRecSetScanBitsPerSample(0, 4), API_PARAMETER_ERR);  // no 4-bit grey here
  EXPECT_EQ(kRecSetScanOrientation(0, 3), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSetScanBrightnessVal(0, 256), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSetScanPaperSource(0, 32), RSD_BADPAPERSOURCE);
  EXPECT_EQ(kRecSetScanDuplex(0, 2), RSD_WARNDUPLEX);
  EXPECT_EQ(kRecGetScanDuplex(0, &value), REC_OK);
  EXPECT_EQ(value, 1);
}

// Steps run from 0 to 255 and percent from 0 to 100 over the same stored value. 50 percent is
// 127.5 steps and reads as 128; 51 steps are 51 / 255 = 20 percent.
TEST_F(ScanningTest, BrightnessStepsAndPercentAreOneValue) {
  int value = 0;
  EXPECT_EQ(kRecGetScanBrightnessMaxVal(0, &value), REC_OK);
  EXPECT_EQ(value, 255);
  EXPECT_EQ(kRecSetScanBrightness(0, 50), REC_OK);
  EXPECT_EQ(kRecGetScanBrightnessVal(0, &value), REC_OK);
  EXPECT_EQ(value, 128);
  EXPECT_EQ(kRecSetScanContrastVal(0, 51), REC_OK);
  EXPECT_EQ(kRecGetScanContrast(0, &value), REC_OK);
  EXPECT_EQ(value, 20);
}

TEST_F(ScanningTest, StandardAndSupportedPapers) {
  KRECSCANSIZE a4{};
  EXPECT_EQ(kRecGetScanStandardPaperSize(4, &a4), REC_OK);
  // 210 mm / 25.4 * 1200 = 9921 and 297 mm gives 14031.
  EXPECT_EQ(a4.width, 9921);
  EXPECT_EQ(a4.height, 14031);
  EXPECT_EQ(kRecGetScanStandardPaperSize(-3, &a4), API_PARAMETER_ERR);
  int supported = -1;
  EXPECT_EQ(kRecIsScanPaperSizeSupported(0, 4, 1, kFlatbed, &supported), REC_OK);
  EXPECT_EQ(supported, 1);
  EXPECT_EQ(kRecIsScanPaperSizeSupported(0, 3, 1, kFlatbed, &supported), REC_OK);  // A3
  EXPECT_EQ(supported, 0);
  EXPECT_EQ(kRecIsScanPaperSizeSupported(0, 4, 1, 32, &supported), RSD_BADPAPERSOURCE);

  uint64_t count = 0;
  ASSERT_EQ(kRecGetPaperSizesSupported(0, &count, nullptr, nullptr, kFlatbed), REC_OK);
  ASSERT_GT(count, 2u);
  std::vector<int> sizes(count), orientations(count);
  // Goes in as the room in both arrays and comes out as the number filled in; less room than there
  // are papers is not an error.
  uint64_t two = 2;
  ASSERT_EQ(kRecGetPaperSizesSupported(0, &two, sizes.data(), orientations.data(), kFlatbed), REC_OK);
  EXPECT_EQ(two, 2u);
  EXPECT_EQ(sizes[0], 4);  // A4 portrait, then A4 landscape
  EXPECT_EQ(orientations[0], 1);
  EXPECT_EQ(sizes[1], 4);
  EXPECT_EQ(orientations[1], 2);
}

TEST_F(ScanningTest, ScansAPageOfTheSetSizeAndResolution) {
  HIMG page = Scan();
  ASSERT_NE(page, nullptr);
  IMG_INFO info = Info(page);
  EXPECT_EQ(info.Width, 50);
  EXPECT_EQ(info.Height, 50);
  EXPECT_EQ(info.BitsPerPixel, 8);
  EXPECT_EQ(info.DPIX, 50);
  kRecFreeImg(page);

  ASSERT_EQ(kRecSetScanBitsPerSample(0, kBlackWhite), REC_OK);
  ASSERT_EQ(kRecSetScanOrientation(0, 4), REC_OK);  // turned a quarter
  // The area is 100 by 50 pixels at 50 dpi, and the quarter turn makes the page 50 wide and 100
  // high.
  KRECSCANAREA area{0, 0, 2400, 1200};
  ASSERT_EQ(kRecSetScanArea(0, &area), REC_OK);
  page = Scan();
  ASSERT_NE(page, nullptr);
  info = Info(page);
  EXPECT_EQ(info.BitsPerPixel, 1);
  EXPECT_EQ(info.Width, 50);
  EXPECT_EQ(info.Height, 100);
  kRecFreeImg(page);

  ASSERT_EQ(kRecSetScanBitsPerSample(0, kColor8), REC_OK);
  page = Scan();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Info(page).BitsPerPixel, 24);
  kRecFreeImg(page);
}

TEST_F(ScanningTest, DropoutGivesGreyFromAColourScan) {
  // The bits per sample stay at the 8-bit grey of SetUp, and the page must still come out as grey.
  ASSERT_EQ(kRecSetScanDropout(0, 2), REC_OK);  // red
  HIMG page = Scan();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Info(page).BitsPerPixel, 8);
  kRecFreeImg(page);
}

struct Progress {
  std::vector<int> percents;
  // Above the highest percentage, so by default the scan is never aborted.
  int abortAt = 101;
};

int OnProgress(const KRECPROGRESS* p, void* context) {
  auto* progress = static_cast<Progress*>(context);
  progress->percents.push_back(p->percent);
  // A nonzero answer aborts the page.
  return p->percent >= progress->abortAt;
}

TEST_F(ScanningTest, ProgressIsReportedAndAnAnswerAbortsThePage) {
  Progress progress;
  ASSERT_EQ(kRecSetCBProgMon(0, &OnProgress, &progress), REC_OK);
  HIMG page = Scan();
  kRecFreeImg(page);
  ASSERT_GE(progress.percents.size(), 2u);
  EXPECT_EQ(progress.percents.front(), 0);
  EXPECT_EQ(progress.percents.back(), 100);

  // The callback keeps pointing at this same object, so assigning to it is enough. With 0 the
  // first report already aborts, which leaves exactly one entry. Scan() is not used since it
  // expects success.
  progress = {{}, 0};
  HIMG aborted = nullptr;
  EXPECT_EQ(kRecLoadImg(0, kRecScannerImgFile(), &aborted, 0), API_PROCESS_ABORTED_ERR);
  EXPECT_EQ(aborted, nullptr);
  EXPECT_EQ(progress.percents, std::vector<int>{0});
}

TEST_F(ScanningTest, TheFeederGivesTenSheetsThenReportsNoPaper) {
  ASSERT_EQ(kRecSetScanPaperSource(0, kAdf), REC_OK);
  ASSERT_EQ(kRecSetScanResolution(0, 10), REC_OK);
  ASSERT_EQ(kRecSetScanParamsBySettings(0), REC_OK);
  // Held over the whole stack, so that no other session can take a sheet between two pages.
  ASSERT_EQ(kRecReserveScanner(0), REC_OK);
  int status = -1, pages = 0;
  do {
    HIMG page = nullptr;
    ASSERT_EQ(kRecLoadImg(0, kRecScannerImgFile(), &page, 0), REC_OK);
    kRecFreeImg(page);
    ++pages;
    ASSERT_EQ(kRecGetScanADF(0, &status), REC_OK);
  } while (status == 2 && pages < 20);
  EXPECT_EQ(pages, 10);
  EXPECT_EQ(status, 1);
  HIMG none = nullptr;
  EXPECT_EQ(kRecLoadImg(0, kRecScannerImgFile(), &none, 0), RSD_NOPAPER_ERR);
  EXPECT_EQ(kRecReleaseScanner(0), REC_OK);
  ASSERT_EQ(kRecSetScanPaperSource(0, kFlatbed), REC_OK);
  EXPECT_EQ(kRecGetScanADF(0, &status), REC_OK);
  EXPECT_EQ(status, 0);
}

TEST_F(ScanningTest, AReservedScannerIsBusyForOtherSessions) {
  const int other = kRecCreateSettingsCollection(0);
  ASSERT_GT(other, 0);
  ASSERT_EQ(kRecSetScannerSelectedA(other, "test:0", 0), REC_OK);
  ASSERT_EQ(kRecCheckScannerReady(other), REC_OK);
  ASSERT_EQ(kRecReserveScanner(0), REC_OK);
  EXPECT_EQ(kRecReserveScanner(other), RSD_BUSY_ERR);
  EXPECT_EQ(kRecCheckScannerReady(other), RSD_BUSY_ERR);
  HIMG page = nullptr;
  EXPECT_EQ(kRecLoadImg(other, kRecScannerImgFile(), &page, 0), RSD_BUSY_ERR);
  EXPECT_EQ(kRecSetScanParamsBySettings(other), RSD_BUSY_ERR);
  EXPECT_EQ(kRecScanQuit(), RSD_BUSY_ERR);  // never under a scan that may be reading
  EXPECT_EQ(kRecReleaseScanner(0), REC_OK);
  EXPECT_EQ(kRecReserveScanner(other), REC_OK);
  // Must be released before TearDown, where kRecScanQuit would otherwise be refused as busy.
  EXPECT_EQ(kRecReleaseScanner(other), REC_OK);
  kRecDeleteSettingsCollection(other);
}

TEST_F(ScanningTest, ScannerSettingsLiveInTheSettingStore) {
  HSETTING node = 0, resolution = 0;
  ASSERT_EQ(kRecSettingGetHandle(0, "Scanners.test_0", &node, nullptr), REC_OK);
  ASSERT_EQ(kRecSettingGetHandle(node, "Resolution", &resolution, nullptr), REC_OK);
  int value = 0;
  ASSERT_EQ(kRecSettingGetInt(0, resolution, &value), REC_OK);
  EXPECT_EQ(value, 50);  // set by SetUp through the scanning functions

  const int copy = kRecCreateSettingsCollection(0);  // a copy of collection 0's values
  ASSERT_GT(copy, 0);
  ASSERT_EQ(kRecSetScannerSelectedA(copy, "test:0", 0), REC_OK);
  ASSERT_EQ(kRecGetScanResolution(copy, &value), REC_OK);
  EXPECT_EQ(value, 50);
  // Changes the copy alone; collection 0 keeps 50 until the node's values are copied back, which
  // brings 120.
  ASSERT_EQ(kRecSetScanResolution(copy, 120), REC_OK);
  ASSERT_EQ(kRecGetScanResolution(0, &value), REC_OK);
  EXPECT_EQ(value, 50);
  ASSERT_EQ(kRecSettingCopyValues(node, copy, 0, 1), REC_OK);
  ASSERT_EQ(kRecGetScanResolution(0, &value), REC_OK);
  EXPECT_EQ(value, 120);
  ASSERT_EQ(kRecSetScanDefaults(0), REC_OK);
  ASSERT_EQ(kRecGetScanResolution(0, &value), REC_OK);
  EXPECT_EQ(value, 300);
  EXPECT_EQ(kRecSettingDeleteUserNodes(0, 0), REC_OK);  // the scanner's node is the engine's own
  EXPECT_EQ(kRecSettingGetHandle(0, "Scanners.test_0", &node, nullptr), REC_OK);
  kRecDeleteSettingsCollection(copy);
}

TEST_F(ScanningTest, PagesAreWrittenToOneFileOrEachToItsOwn) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "scanning_files";
  std::filesystem::create_directories(folder);
  const std::string multi = (folder / "pages.tif").string(), single = (folder / "page.tif").string();
  HIMG page = Scan();
  ASSERT_NE(page, nullptr);
  // A file left by an earlier run could otherwise add to the page count checked below.
  std::filesystem::remove(multi);
  HIMGFILE file = nullptr;
  ASSERT_EQ(kRecOpenImgFileW(tav::ToUtf16(multi).c_str(), &file, 2, 6), REC_OK);
  EXPECT_EQ(kRecSaveImgForce(0, file, 6, page, 1, 0), REC_OK);
  EXPECT_EQ(kRecSaveImgForce(0, file, 6, page, 1, 1), REC_OK);
  EXPECT_EQ(kRecCloseImgFile(file), REC_OK);
  EXPECT_EQ(kRecSaveImgForceFW(0, tav::ToUtf16(single).c_str(), 5, page, 1, 0), REC_OK);
  EXPECT_EQ(kRecSaveImgForceFW(0, tav::ToUtf16(single + ".png").c_str(), FF_PNG, page, 1, 0), REC_OK);
  EXPECT_EQ(kRecSaveImgForceFW(0, tav::ToUtf16(single + ".jb2").c_str(), FF_JBIG2_LOSSLESS, page, 1, 0), IMG_FORMAT_ERR);
  kRecFreeImg(page);

  l_int32 count = 0;
  FILE* f = fopen(multi.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  tiffGetCount(f, &count);
  fclose(f);
  EXPECT_EQ(count, 2);
  // Reads the file with another library, to show that the size and the 50 dpi really are stored in
  // it.
  Pix* read = pixRead(single.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(pixGetWidth(read), 50);
  EXPECT_EQ(pixGetXRes(read), 50);
  pixDestroy(&read);
}

TEST_F(ScanningTest, RawCapabilitiesAndParametersByNumber) {
  unsigned value = 0;
  EXPECT_EQ(kRecGetScanCapa(0, 1, &value), REC_OK);
  // 0x11 is 1 + 16, flatbed and feeder, the same mask as the paper source capability.
  EXPECT_EQ(value, 0x11u);
  EXPECT_EQ(kRecSetScanParam(0, 3, 150), REC_OK);
  EXPECT_EQ(kRecGetScanParam(0, 3, &value), REC_OK);
  EXPECT_EQ(value, 150u);
  EXPECT_EQ(kRecGetScanParam(0, 99, &value), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetScanCapa(0, -1, &value), API_PARAMETER_ERR);
}

}  // namespace
