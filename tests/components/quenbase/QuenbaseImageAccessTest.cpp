// Pixels, palettes, areas, row reading, format checks and page analyses of engine images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase_test;
using namespace quenbase;

// Ramp gives each channel its own rule, so a swapped channel, row or column shows up as a wrong
// number in the tests that read single bytes.
class ImageAccessTest : public EngineImages {
 protected:
  // A 5 x 3 colour picture whose pixel (x, y) is (10x, 20y, 7).
  static OwnedPix Ramp() {
    OwnedPix pix(pixCreate(5, 3, 32));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) pixSetRGBPixel(pix.get(), x, y, 10 * x, 20 * y, 7);
    pixSetResolution(pix.get(), 200, 200);
    return pix;
  }
};

TEST_F(ImageAccessTest, AreasComeOutInTheSessionFormatAndLoadBackUnchanged) {
  HIMG img = Load(Ramp().get());
  // This format applies to the later kRecGetImgArea calls of the session, which take no format of
  // their own. It has to be set before the first block is fetched.
  ASSERT_EQ(kRecSetImgFormat(0, BOTTOM_UP, PAD_DWORDBOUNDARY, COLOR_BGR), REC_OK);
  // Right and bottom are exclusive: 4 - 1 gives width 3 and 3 - 1 gives height 2.
  RECT rect{1, 1, 4, 3};  // x 1..3, y 1..2
  IMG_INFO info{};
  BYTE* block = nullptr;
  ASSERT_EQ(kRecGetImgArea(0, img, II_CURRENT, &rect, nullptr, &info, &block), REC_OK);
  EXPECT_EQ(info.Width, 3);
  EXPECT_EQ(info.Height, 2);
  EXPECT_EQ(info.BitsPerPixel, 24);
  EXPECT_EQ(info.BytesPerLine, 12);  // 9 bytes padded to 4
  EXPECT_EQ(info.DPIX, 200);
  // The first row is the bottom one (y 2), blue first: pixel (1, 2) is (10, 40, 7).
  EXPECT_EQ(block[0], 7);
  EXPECT_EQ(block[1], 40);
  EXPECT_EQ(block[2], 10);
  EXPECT_EQ(block[12 + 2], 10);  // then y 1, pixel (1, 1): red 10
  EXPECT_EQ(block[12 + 1], 20);
  HIMG back = nullptr;
  // The info filled in by the fetch describes the block's layout to the loader, so both must come
  // from the same call. The block is freed before the new image is read, so the image must not
  // depend on it.
  ASSERT_EQ(kRecLoadImgM(0, block, &info, &back), REC_OK);
  m_images.push_back(back);
  kRecFree(block);
  BYTE* again = nullptr;
  IMG_INFO againInfo{};
  // A null rectangle takes the whole image, here the 3 x 2 pixels cut out above.
  ASSERT_EQ(kRecGetImgArea(0, back, II_CURRENT, nullptr, nullptr, &againInfo, &again), REC_OK);
  ASSERT_EQ(kRecGetImgArea(0, img, II_CURRENT, &rect, nullptr, &info, &block), REC_OK);
  // Two rows of 12 bytes make 24. The three padding bytes of each row are compared too, so they
  // must also be equal.
  EXPECT_EQ(std::memcmp(block, again, 24), 0);
  kRecFree(block);
  kRecFree(again);
}

TEST_F(ImageAccessTest, AreaRectanglesAreClippedAndSizesChecked) {
  HIMG img = Load(Ramp().get());
  IMG_INFO info{};
  BYTE* block = nullptr;
  // Clipping to the 5 x 3 picture leaves x 3..4 and y 0..2, hence 2 x 3.
  RECT beyond{3, -4, 50, 50};
  ASSERT_EQ(kRecGetImgArea(0, img, II_CURRENT, &beyond, nullptr, &info, &block), REC_OK);
  EXPECT_EQ(info.Width, 2);
  EXPECT_EQ(info.Height, 3);
  kRecFree(block);
  // Cleared because the pointer was just freed, and because the loop checks that a refused call
  // hands out no block.
  block = nullptr;
  // One starts just past the last column, one has no width, and one lies wholly left of and above
  // the picture.
  for (RECT outside : {RECT{5, 0, 9, 3}, RECT{2, 2, 2, 3}, RECT{-9, -9, -1, -1}}) {
    EXPECT_EQ(kRecGetImgArea(0, img, II_CURRENT, &outside, nullptr, &info, &block), API_PARAMETER_ERR);
    EXPECT_EQ(block, nullptr);
  }
  // Zero, negative and oversized targets only have to give an error; which one is left open.
  for (SIZE bad : {SIZE{0, 5}, SIZE{5, -1}, SIZE{40000, 5}}) {
    EXPECT_LT(kRecGetImgArea(0, img, II_CURRENT, nullptr, &bad, &info, &block), 0);
  }
  EXPECT_EQ(kRecGetImgArea(0, nullptr, II_CURRENT, nullptr, nullptr, &info, &block), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetImgAreaEx(0, img, II_CURRENT, nullptr, nullptr, 4, 0, 0, 0, 4, &info, &block), API_PARAMETER_ERR);
}

TEST_F(ImageAccessTest, ScaledAreasHaveTheSizeAskedForAndOrKeepsThinLines) {
  OwnedPix lines(pixCreate(100, 100, 1));
  // Ten black rows, one pixel thick, at y 5, 15 and so on up to 95. Shrinking from 100 to 25 puts
  // four source rows into each target row, so a line never fills a whole group: OR keeps it and
  // AND drops it.
  for (int y = 5; y < 100; y += 10) pixRenderLine(lines.get(), 0, y, 99, y, 1, L_SET_PIXELS);
  pixSetResolution(lines.get(), 300, 300);
  HIMG img = Load(lines.get());
  SIZE small{25, 25};
  struct Case {
    int mode;
    bool keepsLines;
  };
  for (Case c : {Case{STRETCH_OR, true}, Case{STRETCH_AND, false}}) {
    IMG_INFO info{};
    BYTE* block = nullptr;
    ASSERT_EQ(kRecGetImgAreaEx(0, img, II_CURRENT, nullptr, &small, c.mode, TOP_DOWN, COLOR_RGB, 1, 1, &info, &block),
              REC_OK);
    EXPECT_EQ(info.Width, 25);
    EXPECT_EQ(info.Height, 25);
    EXPECT_EQ(info.BytesPerLine, 4);  // byte padding
    int black = 0;
    // Counts set bits, which are the black pixels. Each row has 25 pixels in 32 bits, so the 7
    // spare bits are counted as well and must be 0 for the AND case to give no black.
    for (int i = 0; i < 25 * 4; ++i) black += __builtin_popcount(block[i]);
    EXPECT_EQ(black > 0, c.keepsLines) << c.mode;
    kRecFree(block);
  }
  // Four-byte colour orders.
  HIMG colour = Load(Ramp().get());
  IMG_INFO info{};
  BYTE* block = nullptr;
  // Order, colour layout and padding are passed here directly instead of coming from the session.
  // Five pixels of four bytes make the 20 bytes per line.
  ASSERT_EQ(kRecGetImgAreaEx(0, colour, II_CURRENT, nullptr, nullptr, STRETCH_AVG, TOP_DOWN, COLOR_ARGB, 0, 4, &info,
                             &block), REC_OK);
  EXPECT_EQ(info.BitsPerPixel, 32);
  EXPECT_EQ(info.BytesPerLine, 20);
  EXPECT_EQ(block[4 + 0], 255);  // pixel (1, 0): alpha, then red 10
  EXPECT_EQ(block[4 + 1], 10);
  kRecFree(block);
}

TEST_F(ImageAccessTest, PutAreaWritesABlockAtItsPlaceInTheImagesDepth) {
  HIMG target = nullptr;
  ASSERT_EQ(kRecCreateImg(0, 10, 10, 300, 300, 1, &target), REC_OK);
  m_images.push_back(target);
  // A new picture is all zeros, which is black at 8 bits per pixel but white at 1 bit.
  HIMG source = Load(OwnedPix(pixCreate(4, 4, 8)).get());  // black gray block
  IMG_INFO info{};
  BYTE* block = nullptr;
  ASSERT_EQ(kRecGetImgArea(0, source, II_CURRENT, nullptr, nullptr, &info, &block), REC_OK);
  // The 4 x 4 block at (8, 8) reaches to 12 in a 10 x 10 image, so only its first 2 x 2 pixels
  // land.
  ASSERT_EQ(kRecPutImgArea(0, &info, block, target, 8, 8, nullptr), REC_OK);  // partly outside
  // This argument must be null; even a plausible size is refused.
  SIZE reserved{1, 1};
  EXPECT_EQ(kRecPutImgArea(0, &info, block, target, 0, 0, &reserved), API_PARAMETER_ERR);
  kRecFree(block);
  // Fixes the layout that the offsets below rely on: 10 pixels at 1 bit take 2 bytes, so row 9
  // starts at byte 18. In its second byte the two highest bits are x 8 and 9, which gives 0xC0.
  ASSERT_EQ(kRecSetImgFormat(0, TOP_DOWN, PAD_BYTEBOUNDARY, COLOR_RGB), REC_OK);
  ASSERT_EQ(kRecGetImgArea(0, target, II_CURRENT, nullptr, nullptr, &info, &block), REC_OK);
  EXPECT_EQ(info.BitsPerPixel, 1);
  EXPECT_EQ(block[9 * 2 + 1], 0xC0);  // row 9: x 8 and 9 black
  EXPECT_EQ(block[7 * 2 + 1], 0x00);
  kRecFree(block);
}

TEST_F(ImageAccessTest, RowsAreReadTopFirstUntilTheEnd) {
  HIMG img = Load(Ramp().get());
  // Bottom-up is chosen on purpose: row reading has to ignore it and still begin with y 0, as the
  // greens 0, 20, 40 show.
  ASSERT_EQ(kRecSetImgFormat(0, BOTTOM_UP, PAD_DWORDBOUNDARY, COLOR_BGR), REC_OK);
  // Five pixels of three bytes need 15 bytes, or 16 when padded to a multiple of 4. Green is the
  // middle byte in RGB and in BGR, so row[1] fits both orders.
  BYTE row[16];
  // No reading has been started yet, so there is no row to give.
  EXPECT_EQ(kRecReadImg(0, row), API_PARAMETER_ERR);
  ASSERT_EQ(kRecStartReadImg(0, img, II_CURRENT, 0, 1, 0), REC_OK);
  std::vector<int> greens;
  RECERR rc;
  while ((rc = kRecReadImg(0, row)) == REC_OK) greens.push_back(row[1]);
  EXPECT_EQ(rc, IMG_NOMOREROWS_WARN);
  EXPECT_EQ(greens, (std::vector<int>{0, 20, 40}));
  // Running out of rows does not end the reading. It still has to be stopped once, and a second
  // stop is an error.
  EXPECT_EQ(kRecStopReadImg(0), REC_OK);
  EXPECT_EQ(kRecStopReadImg(0), API_PARAMETER_ERR);
  EXPECT_EQ(kRecStartReadImg(0, img, 42, 0, 1, 0), API_PARAMETER_ERR);
}

TEST_F(ImageAccessTest, PalettesAreSetReadAndReportedForEightBitPicturesOnly) {
  HIMG gray = Load(OwnedPix(pixCreate(8, 8, 8)).get());
  int paletted = -1;
  ASSERT_EQ(kRecIsImgPalette(0, gray, II_CURRENT, &paletted), REC_OK);
  EXPECT_EQ(paletted, 0);
  // 256 entries of three bytes each.
  BYTE palette[768];
  EXPECT_EQ(kRecGetImgPalette(0, gray, II_CURRENT, palette), API_PARAMETER_ERR);
  BYTE given[768];
  // The cast wraps at 256, so entry 37 holds 259 - 256 = 3. As 7 is odd, all 256 values occur
  // before the pattern repeats, and a shifted or reordered palette would not compare equal.
  for (int i = 0; i < 768; ++i) given[i] = static_cast<BYTE>(i * 7);
  ASSERT_EQ(kRecSetImgPalette(gray, given), REC_OK);
  // The palette was set without naming a variant and must show through the original as well.
  ASSERT_EQ(kRecIsImgPalette(0, gray, II_ORIGINAL, &paletted), REC_OK);
  EXPECT_EQ(paletted, 1);
  ASSERT_EQ(kRecGetImgPalette(0, gray, II_CURRENT, palette), REC_OK);
  EXPECT_EQ(std::memcmp(palette, given, 768), 0);
  HIMG bw = Load(Picture(8, 8, 1, 300).get());
  EXPECT_EQ(kRecSetImgPalette(bw, given), IMG_BITSPERPIXEL_ERR);
  ASSERT_EQ(kRecIsImgPalette(0, bw, II_CURRENT, &paletted), REC_OK);
  EXPECT_EQ(paletted, 0);
}

TEST_F(ImageAccessTest, FileFormatsMatchTheDepthsTheyStore) {
  HIMG bw = Load(Picture(20, 20, 1, 300).get());
  HIMG colour = Load(Picture(20, 20, 32, 300).get());
  struct Case {
    HIMG img;
    int format;
    int match;
  };
  for (Case c : {Case{bw, FF_TIFG4, 1}, Case{colour, FF_TIFG4, 0}, Case{colour, FF_JPG_GOOD, 1}, Case{bw, FF_JPG_GOOD, 0},
                 Case{colour, FF_TIFLZW, 1}, Case{bw, FF_PNG, 1}, Case{bw, FF_DCX, 1}, Case{colour, FF_BMP_RLE4, 1},
                 Case{bw, FF_JBIG2_LOSSLESS, 0}, Case{bw, FF_MAX_GOOD, 0}}) {
    // A format that cannot store the picture is an answer of 0 with REC_OK, not an error. The -1
    // shows whether the call wrote an answer at all.
    int match = -1;
    ASSERT_EQ(kRecMatchImgFileFormat(0, c.img, II_CURRENT, c.format, &match), REC_OK) << c.format;
    EXPECT_EQ(match, c.match) << c.format;
  }
  int match = 0;
  EXPECT_EQ(kRecMatchImgFileFormat(0, bw, II_CURRENT, -1, &match), API_PARAMETER_ERR);
  // FF_SIZE is one past the usable formats here, so it is refused just like -1.
  EXPECT_EQ(kRecMatchImgFileFormat(0, bw, II_CURRENT, FF_SIZE, &match), API_PARAMETER_ERR);
}

TEST_F(ImageAccessTest, CoordinatesFollowTheScaleOfTheVariant) {
  HIMG img = Load(Picture(400, 200, 1, 300).get());
  IMG_INFO thumb{};
  ASSERT_EQ(kRecGetImgInfo(0, img, II_THUMBNAIL, &thumb), REC_OK);
  // The middle of the 400 x 200 picture must become the middle of the thumbnail. The target
  // variant is passed before the source one, and the point is converted in place.
  POINT point{200, 100};
  ASSERT_EQ(kRecTransformCoordinates(img, II_THUMBNAIL, II_CURRENT, 1, &point), REC_OK);
  EXPECT_EQ(point.x, thumb.Width / 2);
  EXPECT_EQ(point.y, thumb.Height / 2);
  // Starts from the thumbnail coordinates left by the call before. They stay as they are because
  // both variants have the same size.
  ASSERT_EQ(kRecTransformCoordinates(img, II_BW, II_CURRENT, 1, &point), REC_OK);
  EXPECT_EQ(point.x, thumb.Width / 2);  // same pixels
  EXPECT_EQ(kRecTransformCoordinates(img, II_BGLAYER, II_CURRENT, 1, &point), IMG_NOIMAGE_ERR);
}

TEST_F(ImageAccessTest, BlankPagesAreToldFromPagesWithContent) {
  OwnedPix blank(pixCreate(200, 200, 1));
  pixSetPixel(blank.get(), 2, 2, 1);  // in the margin
  pixSetResolution(blank.get(), 300, 300);
  // One flag serves both pages; the second call must change it from 1 to 0.
  int flag = -1;
  ASSERT_EQ(kRecDetectBlankPage(0, Load(blank.get()), &flag), REC_OK);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(kRecDetectBlankPage(0, Load(TextPage({"Some words"}).get()), &flag), REC_OK);
  EXPECT_EQ(flag, 0);
}

TEST_F(ImageAccessTest, SkewIsMeasuredAsTheSlopeThatDeskewingTakes) {
  OwnedPix page = TextPage({"The quick brown fox jumps over", "the lazy dog and runs away", "into the dark wood again",
                            "where nobody can find him now"});
  OwnedPix skewed(pixRotate(page.get(), 3.0f * M_PI / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
  HIMG img = Load(skewed.get());
  int slope = 0, rotation = -1;
  ASSERT_EQ(kRecDetectImgSkew(0, img, &slope, &rotation), REC_OK);
  // The slope is in thousandths: tan 3° × 1000 is about 52.4, so 47 to 58 pass, which is roughly a
  // third of a degree either way.
  EXPECT_NEAR(slope, std::tan(3.0 * M_PI / 180.0) * 1000, 6);
  // The measured slope goes in unchanged, without a change of sign or unit.
  ASSERT_EQ(kRecDeskewImg(0, img, slope), REC_OK);
  ASSERT_EQ(kRecDetectImgSkew(0, img, &slope, &rotation), REC_OK);
  // Turned back into degrees. 0.3° is a slope of about 5.2, so a remainder of 5 still passes and 6
  // does not.
  EXPECT_LE(std::abs(std::atan(slope / 1000.0) * 180.0 / M_PI), 0.3);
  EXPECT_EQ(kRecDetectImgSkew(0, img, nullptr, &rotation), API_PARAMETER_ERR);
}

}  // namespace
