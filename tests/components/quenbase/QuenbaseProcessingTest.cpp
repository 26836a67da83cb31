// Rotation, deskewing and despeckling of an engine image's current variant.
#include <gtest/gtest.h>

#include <cmath>

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase_test;
using namespace quenbase;

using ProcessingTest = EngineImages;

// A quarter turn swaps the sides, 60 x 20 to 20 x 60, and a second one swaps them back even when
// it also mirrors. The original variant keeps its width of 60 throughout.
TEST_F(ProcessingTest, RotationsTurnAndMirrorTheCurrentVariantOnly) {
  HIMG img = Load(Picture(60, 20, 1, 300).get());
  ASSERT_EQ(kRecRotateImg(0, img, ROT_RIGHT), REC_OK);
  EXPECT_EQ(Info(img).Width, 20);
  EXPECT_EQ(Info(img).Height, 60);
  IMG_INFO original{};
  ASSERT_EQ(kRecGetImgInfo(0, img, II_ORIGINAL, &original), REC_OK);
  EXPECT_EQ(original.Width, 60);
  ASSERT_EQ(kRecRotateImg(0, img, ROT_LEFT_FLIPPED), REC_OK);
  EXPECT_EQ(Info(img).Width, 60);
  // Both are accepted and leave the width as it is.
  for (int rotation : {ROT_AUTO, ROT_NO}) EXPECT_EQ(kRecRotateImg(0, img, rotation), REC_OK);
  EXPECT_EQ(Info(img).Width, 60);
  for (int bad : {-1, 5, 128, 133}) EXPECT_EQ(kRecRotateImg(0, img, bad), API_PARAMETER_ERR) << bad;
  EXPECT_EQ(kRecRotateImg(0, nullptr, ROT_RIGHT), API_PARAMETER_ERR);
}

TEST_F(ProcessingTest, DespecklingRemovesSpecksAndKeepsShapes) {
  OwnedPix pix(pixCreate(80, 40, 1));
  pixSetPixel(pix.get(), 5, 5, 1);  // a speck
  // The block covers columns 30 to 49 and rows 10 to 29, so the point (40, 20) checked below lies
  // well inside it.
  BOX* block = boxCreate(30, 10, 20, 20);
  pixSetInRect(pix.get(), block);
  boxDestroy(&block);
  pixSetResolution(pix.get(), 300, 300);
  HIMG img = Load(pix.get());
  ASSERT_EQ(kRecDespeckleImg(0, img), REC_OK);
  OwnedPix cleaned = Current(img);
  // Both start as the opposite of what is expected, so a pixel that was not read fails the test.
  l_uint32 speck = 1, inside = 0;
  pixGetPixel(cleaned.get(), 5, 5, &speck);
  pixGetPixel(cleaned.get(), 40, 20, &inside);
  EXPECT_EQ(speck, 0u);
  EXPECT_EQ(inside, 1u);
}

TEST_F(ProcessingTest, AGivenSlopeTurnsThePictureAndNoneIsFoundOnABlankOne) {
  HIMG img = Load(Picture(200, 100, 1, 300).get());
  // Slopes are in thousandths: 50 means 50 / 1000, an angle of about 2.9 degrees.
  ASSERT_EQ(kRecDeskewImg(0, img, 50), REC_OK);
  EXPECT_EQ(Info(img).Width, 200);  // turned within its own size
  HIMG blank = Load(OwnedPix(pixCreate(100, 100, 1)).get());
  // A blank picture has no lines to measure, and that must count as success, not as an error.
  EXPECT_EQ(kRecDeskewImg(0, blank, 0), REC_OK);
}

// The image-file edits and analyses: areas cleared and inverted (clipped to the picture),
// depth, size and area transforms, black-and-white conversion, blank-page and skew
// detection, and palettes.

HIMG Keep(std::vector<HIMG>& images, HIMG img) {
  // Returns the handle it has stored in the list, so it can be used in the middle of another call.
  images.push_back(img);
  return img;
}

// Meant for 1-bit pictures, where a set pixel is black.
l_int32 BlackPixels(PIX* pix) {
  l_int32 count = 0;
  pixCountPixels(pix, &count, nullptr);
  return count;
}

TEST_F(ProcessingTest, AreasAreClippedToThePicture) {
  OwnedPix black(pixCreate(100, 80, 1));
  pixSetAll(black.get());
  HIMG img = Load(black.get());
  // Right and bottom are exclusive: columns 90 to 99 and rows 70 to 79 remain, so 100 of the 8000
  // black pixels go.
  const RECT partly{90, 70, 200, 200};  // 10 x 10 inside
  ASSERT_EQ(kRecClearImgArea(0, img, &partly), REC_OK);
  EXPECT_EQ(BlackPixels(Current(img).get()), 100 * 80 - 100);
  const RECT outside{150, 150, 160, 160};
  // An area with nothing inside the picture is an error, not a silent success.
  ASSERT_EQ(kRecClearImgArea(0, img, &outside), API_PARAMETER_ERR);
  // The width of this rectangle does not fit in 32 signed bits, so it has to be clipped before its
  // sides are subtracted.
  const RECT huge{-0x7fffffff, -0x7fffffff, 0x7fffffff, 10};
  ASSERT_EQ(kRecInvertImgArea(0, img, &huge), REC_OK);  // the top 10 rows
  // The top rows were all black, so inverting them removes 1000 pixels: 8000 - 100 - 1000 = 6900.
  EXPECT_EQ(BlackPixels(Current(img).get()), 100 * 70 - 100);
  // A null area stands for the whole picture.
  ASSERT_EQ(kRecClearImgArea(0, img, nullptr), REC_OK);
  EXPECT_EQ(BlackPixels(Current(img).get()), 0);
  EXPECT_EQ(kRecClearImgArea(0, nullptr, nullptr), API_PARAMETER_ERR);
}

TEST_F(ProcessingTest, TransformsMakeNewImagesAndLeaveTheSource) {
  OwnedPix page = Picture(120, 60, 32, 200);
  HIMG img = Load(page.get());
  struct Case {
    WORD bpp;
    const SIZE* size;
    int width, height, depth;
  };
  const SIZE half{60, 30};
  // A null size keeps 120 x 60, and a depth of 0 keeps the colour of the source, which was made
  // with 32 bits and is reported as 24.
  for (const Case& c : {Case{1, nullptr, 120, 60, 1}, Case{8, &half, 60, 30, 8}, Case{0, nullptr, 120, 60, 24}}) {
    SCOPED_TRACE(c.bpp);
    HIMG made = nullptr;
    ASSERT_EQ(kRecTransformImg(0, img, II_CURRENT, nullptr, c.size, c.bpp, &made), REC_OK);
    Keep(m_images, made);
    IMG_INFO info{};
    ASSERT_EQ(kRecGetImgInfo(0, made, II_CURRENT, &info), REC_OK);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.BitsPerPixel, c.depth);
  }
  HIMG made = nullptr;
  const RECT area{100, 50, 500, 500};  // clipped to 20 x 10
  // Columns 100 to 119 and rows 50 to 59 are left of the area.
  ASSERT_EQ(kRecCutImgArea(0, img, II_CURRENT, &area, &made), REC_OK);
  IMG_INFO cut{};
  ASSERT_EQ(kRecGetImgInfo(0, Keep(m_images, made), II_CURRENT, &cut), REC_OK);
  EXPECT_EQ(cut.Width, 20);
  EXPECT_EQ(cut.Height, 10);
  made = nullptr;
  const RECT outside{200, 0, 300, 10};
  EXPECT_EQ(kRecCutImgArea(0, img, II_CURRENT, &outside, &made), API_PARAMETER_ERR);
  // One empty side is enough for a refusal. No refused call may store a handle, which the null
  // check after them confirms.
  const SIZE zero{0, 10};
  EXPECT_EQ(kRecTransformImg(0, img, II_CURRENT, nullptr, &zero, 8, &made), API_PARAMETER_ERR);
  EXPECT_EQ(kRecTransformImg(0, img, II_CURRENT, nullptr, nullptr, 16, &made), API_PARAMETER_ERR);
  EXPECT_EQ(made, nullptr);

  // Black and white: the black bar stays black, the white below it white.
  ASSERT_EQ(kRecConvertImg2BW(0, img, CNV_SET, 50, 127, 0, &made), REC_OK);
  Keep(m_images, made);
  // The bar is 15 rows over the full width of 120, or 1800 pixels.
  EXPECT_EQ(BlackPixels(Current(made).get()), 120 * 15);
  EXPECT_EQ(kRecConvertImg2BW(0, img, CNV_SET, 101, 127, 0, &made), API_PARAMETER_ERR);
}

TEST_F(ProcessingTest, BlankPagesAndSkew) {
  OwnedPix white(pixCreate(200, 200, 1));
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
  // The slope is the tangent times 1000, so 3 degrees is about 52. The sign is dropped because
  // only the size of the angle is checked here.
  EXPECT_NEAR(std::atan(std::abs(slope) / 1000.0) * 180.0 / M_PI, 3.0, 0.3);
  EXPECT_EQ(rotation, ROT_NO);
  // The detected slope is passed on unchanged, so detection and deskewing must agree on its sign;
  // a turn the wrong way would leave about 6 degrees for the next detection.
  ASSERT_EQ(kRecDeskewImg(0, img, slope), REC_OK);
  ASSERT_EQ(kRecDetectImgSkew(0, img, &slope, &rotation), REC_OK);
  EXPECT_LE(std::atan(std::abs(slope) / 1000.0) * 180.0 / M_PI, 0.3);
}

TEST_F(ProcessingTest, PalettesOfEightBitPictures) {
  OwnedPix gray = Picture(40, 40, 8, 100);
  HIMG img = Load(gray.get());
  int paletted = -1;
  ASSERT_EQ(kRecIsImgPalette(0, img, II_CURRENT, &paletted), REC_OK);
  EXPECT_EQ(paletted, 0);
  // Three bytes for each of the 256 entries.
  BYTE palette[768] = {};
  // Without a palette the call returns a negative value, so callers can tell this from success by
  // the sign.
  EXPECT_LT(kRecGetImgPalette(0, img, II_CURRENT, palette), 0);
  // Entry 0 gets 255 and entry 255 gets 0 in its first byte, while the other two bytes stay 0. A
  // shifted or reordered copy would then differ from what is read back.
  for (int i = 0; i < 256; ++i) palette[3 * i] = static_cast<BYTE>(255 - i);  // red ramp
  ASSERT_EQ(kRecSetImgPalette(img, palette), REC_OK);
  ASSERT_EQ(kRecIsImgPalette(0, img, II_CURRENT, &paletted), REC_OK);
  EXPECT_EQ(paletted, 1);
  BYTE read[768] = {};
  ASSERT_EQ(kRecGetImgPalette(0, img, II_CURRENT, read), REC_OK);
  EXPECT_EQ(std::vector<BYTE>(read, read + 768), std::vector<BYTE>(palette, palette + 768));
  OwnedPix bw(pixCreate(20, 20, 1));
  // A 1-bit picture cannot take a palette of 256 entries.
  EXPECT_LT(kRecSetImgPalette(Load(bw.get()), palette), 0);
}

}  // namespace
