// The image edits and analyses of image-file work: areas cleared and inverted (clipped to
// the picture), depth and size transforms, black-and-white conversion, blank-page and skew
// detection, and palettes.
#include <gtest/gtest.h>

#include <cmath>

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase_test;
using namespace quenbase;

// Images go in through Load and come out through Current or Black, so each edit is checked on
// decoded pixels. Keep records a handle in m_images, and TearDown frees the recorded images before
// the base class is torn down.
class ImageFileProcessingTest : public StartedEngine {
 protected:
  void TearDown() override {
    for (HIMG img : m_images) kRecFreeImg(img);
    StartedEngine::TearDown();
  }
  HIMG Keep(HIMG img) {
    m_images.push_back(img);
    return img;
  }
  // Hands the picture to the engine as an in-memory PNG, which is lossless, so the pixel counts in
  // the tests stay exact. The caller keeps its own pix; the PNG buffer belongs to Leptonica and
  // goes back through lept_free.
  HIMG Load(PIX* pix) {
    l_uint8* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(pixWriteMemPng(&data, &size, pix, 0.0f), 0);
    HIMG img = nullptr;
    EXPECT_EQ(kRecDecodeImgM(0, data, size, &img), REC_OK);
    lept_free(data);
    return Keep(img);
  }
  // The block comes from the engine and is returned with kRecFree. That can happen before the pix
  // is used, because pixReadMem has decoded the pixels into storage of its own.
  static OwnedPix Current(HIMG img) {
    void* block = nullptr;
    size_t size = 0;
    EXPECT_EQ(kRecEncodeImgM(0, img, II_CURRENT, &block, &size), REC_OK);
    OwnedPix pix(pixReadMem(static_cast<const l_uint8*>(block), size));
    kRecFree(block);
    return pix;
  }
  // pixCountPixels counts set bits, which are black at 1 bit per pixel. It refuses other depths
  // and the count then stays 0, so this suits black-and-white images only.
  static l_int32 Black(HIMG img) {
    OwnedPix pix = Current(img);
    l_int32 count = 0;
    pixCountPixels(pix.get(), &count, nullptr);
    return count;
  }
  std::vector<HIMG> m_images;
};

TEST_F(ImageFileProcessingTest, AreasAreClippedToThePicture) {
  OwnedPix black(pixCreate(100, 80, 1));
  pixSetAll(black.get());
  HIMG img = Load(black.get());
  const RECT partly{90, 70, 200, 200};  // 10 x 10 inside
  // Clipped to 100 x 80, the area runs from (90, 70) to the far corner: 100 of the 8000 black
  // pixels turn white.
  ASSERT_EQ(kRecClearImgArea(0, img, &partly), REC_OK);
  EXPECT_EQ(Black(img), 100 * 80 - 100);
  // An area with nothing inside the picture is an error, not an edit that changes nothing.
  const RECT outside{150, 150, 160, 160};
  ASSERT_EQ(kRecClearImgArea(0, img, &outside), API_PARAMETER_ERR);
  // The width of this rectangle does not fit in an int, so the edges have to be clipped before
  // they are subtracted. The bottom edge is exclusive: 10 means rows 0 to 9.
  const RECT huge{-0x7fffffff, -0x7fffffff, 0x7fffffff, 10};
  ASSERT_EQ(kRecInvertImgArea(0, img, &huge), REC_OK);  // the top 10 rows
  // The top 1000 pixels were black and become white, while the corner cleared earlier lies in rows
  // 70 to 79 and stays as it was: 7900 - 1000 = 6900.
  EXPECT_EQ(Black(img), 100 * 70 - 100);
  // With a valid image, a null area stands for the whole picture.
  ASSERT_EQ(kRecClearImgArea(0, img, nullptr), REC_OK);
  EXPECT_EQ(Black(img), 0);
  EXPECT_EQ(kRecClearImgArea(0, nullptr, nullptr), API_PARAMETER_ERR);
}

TEST_F(ImageFileProcessingTest, TransformsMakeNewImagesAndLeaveTheSource) {
  OwnedPix page = Picture(120, 60, 32, 200);
  HIMG img = Load(page.get());
  struct Case {
    WORD bpp;
    const SIZE* size;
    int width, height, depth;
  };
  const SIZE half{60, 30};
  // A null size keeps 120 x 60 and a depth of 0 keeps the source's depth. The 32-bit pix is held
  // by the engine as 24 bits, hence 24 in the last case.
  for (const Case& c : {Case{1, nullptr, 120, 60, 1}, Case{8, &half, 60, 30, 8}, Case{0, nullptr, 120, 60, 24}}) {
    SCOPED_TRACE(c.bpp);
    HIMG made = nullptr;
    ASSERT_EQ(kRecTransformImg(0, img, II_CURRENT, nullptr, c.size, c.bpp, &made), REC_OK);
    Keep(made);
    IMG_INFO info{};
    ASSERT_EQ(kRecGetImgInfo(0, made, II_CURRENT, &info), REC_OK);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.BitsPerPixel, c.depth);
  }
  // Both refused calls must leave this null: a size with a zero side, and a depth of 16.
  HIMG made = nullptr;
  const SIZE zero{0, 10};
  EXPECT_EQ(kRecTransformImg(0, img, II_CURRENT, nullptr, &zero, 8, &made), API_PARAMETER_ERR);
  EXPECT_EQ(kRecTransformImg(0, img, II_CURRENT, nullptr, nullptr, 16, &made), API_PARAMETER_ERR);
  EXPECT_EQ(made, nullptr);

  // Black and white: the black bar stays black, the white below it white.
  ASSERT_EQ(kRecConvertImg2BW(0, img, CNV_SET, 50, 127, 0, &made), REC_OK);
  Keep(made);
  // The bar takes the top quarter of the picture's area: 60 / 4 = 15 rows of 120 pixels, 1800 in
  // all.
  EXPECT_EQ(Black(made), 120 * 15);
  EXPECT_EQ(kRecConvertImg2BW(0, img, CNV_SET, 101, 127, 0, &made), API_PARAMETER_ERR);
}

TEST_F(ImageFileProcessingTest, BlankPagesAndSkew) {
  OwnedPix white(pixCreate(200, 200, 1));
  // Starts at -1, which is neither answer, so a call that leaves it unwritten cannot pass.
  int blank = -1;
  ASSERT_EQ(kRecDetectBlankPage(0, Load(white.get()), &blank), REC_OK);
  EXPECT_EQ(blank, 1);
  OwnedPix text = TextPage({"THE QUICK BROWN FOX", "JUMPS OVER THE LAZY DOG", "PACK MY BOX WITH FIVE"});
  ASSERT_EQ(kRecDetectBlankPage(0, Load(text.get()), &blank), REC_OK);
  EXPECT_EQ(blank, 0);

  // Drawn 3 degrees skewed, found within 0.3 degrees, and straightened by that slope.
  OwnedPix skewed(pixRotate(text.get(), 3.0f * static_cast<float>(M_PI) / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE,
                            0, 0));
  HIMG img = Load(skewed.get());
  int slope = 0, rotation = 0;
  ASSERT_EQ(kRecDetectImgSkew(0, img, &slope, &rotation), REC_OK);
  // The slope is in thousandths, rise over run: 3 degrees has a tangent of 0.0524, so about 52 is
  // expected, and atan(0.052) gives 2.98 degrees. The sign is dropped here, but the deskew below
  // gets the slope with its sign.
  EXPECT_NEAR(std::atan(std::abs(slope) / 1000.0) * 180.0 / M_PI, 3.0, 0.3);
  EXPECT_EQ(rotation, ROT_NO);
  ASSERT_EQ(kRecDeskewImg(0, img, slope), REC_OK);
  ASSERT_EQ(kRecDetectImgSkew(0, img, &slope, &rotation), REC_OK);
  // After straightening, a slope of 5 (0.29 degrees) still passes and 6 (0.34 degrees) does not.
  EXPECT_LE(std::atan(std::abs(slope) / 1000.0) * 180.0 / M_PI, 0.3);
}

TEST_F(ImageFileProcessingTest, PalettesOfEightBitPictures) {
  OwnedPix gray = Picture(40, 40, 8, 100);
  HIMG img = Load(gray.get());
  int paletted = -1;
  ASSERT_EQ(kRecIsImgPalette(0, img, II_CURRENT, &paletted), REC_OK);
  EXPECT_EQ(paletted, 0);
  // 256 entries of three bytes each. Reading a palette from a picture that has none is refused.
  BYTE palette[768] = {};
  EXPECT_EQ(kRecGetImgPalette(0, img, II_CURRENT, palette), API_PARAMETER_ERR);
  // Writes only the first byte of each triple, so entry 0 is 255, 0, 0 and entry 255 is all zero.
  // A falling ramp shows up swapped entries or channels when it is read back.
  for (int i = 0; i < 256; ++i) palette[3 * i] = static_cast<BYTE>(255 - i);  // red ramp
  ASSERT_EQ(kRecSetImgPalette(img, palette), REC_OK);
  ASSERT_EQ(kRecIsImgPalette(0, img, II_CURRENT, &paletted), REC_OK);
  EXPECT_EQ(paletted, 1);
  BYTE read[768] = {};
  ASSERT_EQ(kRecGetImgPalette(0, img, II_CURRENT, read), REC_OK);
  EXPECT_EQ(std::vector<BYTE>(read, read + 768), std::vector<BYTE>(palette, palette + 768));
  OwnedPix bw(pixCreate(20, 20, 1));
  // A 1-bit picture cannot take a palette, and the answer names the depth as the reason instead of
  // a bad parameter.
  EXPECT_EQ(kRecSetImgPalette(Load(bw.get()), palette), IMG_BITSPERPIXEL_ERR);
}

}  // namespace
