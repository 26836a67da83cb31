// Engine images: creation, copies, variants, client pixels in the session's memory format,
// and encoded variants for storing pages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase;
using namespace quenbase_test;

// Two helpers on top of the started engine: Info describes a variant and Encoded brings its pixels
// back through Leptonica. Images are not tracked here, so each test frees its own.
class ImageTest : public StartedEngine {
 protected:
  // Encodes a variant and decodes the block with Leptonica; its format (with the TIFF
  // compression) in *iff.
  OwnedPix Encoded(HIMG img, int index, int* iff = nullptr) {
    void* block = nullptr;
    size_t size = 0;
    EXPECT_EQ(kRecEncodeImgM(0, img, index, &block, &size), REC_OK);
    // EXPECT_EQ does not stop the function, so a failed encode returns null here. Callers assert
    // on the pix before they use it.
    if (!block) return nullptr;
    OwnedPix pix(pixReadMem(static_cast<const l_uint8*>(block), size));
    // Left untouched when the block cannot be decoded, so the caller should give it a starting
    // value.
    if (iff && pix) *iff = pixGetInputFormat(pix.get());
    EXPECT_EQ(kRecFree(block), REC_OK);
    return pix;
  }

  // Asking for a variant also makes it when it does not exist yet, which some tests use on
  // purpose. If the call fails, the result is all zeros and the caller's comparisons fail too.
  IMG_INFO Info(HIMG img, int index = II_CURRENT) {
    IMG_INFO info{};
    EXPECT_EQ(kRecGetImgInfo(0, img, index, &info), REC_OK);
    return info;
  }
};

TEST_F(ImageTest, CreatedImagesAreWhiteWithTheirSizeAndRowLength) {
  // Rows are padded to 4 bytes: 33 bits need 5 bytes and take 8, 7 pixels of 4 bits need 4, 5
  // pixels of 24 bits need 15 and take 16, and 100 bytes already fit.
  struct Case {
    int width;
    WORD depth;
    int rowBytes;
  } cases[] = {{33, 1, 8}, {7, 4, 4}, {5, 24, 16}, {100, 8, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    HIMG img = nullptr;
    ASSERT_EQ(kRecCreateImg(0, c.width, 3, 200, 100, c.depth, &img), REC_OK);
    IMG_INFO info = Info(img);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, 3);
    EXPECT_EQ(info.DPIX, 200);
    EXPECT_EQ(info.DPIY, 100);
    EXPECT_EQ(info.BitsPerPixel, c.depth);
    EXPECT_EQ(info.BytesPerLine, c.rowBytes);
    OwnedPix pix = Encoded(img, II_CURRENT);
    ASSERT_TRUE(pix);
    // White is 0 at 1 bit but the highest value at the other depths. Converted to 8 bits it is 255
    // in each case, so one check of the minimum serves all four.
    OwnedPix gray(pixConvertTo8(pix.get(), 0));
    l_int32 minimum = 0;
    pixGetExtremeValue(gray.get(), 1, L_SELECT_MIN, nullptr, nullptr, nullptr, &minimum);
    EXPECT_EQ(minimum, 255);  // no pixel is anything but white
    EXPECT_EQ(kRecFreeImg(img), REC_OK);
  }
  HIMG img = nullptr;
  EXPECT_EQ(kRecCreateImg(0, 0, 10, 300, 300, 1, &img), API_PARAMETER_ERR);
  EXPECT_EQ(kRecCreateImg(0, 10, 10, 0, 300, 1, &img), API_PARAMETER_ERR);
  EXPECT_EQ(kRecCreateImg(0, 10, 10, 300, 300, 16, &img), API_PARAMETER_ERR);
  // One pixel over the limit of 32000 has a code of its own, apart from the malformed arguments
  // around it.
  EXPECT_EQ(kRecCreateImg(0, 32001, 10, 300, 300, 1, &img), IMG_SIZE_ERR);
  EXPECT_EQ(kRecCreateImg(5, 10, 10, 300, 300, 1, &img), API_PARAMETER_ERR);
  EXPECT_EQ(kRecCreateImg(0, 10, 10, 300, 300, 1, nullptr), API_PARAMETER_ERR);
  EXPECT_EQ(img, nullptr);
}

TEST_F(ImageTest, VariantsAreMadeFromTheCurrentImage) {
  HIMG img = nullptr;
  ASSERT_EQ(kRecCreateImg(0, 400, 200, 300, 300, 24, &img), REC_OK);
  EXPECT_EQ(Info(img, II_ORIGINAL).BitsPerPixel, 24);
  EXPECT_EQ(Info(img, II_OUTPUT).BitsPerPixel, 24);
  IMG_INFO bw = Info(img, II_BW);
  EXPECT_EQ(bw.BitsPerPixel, 1);
  EXPECT_EQ(bw.Width, 400);
  EXPECT_EQ(Info(img, II_OCR).BitsPerPixel, 24);  // read in colour: the recogniser thresholds it
  IMG_INFO thumbnail = Info(img, II_THUMBNAIL);
  // The longer side is brought down to 128 and the shape is kept: 400 x 200 becomes 128 x 64.
  EXPECT_EQ(thumbnail.Width, 128);
  EXPECT_EQ(thumbnail.Height, 64);
  IMG_INFO info{};
  // II_BGLAYER is a valid index for which this image has no picture. The indexes below are not
  // valid at all, hence the different code.
  EXPECT_EQ(kRecGetImgInfo(0, img, II_BGLAYER, &info), IMG_NOIMAGE_ERR);
  EXPECT_EQ(kRecGetImgInfo(0, img, II_SIZE, &info), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetImgInfo(0, img, II_UNDEFINED, &info), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetImgInfo(0, img, II_CURRENT, nullptr), API_PARAMETER_ERR);

  // A black-and-white variant keeps the dark bar of a gray picture.
  OwnedPix gray = Picture(64, 64, 8, 300);
  l_uint8* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(pixWriteMemPng(&data, &size, gray.get(), 0.0f), 0);
  // The black-and-white variant and the thumbnail were already made from the white 24-bit picture.
  // Replacing the current image has to discard them, or the checks below would see the old ones.
  ASSERT_EQ(kRecSetImgVariantM(0, img, II_CURRENT, data, size), REC_OK);
  lept_free(data);
  OwnedPix black = Encoded(img, II_BW);
  ASSERT_TRUE(black);
  l_int32 count = 0;
  pixCountPixels(black.get(), &count, nullptr);
  // The bar fills a quarter of the area: 16 rows of 64 pixels.
  EXPECT_EQ(count, 64 * 16);
  EXPECT_EQ(Info(img, II_ORIGINAL).Width, 400);  // the original stays
  // A picture smaller than 128 is not enlarged for its thumbnail.
  EXPECT_EQ(Info(img, II_THUMBNAIL).Width, 64);
  EXPECT_EQ(kRecFreeImg(img), REC_OK);
}

TEST_F(ImageTest, CopiesAreIndependentAndFreedHandlesAreRefused) {
  HIMG img = nullptr, copy = nullptr;
  ASSERT_EQ(kRecCreateImg(0, 50, 40, 300, 300, 8, &img), REC_OK);
  // Called for its effect, so that the duplicate finds a variant to copy.
  Info(img, II_BW);  // a made variant is copied too
  ASSERT_EQ(kRecDuplicateImg(0, img, &copy), REC_OK);
  ASSERT_NE(copy, img);
  // The source is freed before the copy is read, so a copy that shared its pixels would be caught
  // here.
  ASSERT_EQ(kRecFreeImg(img), REC_OK);
  EXPECT_EQ(Info(copy, II_BW).Width, 50);
  EXPECT_EQ(Info(copy, II_ORIGINAL).BitsPerPixel, 8);
  IMG_INFO info{};
  EXPECT_EQ(kRecGetImgInfo(0, img, II_CURRENT, &info), API_PARAMETER_ERR);
  EXPECT_EQ(kRecFreeImg(img), API_PARAMETER_ERR);
  // The refused duplicate must leave the copy's handle alone, for it is still freed at the end.
  EXPECT_EQ(kRecDuplicateImg(0, img, &copy), API_PARAMETER_ERR);
  EXPECT_EQ(kRecFreeImg(nullptr), API_PARAMETER_ERR);
  // Freeing a null block is allowed, while a null image handle is an error.
  EXPECT_EQ(kRecFree(nullptr), REC_OK);
  HIMG next = nullptr;  // a handle is never given out twice
  // Same size and depth as the freed image, the likeliest case for its memory, and with it a
  // handle made from an address, to come back.
  ASSERT_EQ(kRecCreateImg(0, 50, 40, 300, 300, 8, &next), REC_OK);
  EXPECT_NE(next, img);
  EXPECT_EQ(kRecGetImgInfo(0, img, II_CURRENT, &info), API_PARAMETER_ERR);
  EXPECT_EQ(kRecFreeImg(next), REC_OK);
  EXPECT_EQ(kRecFreeImg(copy), REC_OK);
}

TEST_F(ImageTest, ClientPixelsAreReadInTheSessionMemoryFormat) {
  // 3 x 2 pixels, 24 bits, rows bottom-up and padded to 4 bytes, colours in B-G-R order.
  ASSERT_EQ(kRecSetImgFormat(0, BOTTOM_UP, PAD_DWORDBOUNDARY, COLOR_BGR), REC_OK);
  // Three pixels take 9 bytes, padded to 12. The first triple, 0, 0, 255, is red in B-G-R order
  // and belongs to the lower left pixel, (0, 1).
  const BYTE colour[] = {/* bottom row */ 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,
                         /* top row */ 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0};
  IMG_INFO info{3, 2, 150, 150, 12, 0, 24, {}};
  HIMG img = nullptr;
  ASSERT_EQ(kRecLoadImgM(0, colour, &info, &img), REC_OK);
  OwnedPix pix = Encoded(img, II_CURRENT);
  ASSERT_TRUE(pix);
  // Expected with y counted from the top: the bytes 10, 20, 30 that open the second stored row
  // become r 30, g 20, b 10 at (0, 0).
  struct Pixel {
    int x, y, r, g, b;
  } pixels[] = {{0, 0, 30, 20, 10}, {2, 0, 90, 80, 70}, {0, 1, 255, 0, 0}, {1, 1, 0, 255, 0}, {2, 1, 0, 0, 255}};
  for (const Pixel& p : pixels) {
    l_int32 r = 0, g = 0, b = 0;
    ASSERT_EQ(pixGetRGBPixel(pix.get(), p.x, p.y, &r, &g, &b), 0);
    EXPECT_EQ((std::vector{r, g, b}), (std::vector{p.r, p.g, p.b})) << p.x << "," << p.y;
  }
  EXPECT_EQ(pixGetXRes(pix.get()), 150);
  EXPECT_EQ(kRecFreeImg(img), REC_OK);

  // 33 x 2 at 1 bit, top-down, byte rows: a set bit is black.
  ASSERT_EQ(kRecSetImgFormat(0, TOP_DOWN, PAD_BYTEBOUNDARY, COLOR_RGB), REC_OK);
  // 33 pixels need 5 bytes, and only the highest bit of the fifth is a pixel, x = 32. The first
  // row sets x = 0 and x = 32. The 0xFF in the second row sets x = 32 and seven bits of padding.
  BYTE bits[10] = {0x80, 0, 0, 0, 0x80, /* second row */ 0, 0, 0, 0, 0xFF};
  IMG_INFO mono{33, 2, 300, 300, 5, 0, 1, {}};
  ASSERT_EQ(kRecLoadImgM(0, bits, &mono, &img), REC_OK);
  EXPECT_EQ(Info(img).BytesPerLine, 5);
  OwnedPix binary = Encoded(img, II_CURRENT);
  ASSERT_TRUE(binary);
  l_uint32 value = 0;
  pixGetPixel(binary.get(), 0, 0, &value);
  EXPECT_EQ(value, 1u);
  pixGetPixel(binary.get(), 32, 0, &value);
  EXPECT_EQ(value, 1u);
  l_int32 count = 0;
  pixCountPixels(binary.get(), &count, nullptr);
  // Two pixels in the first row and one in the second; counting the padding would give 10.
  EXPECT_EQ(count, 3);  // the bits past the width are not pixels
  EXPECT_EQ(kRecFreeImg(img), REC_OK);

  // Each entry spoils one thing in the description or pixels that loaded above. In the first, 4
  // bytes hold 32 pixels where 33 are needed.
  struct Bad {
    IMG_INFO info;
    const BYTE* bits;
  } bad[] = {{{33, 2, 300, 300, 4, 0, 1, {}}, bits},   // rows shorter than the pixels
             {{33, 2, 300, 300, 5, 0, 16, {}}, bits},  // a depth without rows
             {{33, 2, 0, 300, 5, 0, 1, {}}, bits},     // no resolution
             {{0, 2, 300, 300, 5, 0, 1, {}}, bits},
             {{33, 2, 300, 300, 5, 0, 1, {}}, nullptr}};
  for (const Bad& b : bad) EXPECT_EQ(kRecLoadImgM(0, b.bits, &b.info, &img), API_PARAMETER_ERR);
  // The same pixels and description loaded under byte padding, so only the session's format makes
  // the difference below.
  ASSERT_EQ(kRecSetImgFormat(0, TOP_DOWN, PAD_DWORDBOUNDARY, COLOR_RGB), REC_OK);
  EXPECT_EQ(kRecLoadImgM(0, bits, &mono, &img), API_PARAMETER_ERR);  // 5 is no multiple of 4
  // A row order of 2 and a padding of 3 are refused, and the read-back below shows that neither
  // call changed the format.
  EXPECT_EQ(kRecSetImgFormat(0, 2, 4, 0), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSetImgFormat(0, 0, 3, 0), API_PARAMETER_ERR);
  int order = -1, padding = -1, rgb = -1;
  ASSERT_EQ(kRecGetImgFormat(0, &order, &padding, &rgb), REC_OK);
  EXPECT_EQ((std::vector{order, padding, rgb}), (std::vector{TOP_DOWN, PAD_DWORDBOUNDARY, COLOR_RGB}));
}

TEST_F(ImageTest, EncodedVariantsComeBackAsTheyWere) {
  // The encoding follows the depth: G4 TIFF for 1 bit and PNG for the others, all lossless, so the
  // pictures can be compared for equality.
  struct Case {
    int depth, iff;
  } cases[] = {{1, IFF_TIFF_G4}, {8, IFF_PNG}, {32, IFF_PNG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    OwnedPix source = Picture(80, 48, c.depth, 240);
    l_uint8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(pixWriteMemPng(&data, &size, source.get(), 0.0f), 0);
    HIMG img = nullptr;
    ASSERT_EQ(kRecDecodeImgM(0, data, size, &img), REC_OK);
    lept_free(data);
    int iff = IFF_UNKNOWN;
    OwnedPix encoded = Encoded(img, II_CURRENT, &iff);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(iff, c.iff);
    // pixEqual compares pixels and not the resolution, so the dpi is checked on its own.
    EXPECT_EQ(pixGetXRes(encoded.get()), 240);
    l_int32 same = 0;
    pixEqual(source.get(), encoded.get(), &same);
    EXPECT_TRUE(same);
    // A copy of the picture, with no encoding, is the same picture.
    PIX* copy = nullptr;
    // The caller owns the copy, so it goes straight into an OwnedPix.
    ASSERT_EQ(kRecCopyImgPicture(0, img, II_CURRENT, &copy), REC_OK);
    OwnedPix copied(copy);
    EXPECT_EQ(pixGetXRes(copied.get()), 240);
    pixEqual(source.get(), copied.get(), &same);
    EXPECT_TRUE(same);
    EXPECT_EQ(kRecFreeImg(img), REC_OK);
  }
  const char garbage[] = "these bytes are no picture of any kind";
  HIMG img = nullptr;
  EXPECT_EQ(kRecDecodeImgM(0, garbage, sizeof garbage, &img), IMG_FORMAT_ERR);
  EXPECT_EQ(kRecDecodeImgM(0, garbage, 0, &img), IMG_FORMAT_ERR);
  OwnedPix source = Picture(200, 100, 32, 100);
  l_uint8* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(pixWriteMemPng(&data, &size, source.get(), 0.0f), 0);
  // Half a PNG still starts with its signature, so the format is known and the failure is one of
  // reading, unlike the garbage above.
  EXPECT_EQ(kRecDecodeImgM(0, data, size / 2, &img), IMF_READ_ERR);
  lept_free(data);
  EXPECT_EQ(kRecDecodeImgM(0, nullptr, 10, &img), API_PARAMETER_ERR);
  EXPECT_EQ(img, nullptr);
  void* block = nullptr;
  // The handle is still null after the failed decodes, which makes it the bad argument here and in
  // the copies below.
  EXPECT_EQ(kRecEncodeImgM(0, img, II_CURRENT, &block, &size), API_PARAMETER_ERR);
  PIX* copy = nullptr;
  EXPECT_EQ(kRecCopyImgPicture(0, img, II_CURRENT, &copy), API_PARAMETER_ERR);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(kRecCopyImgPicture(0, img, II_CURRENT, nullptr), API_PARAMETER_ERR);
}

}  // namespace
