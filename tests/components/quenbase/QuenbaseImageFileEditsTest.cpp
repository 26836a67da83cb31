// Page edits of image files opened for writing: multi-page TIFF pages inserted, replaced and
// deleted in place (read back with libtiff), one-page and PDF files, two handles of one
// file, and damaged files answered with result codes.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase;
using namespace quenbase_test;

// Collects each file and image handle a test opens through its helpers, so a test that stops at a
// failed ASSERT still gives them back.
class ImageFileEditTest : public StartedEngine {
 protected:
  // Files go first, then images, and the base class last, so the handles are released before
  // StartedEngine takes down what it set up. The results are checked, so a close that fails also
  // fails the test.
  void TearDown() override {
    for (HIMGFILE file : m_files) EXPECT_EQ(kRecCloseImgFile(file), REC_OK);
    for (HIMG img : m_images) EXPECT_EQ(kRecFreeImg(img), REC_OK);
    StartedEngine::TearDown();
  }
  // Uses EXPECT because GoogleTest's ASSERT macros cannot return from a function with a value. A
  // failed open gives null, which is not recorded. With IMGF_RDWR the file need not exist yet, and
  // the tests below rely on that.
  HIMGFILE Open(const std::string& path, int mode) {
    HIMGFILE file = nullptr;
    EXPECT_EQ(kRecOpenImgFileW(Wide(path).c_str(), &file, mode, FF_SIZE), REC_OK) << path;
    if (file) m_files.push_back(file);
    return file;
  }
  // A white engine image width pixels wide (the width tells pages apart), freed with the test.
  HIMG Image(int width, WORD depth = 1) {
    HIMG img = nullptr;
    EXPECT_EQ(kRecCreateImg(0, width, 40, 200, 200, depth, &img), REC_OK);
    m_images.push_back(img);
    return img;
  }
  // The width and compression of every page, as libtiff reads the file.
  static std::vector<std::pair<uint32_t, uint16_t>> TiffPages(const std::string& path) {
    std::vector<std::pair<uint32_t, uint16_t>> pages;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return pages;
    // Opening has already read the first directory, so the loop takes a page before moving on.
    do {
      uint32_t width = 0;
      uint16_t compression = 0;
      TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
      TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
      pages.emplace_back(width, compression);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
  }

  std::vector<HIMGFILE> m_files;
  std::vector<HIMG> m_images;
};

using Pages = std::vector<std::pair<uint32_t, uint16_t>>;

TEST_F(ImageFileEditTest, ThreePageTiffGetsAPageInsertedReplacedAndDeletedInPlace) {
  const std::string path = m_folder.File("three.tif");
  for (int i = 0; i < 3; ++i) {
    OwnedPix pix = Picture(100 + i, 40, 1, 200);
    // The first page creates the file with "w" and the others are appended. The widths 100, 101
    // and 102 identify them later.
    ASSERT_EQ(pixWriteTiff(path.c_str(), pix.get(), IFF_TIFF_G4, i ? "a" : "w"), 0);
  }
  HIMGFILE file = Open(path, IMGF_RDWR);
  // The new page takes position 1 and pushes the later ones back. The file is read below while the
  // handle is still open, so the edit must be on disk when the call returns.
  ASSERT_EQ(kRecInsertImgFilePage(0, Image(200), II_CURRENT, file, 1, FF_TIFLZW), REC_OK);
  EXPECT_EQ(TiffPages(path), (Pages{{100, COMPRESSION_CCITTFAX4}, {200, COMPRESSION_LZW},
                                    {101, COMPRESSION_CCITTFAX4}, {102, COMPRESSION_CCITTFAX4}}));
  // Positions are those after the insert: 100, 200, 101, 102. Page 3 is 102 and becomes 300;
  // deleting page 0 then leaves 200, 101, 300. The pages not named keep their compression.
  ASSERT_EQ(kRecUpdateImgFilePage(0, Image(300, 8), II_CURRENT, file, 3, FF_TIFNO), REC_OK);
  ASSERT_EQ(kRecDeleteImgFilePage(0, file, 0), REC_OK);
  EXPECT_EQ(TiffPages(path), (Pages{{200, COMPRESSION_LZW}, {101, COMPRESSION_CCITTFAX4}, {300, COMPRESSION_NONE}}));
  // Only -1 means the end; -2 is refused below. The new page gets index 3.
  ASSERT_EQ(kRecInsertImgFilePage(0, Image(400), II_CURRENT, file, -1, FF_TIFG4), REC_OK);  // appended in place
  int count = 0;
  ASSERT_EQ(kRecGetImgFilePageCount(file, &count), REC_OK);
  EXPECT_EQ(count, 4);
  IMG_INFO info{};
  int format = -1;
  ASSERT_EQ(kRecGetImgFilePageInfo(0, file, 3, &info, &format), REC_OK);
  EXPECT_EQ(info.Width, 400);
  EXPECT_EQ(format, FF_TIFG4);
  EXPECT_EQ(info.DPIX, 200);

  // Positions and pages outside the file, and a file opened for reading.
  EXPECT_EQ(kRecInsertImgFilePage(0, Image(16), II_CURRENT, file, 5, FF_TIFLZW), IMF_PAGE_ERR);
  EXPECT_EQ(kRecInsertImgFilePage(0, Image(16), II_CURRENT, file, -2, FF_TIFLZW), IMF_PAGE_ERR);
  // Four pages are numbered 0 to 3, so 4 is just past the last.
  EXPECT_EQ(kRecUpdateImgFilePage(0, Image(16), II_CURRENT, file, 4, FF_TIFLZW), IMF_PAGE_ERR);
  EXPECT_EQ(kRecDeleteImgFilePage(0, file, -1), IMF_PAGE_ERR);
  // The page exists, but these formats cannot be stored as a page of a TIFF file.
  EXPECT_EQ(kRecUpdateImgFilePage(0, Image(16), II_CURRENT, file, 0, FF_PNG), IMG_FORMAT_ERR);
  EXPECT_EQ(kRecUpdateImgFilePage(0, Image(16), II_CURRENT, file, 0, FF_MAX_GOOD), IMG_FORMAT_ERR);
  HIMGFILE reader = Open(path, IMGF_READ);
  EXPECT_EQ(kRecDeleteImgFilePage(0, reader, 0), API_PARAMETER_ERR);
  // The refused calls must have left the file as it was.
  EXPECT_EQ(TiffPages(path).size(), 4u);
}

TEST_F(ImageFileEditTest, TwoHandlesOfOneFileSeeEachOthersChanges) {
  const std::string path = m_folder.File("shared.tif");
  HIMGFILE first = Open(path, IMGF_RDWR);
  HIMGFILE second = Open(path, IMGF_RDWR);
  // The last argument decides between starting the file with 0 and appending with 1. The second
  // handle appends to a page it did not write itself, so it has to notice what the first one did.
  ASSERT_EQ(kRecSaveImgForce(0, first, FF_TIFLZW, Image(100), II_CURRENT, 0), REC_OK);
  ASSERT_EQ(kRecSaveImgForce(0, second, FF_TIFLZW, Image(120), II_CURRENT, 1), REC_OK);
  // Goes in front of both pages, giving 140, 100, 120.
  ASSERT_EQ(kRecInsertImgFilePage(0, Image(140), II_CURRENT, first, 0, FF_TIFLZW), REC_OK);
  EXPECT_EQ(TiffPages(path), (Pages{{140, COMPRESSION_LZW}, {100, COMPRESSION_LZW}, {120, COMPRESSION_LZW}}));
  int count = 0;
  ASSERT_EQ(kRecGetImgFilePageCount(second, &count), REC_OK);
  EXPECT_EQ(count, 3);
  IMG_INFO info{};
  // The format pointer may be null when only the picture's data is wanted.
  ASSERT_EQ(kRecGetImgFilePageInfo(0, second, 0, &info, nullptr), REC_OK);
  EXPECT_EQ(info.Width, 140);  // not the page the second handle read before
}

TEST_F(ImageFileEditTest, OnePageAndPdfFiles) {
  const std::string png = m_folder.File("one.png");
  HIMGFILE file = Open(png, IMGF_RDWR);
  ASSERT_EQ(kRecSaveImgForce(0, file, FF_PNG, Image(100, 8), II_CURRENT, 0), REC_OK);
  EXPECT_EQ(kRecSaveImgForce(0, file, FF_PNG, Image(100, 8), II_CURRENT, 1), IMG_FORMAT_ERR);  // one page only
  // Refused even at position 0: a PNG file has no room for a second page, whatever format the new
  // one asks for.
  EXPECT_EQ(kRecInsertImgFilePage(0, Image(120), II_CURRENT, file, 0, FF_TIFLZW), IMG_FORMAT_ERR);
  // Replacing the only page is allowed, as the count stays at one.
  ASSERT_EQ(kRecUpdateImgFilePage(0, Image(130, 8), II_CURRENT, file, 0, FF_PNG), REC_OK);
  IMG_INFO info{};
  ASSERT_EQ(kRecGetImgFilePageInfo(0, file, 0, &info, nullptr), REC_OK);
  EXPECT_EQ(info.Width, 130);

  const std::string pdf = m_folder.File("pages.pdf");
  HIMGFILE document = Open(pdf, IMGF_RDWR);
  ASSERT_EQ(kRecSaveImgForce(0, document, FF_PDF_GOOD, Image(200, 8), II_CURRENT, 0), REC_OK);
  ASSERT_EQ(kRecSaveImgForce(0, document, FF_PDF_GOOD, Image(300, 8), II_CURRENT, 1), REC_OK);
  int count = 0;
  ASSERT_EQ(kRecGetImgFilePageCount(document, &count), REC_OK);
  EXPECT_EQ(count, 2);
  // A PDF can grow and shrink, unlike the PNG above. Only the page count is checked here.
  ASSERT_EQ(kRecDeleteImgFilePage(0, document, 0), REC_OK);
  ASSERT_EQ(kRecGetImgFilePageCount(document, &count), REC_OK);
  EXPECT_EQ(count, 1);
}

TEST_F(ImageFileEditTest, PackKeepsPagesAndFormats) {
  const std::string path = m_folder.File("pack.tif");
  OwnedPix g4 = Picture(100, 40, 1, 200), gray = Picture(110, 40, 8, 200);
  ASSERT_EQ(pixWriteTiff(path.c_str(), g4.get(), IFF_TIFF_G4, "w"), 0);
  ASSERT_EQ(pixWriteTiff(path.c_str(), gray.get(), IFF_TIFF_LZW, "a"), 0);
  // Works on a path, not on an open handle. Both pages must keep their order, width and own
  // compression.
  ASSERT_EQ(kRecPackImgFileW(0, Wide(path).c_str()), REC_OK);
  EXPECT_EQ(TiffPages(path), (Pages{{100, COMPRESSION_CCITTFAX4}, {110, COMPRESSION_LZW}}));
  EXPECT_EQ(kRecPackImgFileW(0, Wide(m_folder.File("none.tif")).c_str()), IMF_OPEN_ERR);
}

TEST_F(ImageFileEditTest, DamagedFilesGiveErrorsForReadingAndWriting) {
  struct Case {
    const char* name;
  } cases[] = {{"truncated.tif"}, {"bad-offset.tif"}, {"huge-width.tif"}, {"not-an-image.tif"},
               {"truncated.png"}, {"corrupt-data.png"}, {"empty.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(TAV_TEST_DATA) + "/damaged/" + c.name;
    // Opening for writing must find the damage just as opening for reading does.
    for (int mode : {IMGF_READ, IMGF_RDWR}) {
      HIMGFILE file = nullptr;
      RECERR rc = kRecOpenImgFileW(Wide(path).c_str(), &file, mode, FF_SIZE);
      if (rc == REC_OK) {
        // A file whose header reads may still fail on its pixels.
        HIMG img = nullptr;
        // Overwrites the result of the open, so the check at the end accepts a failure at either
        // step but not a success at both.
        rc = kRecLoadImg(0, file, &img, 0);
        if (img) kRecFreeImg(img);
        // A failed load must leave the handle in a state that can still be closed.
        EXPECT_EQ(kRecCloseImgFile(file), REC_OK);
      }
      EXPECT_LT(rc, 0) << "mode " << mode;
    }
  }
}

}  // namespace
