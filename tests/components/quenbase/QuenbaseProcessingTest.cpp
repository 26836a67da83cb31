// Rotation, deskewing and despeckling of an engine image's current variant.
#include <gtest/gtest.h>

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase_test;
using namespace quenbase;

using ProcessingTest = EngineImages;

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
  for (int rotation : {ROT_AUTO, ROT_NO}) EXPECT_EQ(kRecRotateImg(0, img, rotation), REC_OK);
  EXPECT_EQ(Info(img).Width, 60);
  for (int bad : {-1, 5, 128, 133}) EXPECT_EQ(kRecRotateImg(0, img, bad), API_PARAMETER_ERR) << bad;
  EXPECT_EQ(kRecRotateImg(0, nullptr, ROT_RIGHT), API_PARAMETER_ERR);
}

TEST_F(ProcessingTest, DespecklingRemovesSpecksAndKeepsShapes) {
  OwnedPix pix(pixCreate(80, 40, 1));
  pixSetPixel(pix.get(), 5, 5, 1);  // a speck
  BOX* block = boxCreate(30, 10, 20, 20);
  pixSetInRect(pix.get(), block);
  boxDestroy(&block);
  pixSetResolution(pix.get(), 300, 300);
  HIMG img = Load(pix.get());
  ASSERT_EQ(kRecDespeckleImg(0, img), REC_OK);
  OwnedPix cleaned = Current(img);
  l_uint32 speck = 1, inside = 0;
  pixGetPixel(cleaned.get(), 5, 5, &speck);
  pixGetPixel(cleaned.get(), 40, 20, &inside);
  EXPECT_EQ(speck, 0u);
  EXPECT_EQ(inside, 1u);
}

TEST_F(ProcessingTest, AGivenSlopeTurnsThePictureAndNoneIsFoundOnABlankOne) {
  HIMG img = Load(Picture(200, 100, 1, 300).get());
  ASSERT_EQ(kRecDeskewImg(0, img, 50), REC_OK);
  EXPECT_EQ(Info(img).Width, 200);  // turned within its own size
  HIMG blank = Load(OwnedPix(pixCreate(100, 100, 1)).get());
  EXPECT_EQ(kRecDeskewImg(0, blank, 0), REC_OK);
}

}  // namespace
