// Area edits, cleaning and conversions of an engine image's current variant.
#include <gtest/gtest.h>

#include <cstdlib>

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase_test;
using namespace quenbase;

class ImageEditsTest : public EngineImages {
 protected:
  // Gives the raw pixel value, whose meaning depends on the depth: black is 1 in a 1-bit picture
  // but 0 in an 8-bit one.
  static l_uint32 At(HIMG img, int x, int y) {
    OwnedPix pix = Current(img);
    l_uint32 value = 0;
    pixGetPixel(pix.get(), x, y, &value);
    return value;
  }
  // Only useful for 1-bit pictures. Leptonica counts pixels at no other depth, and the result is
  // then 0.
  static int Black(HIMG img) {
    OwnedPix pix = Current(img);
    l_int32 count = 0;
    pixCountPixels(pix.get(), &count, nullptr);
    return count;
  }
  // A white binary picture with black boxes {x, y, w, h}.
  static OwnedPix Boxes(int w, int h, std::initializer_list<BOX> boxes) {
    OwnedPix pix(pixCreate(w, h, 1));
    // The box is taken by value because Leptonica wants a pointer it may write through, and list
    // elements are const. The fifth number in the BOX initialisers is the reference count.
    for (BOX b : boxes) pixSetInRect(pix.get(), &b);
    pixSetResolution(pix.get(), 300, 300);
    return pix;
  }
};

TEST_F(ImageEditsTest, InvertClearAndFillChangeOnlyTheirArea) {
  HIMG img = Load(OwnedPix(pixCreate(20, 20, 1)).get());
  // Covers x and y 5..9, so inverting a white picture gives 5 x 5 = 25 black pixels.
  RECT rect{5, 5, 10, 10};
  ASSERT_EQ(kRecInvertImgArea(0, img, &rect), REC_OK);
  EXPECT_EQ(Black(img), 25);
  // Shares only x and y 8..9 with the black square, so four pixels turn white again.
  RECT beyond{8, 8, 100, 100};  // clipped
  ASSERT_EQ(kRecClearImgArea(0, img, &beyond), REC_OK);
  EXPECT_EQ(Black(img), 25 - 4);
  // The 375 pixels outside the rectangle turn black and the 21 still black inside are kept: 396.
  ASSERT_EQ(kRecFillImgArea(0, img, &rect, 0x000000, FILL_OUTSIDE), REC_OK);
  EXPECT_EQ(Black(img), 400 - 4);
  RECT outside{30, 30, 40, 40};
  // The plus sign turns each lambda into a plain function pointer. Without it the three would have
  // different types and could not stand in one list.
  for (auto call : {+[](HIMG i, const RECT* r) { return kRecInvertImgArea(0, i, r); },
                    +[](HIMG i, const RECT* r) { return kRecClearImgArea(0, i, r); },
                    +[](HIMG i, const RECT* r) { return kRecFillImgArea(0, i, r, 0, 0); }}) {
    EXPECT_EQ(call(img, &outside), API_PARAMETER_ERR);
    EXPECT_EQ(call(nullptr, nullptr), API_PARAMETER_ERR);
  }
  EXPECT_EQ(kRecFillImgArea(0, img, nullptr, 0, 4), API_PARAMETER_ERR);
}

TEST_F(ImageEditsTest, AColourFillTurnsABlackAndWhitePictureColourOnlyWhenFlexible) {
  HIMG img = Load(OwnedPix(pixCreate(10, 10, 1)).get());
  RECT rect{0, 0, 5, 5};
  // The colour has red in its lowest byte, so 0x0000FF is pure red.
  ASSERT_EQ(kRecFillImgArea(0, img, &rect, 0x0000FF, FILL_INSIDE), REC_OK);  // red: nearest is black
  EXPECT_EQ(Info(img).BitsPerPixel, 1);
  // Same area and colour as before; only the flag lets the picture change its depth.
  ASSERT_EQ(kRecFillImgArea(0, img, &rect, 0x0000FF, FILL_FLEXIBLEBPS), REC_OK);
  EXPECT_EQ(Info(img).BitsPerPixel, 24);
  l_int32 r = 0, g = 0, b = 0;
  // (2, 2) lies inside the filled square and (7, 7) outside it, so the pair shows both the new
  // colour and the converted background.
  extractRGBValues(At(img, 2, 2), &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(b, 0);
  extractRGBValues(At(img, 7, 7), &r, &g, &b);
  EXPECT_EQ(r + g + b, 3 * 255);  // the rest stays white
}

TEST_F(ImageEditsTest, CopyScalesTheSourceAreaAndMergeLeavesTheTransparentColourOut) {
  HIMG source = Load(Boxes(10, 10, {BOX{0, 0, 5, 10, 1}}).get());  // left half black
  HIMG target = nullptr;
  ASSERT_EQ(kRecCreateImg(0, 40, 40, 300, 300, 8, &target), REC_OK);
  m_images.push_back(target);
  RECT to{0, 0, 20, 20};
  // A null source rectangle means the whole 10 x 10 picture, doubled here to 20 x 20. Its black
  // half ends up in x 0..9, so x 2 is black and x 15 white.
  ASSERT_EQ(kRecCopyImgArea(0, target, &to, source, nullptr), REC_OK);
  EXPECT_EQ(Info(target).BitsPerPixel, 8);
  EXPECT_EQ(At(target, 2, 10), 0u);
  EXPECT_EQ(At(target, 15, 10), 255u);
  // Merged with white as the transparent colour, only the black half lands.
  HIMG dark = nullptr;
  ASSERT_EQ(kRecCreateImg(0, 10, 10, 300, 300, 8, &dark), REC_OK);
  m_images.push_back(dark);
  // A mid gray background can be told from both source colours: 0 shows a copied pixel, 128 one
  // that was left out.
  ASSERT_EQ(kRecFillImgArea(0, dark, nullptr, 0x808080, FILL_INSIDE), REC_OK);
  ASSERT_EQ(kRecMergeImgArea(0, dark, nullptr, source, nullptr, 0xFFFFFF), REC_OK);
  EXPECT_EQ(At(dark, 2, 2), 0u);
  EXPECT_EQ(At(dark, 8, 2), 128u);
  // A copy within one image.
  RECT left{0, 0, 5, 10}, right{5, 0, 10, 10};
  // Source and target are the same image. The black left half is laid over the white right half,
  // so all 10 x 10 pixels end up black.
  ASSERT_EQ(kRecCopyImgArea(0, source, &right, source, &left), REC_OK);
  EXPECT_EQ(Black(source), 100);
  RECT outside{20, 20, 30, 30};
  EXPECT_EQ(kRecCopyImgArea(0, target, &to, source, &outside), API_PARAMETER_ERR);
}

TEST_F(ImageEditsTest, DespeckleMethodsRemoveTheirKindOfSpeck) {
  // Builds a fresh page for each case, since despeckling changes the image in place. The black
  // speck is at (1, 1), clear of the box at 20..39.
  auto page = [this] {
    OwnedPix pix = Boxes(60, 60, {BOX{1, 1, 1, 1, 1}, BOX{20, 20, 20, 20, 1}});
    pixClearPixel(pix.get(), 30, 30);  // a white speck inside the box
    return Load(pix.get());
  };
  struct Case {
    int method;
    bool blackSpeckGone, whiteSpeckGone;
  };
  // The normal method takes dark specks on white, salt takes white specks in black, and the last
  // takes both.
  for (Case c : {Case{DESPECKLE_NORMAL, true, false}, Case{DESPECKLE_SALT, false, true},
                 Case{DESPECKLE_PEPPERANDSALT, true, true}}) {
    HIMG img = page();
    ASSERT_EQ(kRecDespeckleImgByMethod(0, img, nullptr, c.method, 0), REC_OK);
    EXPECT_EQ(At(img, 1, 1) == 0, c.blackSpeckGone) << c.method;
    EXPECT_EQ(At(img, 30, 30) == 1, c.whiteSpeckGone) << c.method;
  }
  HIMG img = page();
  RECT elsewhere{40, 40, 60, 60};
  ASSERT_EQ(kRecDespeckleImgByMethod(0, img, &elsewhere, DESPECKLE_NORMAL, 0), REC_OK);
  EXPECT_EQ(At(img, 1, 1), 1u);  // outside the rectangle
  EXPECT_EQ(kRecDespeckleImgByMethod(0, img, nullptr, 7, 0), API_PARAMETER_ERR);
  HIMG gray = Load(Picture(30, 30, 8, 300).get());
  EXPECT_EQ(kRecDespeckleImgByMethod(0, gray, nullptr, DESPECKLE_AUTO, 0), REC_OK);
}

TEST_F(ImageEditsTest, BordersGoContentStaysAndCropsKeepTheirMargins) {
  // A dark frame 4 pixels wide around a page with one block inside.
  OwnedPix framed = Boxes(100, 80, {BOX{0, 0, 100, 4, 1}, BOX{0, 76, 100, 4, 1}, BOX{0, 0, 4, 80, 1},
                                    BOX{96, 0, 4, 80, 1}, BOX{40, 30, 10, 10, 1}});
  HIMG img = Load(framed.get());
  // The frame is 4 pixels wide and the limit 10, so it goes. The 10 x 10 block away from the edge
  // must stay, which leaves 100 black pixels.
  ASSERT_EQ(kRecRemoveBorders(0, img, 10), REC_OK);
  EXPECT_EQ(Black(img), 100);
  EXPECT_EQ(kRecRemoveBorders(0, img, -1), API_PARAMETER_ERR);
  // The margins go on both sides of the content: 10 + 2 × 5 = 20 wide and 10 + 2 × 2 = 14 high.
  ASSERT_EQ(kRecAutoCropImg(0, img, 5, 2, 0), REC_OK);
  EXPECT_EQ(Info(img).Width, 20);
  EXPECT_EQ(Info(img).Height, 14);
  ASSERT_EQ(kRecAutoCropImg(0, img, 500, 500, 0), REC_OK);  // margins stop at the picture
  EXPECT_EQ(Info(img).Width, 20);
  HIMG blank = Load(OwnedPix(pixCreate(30, 30, 1)).get());
  // With no content to crop to, the picture keeps its size.
  ASSERT_EQ(kRecAutoCropImg(0, blank, 0, 0, 0), REC_OK);
  EXPECT_EQ(Info(blank).Width, 30);
  EXPECT_EQ(kRecAutoCropImg(0, blank, -1, 0, 0), API_PARAMETER_ERR);
}

TEST_F(ImageEditsTest, ErosionThinsAndDilationThickensDarkContent) {
  struct Case {
    int type;
    int dilated;
  };
  // A 3 x 3 square grows to 5 x 5 = 25 when diagonal neighbours count. With only the four direct
  // neighbours the corners stay white: 9 + 4 × 3 = 21. Eroding with the same type brings back the
  // 9 pixels.
  for (Case c : {Case{ERO_DIL_3, 25}, Case{ERO_DIL_4, 21}, Case{ERO_DIL_8, 25}}) {
    HIMG img = Load(Boxes(20, 20, {BOX{8, 8, 3, 3, 1}}).get());
    ASSERT_EQ(kRecDilateImg(0, img, c.type), REC_OK);
    EXPECT_EQ(Black(img), c.dilated) << c.type;
    ASSERT_EQ(kRecErodeImg(0, img, c.type), REC_OK);
    EXPECT_EQ(Black(img), 9) << c.type;
  }
  HIMG gray = Load(Picture(20, 20, 8, 300).get());  // black bar on rows 0 to 4
  ASSERT_EQ(kRecDilateImg(0, gray, ERO_DIL_3), REC_OK);
  // Row 5 was the first one below the bar, so it is dark only if the bar grew by a row. In gray, 0
  // is black.
  EXPECT_EQ(At(gray, 10, 5), 0u);
  EXPECT_EQ(kRecErodeImg(0, gray, 3), API_PARAMETER_ERR);
}

TEST_F(ImageEditsTest, PunchHolesAreFoundAsRoundDarkSpotsAndRemoved) {
  OwnedPix page = Boxes(300, 300, {BOX{100, 100, 60, 8, 1}});  // a line is no hole
  // Points within radius 12 of the centre span 0..24, which is 25 pixels; the right edge reported
  // below is exclusive.
  PTA* disc = generatePtaFilledCircle(12);
  pixRenderPta(page.get(), disc, L_SET_PIXELS);  // centred at (12, 12): 25 across
  ptaDestroy(&disc);
  HIMG img = Load(page.get());
  RECT* holes = nullptr;
  int count = -1;
  // Null with a count of 0 searches the whole picture. The disc's 25 lies between the limits 10
  // and 40. The engine allocates the result, and the caller releases it with kRecFree.
  ASSERT_EQ(kRecDetectPunchHoles(0, img, nullptr, 0, 10, 40, &holes, &count), REC_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(holes[0].left, 0);
  EXPECT_EQ(holes[0].right, 25);
  // Regions that miss it find none; a null result then.
  RECT region{150, 150, 300, 300};
  RECT* none = nullptr;
  ASSERT_EQ(kRecDetectPunchHoles(0, img, &region, 1, 10, 40, &none, &count), REC_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(none, nullptr);
  // The lower limit is above the upper one.
  EXPECT_EQ(kRecDetectPunchHoles(0, img, nullptr, 0, 50, 40, &none, &count), API_PARAMETER_ERR);
  // Takes the rectangles just found, so they may be freed only afterwards. What stays is the 60 x
  // 8 line.
  ASSERT_EQ(kRecRemovePunchHoles(0, img, holes, 1), REC_OK);
  kRecFree(holes);
  EXPECT_EQ(Black(img), 60 * 8);
  EXPECT_EQ(kRecRemovePunchHoles(0, img, &region, 0), API_PARAMETER_ERR);
}

TEST_F(ImageEditsTest, BlackAndWhiteConversionMakesANewImageOrReplacesTheCurrentVariant) {
  HIMG gray = Load(Picture(40, 40, 8, 300).get());
  HIMG bw = nullptr;
  // With an output pointer the result is a new image and the source keeps its 8 bits. With null,
  // as further down, the source's current variant is replaced.
  ASSERT_EQ(kRecConvertImg2BW(0, gray, CNV_AUTO, 50, 127, 0, &bw), REC_OK);
  m_images.push_back(bw);
  EXPECT_EQ(Info(bw).BitsPerPixel, 1);
  EXPECT_EQ(Black(bw), 40 * 10);
  EXPECT_EQ(Info(gray).BitsPerPixel, 8);
  // A threshold of 0 keeps nothing black; brightness 0 moves it up by 127.
  ASSERT_EQ(kRecConvertImg2BW(0, gray, CNV_SET, 0, 0, 0, nullptr), REC_OK);
  EXPECT_EQ(Info(gray).BitsPerPixel, 1);
  EXPECT_EQ(Black(gray), 40 * 10);
  // Each row puts a different argument out of range in turn: 5, 101, 256 and 5. The first element
  // names its type so that the others can be plain braces.
  for (auto bad : {std::array<int, 4>{5, 50, 127, 0}, {CNV_SET, 101, 127, 0}, {CNV_SET, 50, 256, 0}, {CNV_SET, 50, 1, 5}})
    EXPECT_EQ(kRecConvertImg2BW(0, gray, bad[0], bad[1], bad[2], bad[3], nullptr), API_PARAMETER_ERR);
}

TEST_F(ImageEditsTest, TransformationsChangeSizeDepthPaletteAndGeometry) {
  HIMG img = Load(Picture(40, 20, 1, 300).get());
  HIMG grayer = nullptr;
  SIZE size{20, 10};
  ASSERT_EQ(kRecTransformImg(0, img, II_CURRENT, nullptr, &size, 8, &grayer), REC_OK);
  m_images.push_back(grayer);
  EXPECT_EQ(Info(grayer).Width, 20);
  EXPECT_EQ(Info(grayer).BitsPerPixel, 8);
  EXPECT_EQ(kRecTransformImg(0, img, II_CURRENT, nullptr, nullptr, 16, nullptr), API_PARAMETER_ERR);
  // The call works as a switch: an 8-bit image without a palette gets one, and the same call again
  // takes it away.
  ASSERT_EQ(kRecTransformImgPalette(0, grayer, II_CURRENT, nullptr, nullptr, nullptr), REC_OK);
  int paletted = 0;
  ASSERT_EQ(kRecIsImgPalette(0, grayer, II_CURRENT, &paletted), REC_OK);
  EXPECT_EQ(paletted, 1);
  ASSERT_EQ(kRecTransformImgPalette(0, grayer, II_CURRENT, nullptr, nullptr, nullptr), REC_OK);
  ASSERT_EQ(kRecIsImgPalette(0, grayer, II_CURRENT, &paletted), REC_OK);
  EXPECT_EQ(paletted, 0);
  // A shift by 5 pixels down, by matrix and by points.
  HIMG box = Load(Boxes(20, 20, {BOX{0, 0, 20, 5, 1}}).get());
  // The matrix maps a target point to the source point it is read from: y becomes y - 5. Row 7
  // therefore reads row 2 of the bar, and row 2 reads row -3, outside the picture, and comes out
  // white.
  const double shift[8] = {1, 0, 0, 0, 1, -5, 0, 0};
  ASSERT_EQ(kRecTransformImgByMatrix(0, box, nullptr, shift), REC_OK);
  EXPECT_EQ(At(box, 10, 2), 0u);
  EXPECT_EQ(At(box, 10, 7), 1u);
  // Points work the other way round: content at the first list moves to the second. The bar, now
  // on rows 5..9, goes back up to rows 0..4. Three pairs are enough, two are not.
  POINT from[3] = {{0, 0}, {10, 0}, {0, 10}}, to[3] = {{0, -5}, {10, -5}, {0, 5}};
  ASSERT_EQ(kRecTransformImgByPoints(0, box, nullptr, from, to, 3), REC_OK);
  EXPECT_EQ(At(box, 10, 2), 1u);
  EXPECT_EQ(kRecTransformImgByPoints(0, box, nullptr, from, to, 2), API_PARAMETER_ERR);
}

}  // namespace
