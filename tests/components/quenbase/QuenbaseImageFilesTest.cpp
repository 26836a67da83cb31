// Image files: multi-page TIFF, single-picture formats, PDF pages rendered at the session's
// resolution and with its password, and bad files answered with result codes.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase;
using namespace quenbase_test;

// Holds at most one open file. Open replaces it and TearDown closes the last one, so a test that
// closes m_file itself has to set it to null afterwards.
class ImageFileTest : public StartedEngine {
 protected:
  // Opens a file for reading; the handle is closed with the test.
  RECERR Open(const std::string& path, int mode = IMGF_READ, int format = FF_SIZE) {
    // The previous handle is closed first, since the assignment below would otherwise lose it.
    if (m_file) kRecCloseImgFile(m_file);
    // Reset so that a failed open leaves null behind, which the tests check and TearDown relies on
    // to skip the close.
    m_file = nullptr;
    return kRecOpenImgFileW(Wide(path).c_str(), &m_file, mode, format);
  }
  void TearDown() override {
    if (m_file) {
      // The close is checked too, so a handle that went bad during the test shows up here.
      EXPECT_EQ(kRecCloseImgFile(m_file), REC_OK);
    }
    StartedEngine::TearDown();
  }

  HIMGFILE m_file = nullptr;
};

TEST_F(ImageFileTest, MultiPageTiffPagesKeepTheirSizeDepthResolutionAndCompression) {
  // The compression is what Leptonica writes and the format is what the engine must report. The
  // two are not one to one: the ZIP page is expected back as FF_TIFLZW.
  struct Page {
    int width, height, depth, dpi, compression, format;
  } pages[] = {{200, 100, 1, 200, IFF_TIFF_G4, FF_TIFG4},
               {120, 60, 8, 150, IFF_TIFF_LZW, FF_TIFLZW},
               {90, 40, 32, 72, IFF_TIFF_ZIP, FF_TIFLZW},
               {64, 64, 1, 300, IFF_TIFF_PACKBITS, FF_TIFPB}};
  std::string path = m_folder.File("pages.tif");
  for (const Page& p : pages) {
    OwnedPix pix = Picture(p.width, p.height, p.depth, p.dpi);
    // The first page creates the file and the later ones append to it. The test for the first page
    // compares addresses, so the loop has to run by reference; a copied Page would never equal the
    // array's start.
    ASSERT_EQ(pixWriteTiff(path.c_str(), pix.get(), p.compression, &p == pages ? "w" : "a"), 0);
  }
  ASSERT_EQ(Open(path), REC_OK);
  int count = 0;
  ASSERT_EQ(kRecGetImgFilePageCount(m_file, &count), REC_OK);
  ASSERT_EQ(count, 4);
  for (int i = 0; i < count; ++i) {
    const Page& p = pages[i];
    SCOPED_TRACE(i);
    IMG_INFO info{};
    int format = -1;
    ASSERT_EQ(kRecGetImgFilePageInfo(0, m_file, i, &info, &format), REC_OK);
    EXPECT_EQ(format, p.format);
    EXPECT_EQ(info.Width, p.width);
    EXPECT_EQ(info.Height, p.height);
    EXPECT_EQ(info.DPIX, p.dpi);
    EXPECT_EQ(info.DPIY, p.dpi);
    // A 32-bit pix carries three colour channels of 8 bits, so it is described as 24 bits.
    EXPECT_EQ(info.BitsPerPixel, p.depth == 32 ? 24 : p.depth);
    HIMG img = nullptr;
    // The description is made without loading the page, so the loaded image is compared with it:
    // depth and row length must agree.
    ASSERT_EQ(kRecLoadImg(0, m_file, &img, i), REC_OK);
    IMG_INFO loaded{};
    ASSERT_EQ(kRecGetImgInfo(0, img, II_CURRENT, &loaded), REC_OK);
    EXPECT_EQ(loaded.Width, p.width);
    EXPECT_EQ(loaded.BitsPerPixel, info.BitsPerPixel);
    EXPECT_EQ(loaded.BytesPerLine, info.BytesPerLine);
    EXPECT_EQ(kRecFreeImg(img), REC_OK);
  }
  IMG_INFO info{};
  HIMG img = nullptr;
  // Pages count from 0, so with four pages 4 is the first index past the end.
  EXPECT_EQ(kRecGetImgFilePageInfo(0, m_file, 4, &info, nullptr), IMF_PAGE_ERR);
  // The page is checked even when the caller asks for neither the description nor the format.
  EXPECT_EQ(kRecGetImgFilePageInfo(0, m_file, -1, nullptr, nullptr), IMF_PAGE_ERR);
  EXPECT_EQ(kRecLoadImg(0, m_file, &img, 4), IMF_PAGE_ERR);
  EXPECT_EQ(img, nullptr);
  EXPECT_EQ(kRecGetImgFilePageInfo(7, m_file, 0, &info, nullptr), API_PARAMETER_ERR);  // no such collection
}

TEST_F(ImageFileTest, SinglePictureFormatsAndAMissingResolution) {
  // A dpi of 0 writes a file that carries no resolution, and the engine must then report
  // kDefaultDpi.
  struct Case {
    const char* name;
    int iff, depth, dpi, format, expectedDpi;
  } cases[] = {{"plain.png", IFF_PNG, 8, 0, FF_PNG, kDefaultDpi},
               {"colour.png", IFF_PNG, 32, 96, FF_PNG, 96},
               {"photo.jpg", IFF_JFIF_JPEG, 32, 200, FF_JPG_SUPERB, 200},
               {"picture.bmp", IFF_BMP, 8, 0, FF_BMP_NO, kDefaultDpi},
               {"bits.pnm", IFF_PNM, 1, 0, FF_PNM, kDefaultDpi}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = m_folder.File(c.name);
    OwnedPix pix = Picture(40, 30, c.depth, c.dpi);
    ASSERT_EQ(pixWrite(path.c_str(), pix.get(), c.iff), 0);
    // Opening the next picture also closes the one from the round before.
    ASSERT_EQ(Open(path), REC_OK);
    int count = 0, format = -1;
    IMG_INFO info{};
    ASSERT_EQ(kRecGetImgFilePageCount(m_file, &count), REC_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(kRecGetImgFilePageInfo(0, m_file, 0, &info, &format), REC_OK);
    EXPECT_EQ(format, c.format);
    // PNG stores pixels per metre, so 96 dpi is written as 3780 and comes back as 96.01; the
    // engine has to give the whole number.
    EXPECT_EQ(info.DPIX, c.expectedDpi);
    EXPECT_EQ(info.DPIY, c.expectedDpi);
    EXPECT_EQ(info.Width, 40);
  }
}

TEST_F(ImageFileTest, BadFilesAndArgumentsGiveResultCodes) {
  std::string text = m_folder.File("notes.txt"), cut = m_folder.File("cut.png"), tiny = m_folder.File("tiny.png");
  std::string cutTiff = m_folder.File("cut.tif"), empty = m_folder.File("empty.tif");
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // file is opened.
  std::ofstream(text) << "not a picture at all, only words";
  std::ofstream(empty).close();
  OwnedPix big = Picture(300, 200, 32, 100);
  std::vector<char> bytes;
  // Only the first third of each encoded picture is written. That leaves the signature at the
  // start intact, so the PNG is still recognised on opening and fails only when its content is
  // read.
  for (auto [path, iff] : {std::pair{cut, IFF_PNG}, std::pair{cutTiff, IFF_TIFF_LZW}}) {
    l_uint8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(pixWriteMem(&data, &size, big.get(), iff), 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(data), static_cast<std::streamsize>(size / 3));
    lept_free(data);
  }
  // 8 x 8 is a complete PNG, so it can be opened and described, but it is too small to load.
  OwnedPix small = Picture(8, 8, 8, 72);
  ASSERT_EQ(pixWrite(tiny.c_str(), small.get(), IFF_PNG), 0);

  struct Case {
    std::string path;
    RECERR open, info, load;  // info and load only tried when the open succeeds
  } cases[] = {{m_folder.File("missing.tif"), IMF_OPEN_ERR, REC_OK, REC_OK},
               {m_folder.File(""), IMF_OPEN_ERR, REC_OK, REC_OK},  // the folder
               {text, IMG_FORMAT_ERR, REC_OK, REC_OK},
               {empty, IMG_FORMAT_ERR, REC_OK, REC_OK},
               {cut, REC_OK, IMF_READ_ERR, IMF_READ_ERR},
               {tiny, REC_OK, REC_OK, IMG_SIZE_ERR}};  // described, but not loaded
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Open clears m_file before each attempt, so the null check below speaks of this file and not
    // of the one before.
    ASSERT_EQ(Open(c.path), c.open);
    if (c.open != REC_OK) {
      EXPECT_EQ(m_file, nullptr);
      continue;
    }
    HIMG img = nullptr;
    IMG_INFO info{};
    EXPECT_EQ(kRecGetImgFilePageInfo(0, m_file, 0, &info, nullptr), c.info);
    EXPECT_EQ(kRecLoadImg(0, m_file, &img, 0), c.load);
    // A failed load must not hand out an image, for nobody would free it.
    EXPECT_EQ(img, nullptr);
  }
  // A TIFF cut short fails on opening or on reading its page, never more.
  RECERR rc = Open(cutTiff);
  // Which call notices the cut depends on whether the part of the TIFF that describes its page
  // survived. Both paths must end in the same code.
  if (rc == REC_OK) {
    HIMG img = nullptr;
    EXPECT_EQ(kRecLoadImg(0, m_file, &img, 0), IMF_READ_ERR);
  } else {
    EXPECT_EQ(rc, IMF_READ_ERR);
  }

  // A handle of its own, so m_file is not disturbed. It stays null through all five refused opens.
  HIMGFILE file = nullptr;
  // The cut PNG opens with FF_SIZE in the table above, so the refusals here come from the format,
  // the mode or the null pointers and not from the file.
  EXPECT_EQ(kRecOpenImgFileW(Wide(cut).c_str(), &file, IMGF_READ, FF_MAX_GOOD), IMG_FORMAT_ERR);
  EXPECT_EQ(kRecOpenImgFileW(Wide(cut).c_str(), &file, IMGF_READ, FF_JBIG2_LOSSY), IMG_FORMAT_ERR);
  EXPECT_EQ(kRecOpenImgFileW(Wide(cut).c_str(), &file, 1, FF_SIZE), API_PARAMETER_ERR);
  EXPECT_EQ(kRecOpenImgFileW(nullptr, &file, IMGF_READ, FF_SIZE), API_PARAMETER_ERR);
  EXPECT_EQ(kRecOpenImgFileW(Wide(cut).c_str(), nullptr, IMGF_READ, FF_SIZE), API_PARAMETER_ERR);
  EXPECT_EQ(file, nullptr);

  // A closed handle is refused, not followed.
  ASSERT_EQ(kRecOpenImgFileW(Wide(tiny).c_str(), &file, IMGF_READ, FF_SIZE), REC_OK);
  // The handle is passed by value, so the variable keeps its old value and can be tried again
  // below.
  ASSERT_EQ(kRecCloseImgFile(file), REC_OK);
  int count = 0;
  EXPECT_EQ(kRecGetImgFilePageCount(file, &count), API_PARAMETER_ERR);
  // A second close is answered with a code as well.
  EXPECT_EQ(kRecCloseImgFile(file), API_PARAMETER_ERR);
}

TEST_F(ImageFileTest, AFileOpenedForWritingThatDoesNotExistHasNoPages) {
  std::string path = m_folder.File("new.tif");
  // Unlike reading, opening for writing accepts a path where no file exists yet.
  ASSERT_EQ(Open(path, IMGF_RDWR, FF_TIFLZW), REC_OK);
  int count = -1;
  ASSERT_EQ(kRecGetImgFilePageCount(m_file, &count), REC_OK);
  EXPECT_EQ(count, 0);
  // With no pages, even index 0 is out of range.
  EXPECT_EQ(kRecGetImgFilePageInfo(0, m_file, 0, nullptr, nullptr), IMF_PAGE_ERR);
  EXPECT_FALSE(std::filesystem::exists(path));  // nothing written by opening
  // Open closes the write handle before it tries to read, so this also shows that closing an
  // untouched new file writes nothing.
  EXPECT_EQ(Open(path), IMF_OPEN_ERR);
}

TEST_F(ImageFileTest, PdfPagesAreRenderedAtTheSessionResolution) {
  // Pages of 2 x 1, 1 x 1 and 20 x 2 inches.
  std::string path = m_folder.File("pages.pdf");
  PIXA* pixa = pixaCreate(3);
  // L_INSERT makes the pixa the owner of the pix, hence the release. The pixels and dpi give the
  // page size: 200 / 100 by 100 / 100 is 2 x 1 inches.
  pixaAddPix(pixa, Picture(200, 100, 8, 100).release(), L_INSERT);
  pixaAddPix(pixa, Picture(100, 100, 8, 100).release(), L_INSERT);
  // Ten dpi keeps the source small: 200 x 20 pixels make a page of 20 x 2 inches.
  pixaAddPix(pixa, Picture(200, 20, 8, 10).release(), L_INSERT);
  // A resolution of 0 lets each picture's own dpi set the size of its page.
  ASSERT_EQ(pixaConvertToPdf(pixa, 0, 1.0f, L_FLATE_ENCODE, 0, "pages", path.c_str()), 0);
  pixaDestroy(&pixa);

  ASSERT_EQ(Open(path), REC_OK);
  int count = 0, format = -1;
  ASSERT_EQ(kRecGetImgFilePageCount(m_file, &count), REC_OK);
  EXPECT_EQ(count, 3);
  int dpi = 0;
  ASSERT_EQ(kRecGetPdfResolution(0, &dpi), REC_OK);
  EXPECT_EQ(dpi, kDefaultDpi);
  HIMG img = nullptr;
  ASSERT_EQ(kRecLoadImg(0, m_file, &img, 0), REC_OK);
  IMG_INFO info{};
  ASSERT_EQ(kRecGetImgInfo(0, img, II_CURRENT, &info), REC_OK);
  // 2 inches at 300 dpi; the height is 1 inch, 300 pixels.
  EXPECT_EQ(info.Width, 600);
  EXPECT_EQ(info.Height, 300);
  EXPECT_EQ(info.DPIX, 300);
  EXPECT_EQ(kRecFreeImg(img), REC_OK);

  // The file stays open, so the new resolution has to reach pages of a file opened before the
  // change.
  ASSERT_EQ(kRecSetPdfResolution(0, 150), REC_OK);
  ASSERT_EQ(kRecGetImgFilePageInfo(0, m_file, 1, &info, &format), REC_OK);
  EXPECT_EQ(format, FF_PDF_GOOD);
  // The second page is 1 inch wide, so 150 dpi gives 150 pixels.
  EXPECT_EQ(info.Width, 150);
  EXPECT_EQ(info.DPIY, 150);
  EXPECT_EQ(kRecSetPdfResolution(0, 17), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSetPdfResolution(0, 2401), API_PARAMETER_ERR);
  // A page larger than 32000 pixels at the resolution is refused before it is rendered.
  ASSERT_EQ(kRecSetPdfResolution(0, 2400), REC_OK);
  EXPECT_EQ(kRecGetImgFilePageInfo(0, m_file, 2, &info, nullptr), IMG_SIZE_ERR);
  EXPECT_EQ(kRecLoadImg(0, m_file, &img, 2), IMG_SIZE_ERR);
  ASSERT_EQ(kRecSetPdfResolution(0, 300), REC_OK);
  // The same page passes once the resolution is lower: 20 x 300 = 6000 pixels. The refusal did not
  // spoil the open file.
  ASSERT_EQ(kRecGetImgFilePageInfo(0, m_file, 2, &info, nullptr), REC_OK);
  EXPECT_EQ(info.Width, 6000);
}

TEST_F(ImageFileTest, PdfPagesAreRenderedAsBlackAndWhiteGreyOrColourPictures) {
  std::string path = m_folder.File("shades.pdf");
  // A blank page, one of mid grey, one of red.
  OwnedPix blank(pixCreate(300, 300, 1)), grey(pixCreate(300, 300, 8)), colour(pixCreate(300, 300, 32));
  pixSetAllArbitrary(grey.get(), 128);
  // Leptonica keeps red in the highest byte of a 32-bit pixel, followed by green and blue.
  pixSetAllArbitrary(colour.get(), 0xff000000);  // red
  PIXA* pixa = pixaCreate(3);
  pixaAddPix(pixa, blank.release(), L_INSERT);
  pixaAddPix(pixa, grey.release(), L_INSERT);
  pixaAddPix(pixa, colour.release(), L_INSERT);
  // These pictures have no resolution of their own, so 300 is given here: 300 pixels make a page
  // of 1 inch, which is 300 pixels wide again when rendered.
  ASSERT_EQ(pixaConvertToPdf(pixa, 300, 1.0f, L_FLATE_ENCODE, 0, "shades", path.c_str()), 0);
  pixaDestroy(&pixa);
  ASSERT_EQ(Open(path), REC_OK);
  // The expected depths in page order: 1 for blank, 8 for grey, 24 for red.
  const int depths[] = {1, 8, 24};
  for (int page = 0; page < 3; ++page) {
    IMG_INFO info{};
    ASSERT_EQ(kRecGetImgFilePageInfo(0, m_file, page, &info, nullptr), REC_OK);
    EXPECT_EQ(info.BitsPerPixel, depths[page]) << page;
    EXPECT_EQ(info.Width, 300);
  }
}

TEST_F(ImageFileTest, PdfPagesRenderedAheadComeInPageOrderWhateverOrderTheyAreAskedIn) {
  // Ten pages of 1 x 1 inch up to 5.5 x 1 inch, one page half an inch wider than the one before.
  std::string path = m_folder.File("pages.pdf");
  constexpr int kPages = 10;
  PIXA* pixa = pixaCreate(kPages);
  // At 72 dpi, 36 pixels are half an inch: page 0 is 72 pixels wide, page 9 is 396, or 5.5 inches.
  for (int i = 0; i < kPages; ++i) pixaAddPix(pixa, Picture(72 + 36 * i, 72, 8, 72).release(), L_INSERT);
  ASSERT_EQ(pixaConvertToPdf(pixa, 0, 1.0f, L_FLATE_ENCODE, 0, "pages", path.c_str()), 0);
  pixaDestroy(&pixa);
  HSETTING threads = 0;
  ASSERT_EQ(kRecSettingGetHandle(0, "Kernel.RPPEx.RecThreadCount", &threads, nullptr), REC_OK);
  // The same requests run with one thread and with three, and must give the same pages.
  for (int count : {1, 3}) {
    SCOPED_TRACE(count);
    ASSERT_EQ(kRecSettingSetInt(0, threads, count), REC_OK);
    ASSERT_EQ(kRecSetPdfResolution(0, 300), REC_OK);
    ASSERT_EQ(Open(path), REC_OK);
    // No two pages have the same width, so the width of the loaded image tells which page was
    // delivered and at which resolution.
    auto widthOf = [&](int page) {
      HIMG img = nullptr;
      IMG_INFO info{};
      EXPECT_EQ(kRecLoadImg(0, m_file, &img, page), REC_OK);
      EXPECT_EQ(kRecGetImgInfo(0, img, II_CURRENT, &info), REC_OK);
      kRecFreeImg(img);
      return info.Width;
    };
    // Page 5 is 3.5 inches wide, 1050 pixels at 300 dpi.
    for (int page = 0; page < 6; ++page) EXPECT_EQ(widthOf(page), 300 + 150 * page) << page;
    EXPECT_EQ(widthOf(2), 600);  // back to a page read before
    EXPECT_EQ(widthOf(3), 750);
    ASSERT_EQ(kRecSetPdfResolution(0, 150), REC_OK);  // pages rendered ahead at 300 dpi are not used
    // Page 4 is 3 inches wide: 450 pixels at 150 dpi, where a picture kept from the old resolution
    // would have 900.
    EXPECT_EQ(widthOf(4), 450);
    EXPECT_EQ(widthOf(5), 525);
    // Skips pages 6 to 8, so the page asked for is not the next in order.
    EXPECT_EQ(widthOf(9), 825);
    IMG_INFO info{};
    EXPECT_EQ(kRecGetImgFilePageInfo(0, m_file, kPages, &info, nullptr), IMF_PAGE_ERR);
    EXPECT_EQ(kRecCloseImgFile(m_file), REC_OK);  // while pages are being rendered ahead
    // Without this, the next Open or TearDown would close the handle again, and TearDown expects
    // REC_OK.
    m_file = nullptr;
  }
  ASSERT_EQ(kRecSettingSetInt(0, threads, 0), REC_OK);
  ASSERT_EQ(kRecSetPdfResolution(0, 300), REC_OK);
}

TEST_F(ImageFileTest, ALockedPdfOpensOnlyWithItsPassword) {
  std::string path = std::string(TAV_TEST_DATA) + "/quenbase/locked.pdf";
  // Needs a session in which no fitting password is set yet.
  EXPECT_EQ(Open(path), IMF_PASSWORD_ERR);
  ASSERT_EQ(kRecSetPdfPasswordW(0, u"wrong"), REC_OK);
  EXPECT_EQ(Open(path), IMF_PASSWORD_ERR);
  // The password belongs to the session and is used at opening, so it must be set before Open; the
  // path is the same in all three attempts.
  ASSERT_EQ(kRecSetPdfPasswordW(0, u"secret"), REC_OK);
  ASSERT_EQ(Open(path), REC_OK);
  HIMG img = nullptr;
  ASSERT_EQ(kRecLoadImg(0, m_file, &img, 0), REC_OK);  // an empty page of 144 x 72 points
  IMG_INFO info{};
  ASSERT_EQ(kRecGetImgInfo(0, img, II_CURRENT, &info), REC_OK);
  // 144 points are 2 inches, at 300 dpi 600 pixels.
  EXPECT_EQ(info.Width, 600);
  EXPECT_EQ(info.Height, 300);
  EXPECT_EQ(kRecFreeImg(img), REC_OK);
  EXPECT_EQ(kRecSetPdfPasswordW(3, u"secret"), API_PARAMETER_ERR);
}

// Uses plain TEST without the fixture, so nothing here starts the engine. The path need not exist,
// because the engine's state is checked before the file.
TEST(QuenbaseImageFileStoppedTest, OpeningNeedsAStartedEngine) {
  HIMGFILE file = nullptr;
  EXPECT_EQ(kRecOpenImgFileW(u"/tmp/x.tif", &file, IMGF_READ, FF_SIZE), API_INIT_ERR);
  // 300 is accepted once the engine runs, so the code can only be about the engine.
  EXPECT_EQ(kRecSetPdfResolution(0, 300), API_INIT_ERR);
}

}  // namespace
