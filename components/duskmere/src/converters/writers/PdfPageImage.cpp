/*
 * Turns a Leptonica image into a libharu image of the PDF. Load first brings the image to 1, 8 or
 * 32 bits per pixel without a colour map, then picks the loader for that depth. The caller's image
 * is neither changed nor freed; converted copies belong to a PixHolder. Loaders signal failure
 * with null, which Load turns into an error in result; on success result is left alone.
 */
#include "PdfPageImage.h"

#include <leptonica/allheaders.h>

#include <vector>

namespace duskmere::writers {
namespace {

// Owns a Leptonica image made for the conversion.
struct PixHolder {
  Pix* pix = nullptr;
  // pixDestroy accepts a null image, so a holder that was never filled needs no test.
  ~PixHolder() { pixDestroy(&pix); }
};

// Used for colour images only; LoadColour handles Lossless before asking, so it does not reach the
// default here.
int JpegQuality(ImageQuality quality) {
  switch (quality) {
    case ImageQuality::Low: return 50;
    case ImageQuality::Medium: return 75;
    default: return 90;
  }
}

}  // namespace

HPDF_Image PdfPageImage::Load(HPDF_Doc pdf, Pix* pix, ImageQuality quality, WriteResult& result) {
  PixHolder converted;
  Pix* source = pix;
  // With a colour map the pixels are indexes, not shades, so it has to go before the depth is
  // judged.
  if (pixGetColormap(source)) {
    converted.pix = pixRemoveColormap(source, REMOVE_CMAP_BASED_ON_SRC);
    source = converted.pix;
  }
  if (source && pixGetDepth(source) != 1 && pixGetDepth(source) != 8 && pixGetDepth(source) != 32) {
    // Depths such as 2, 4 and 16 become 8-bit grey, and 24 becomes 32. The old copy is freed only
    // afterwards, because source may point to it. A failed conversion leaves source null and ends
    // in the error below.
    Pix* next = pixGetDepth(source) == 24 ? pixConvert24To32(source) : pixConvertTo8(source, 0);
    pixDestroy(&converted.pix);
    converted.pix = next;
    source = next;
  }
  HPDF_Image image = nullptr;
  if (source) {
    switch (pixGetDepth(source)) {
      case 1: image = LoadBlackAndWhite(pdf, source); break;
      case 8: image = LoadGrey(pdf, source); break;
      default: image = LoadColour(pdf, source, quality); break;
    }
  }
  if (!image) result = WriteResult::Fail(E_FAIL, "a page image could not be put into the PDF");
  return image;
}

HPDF_Image PdfPageImage::LoadBlackAndWhite(HPDF_Doc pdf, Pix* pix) {
  // Leptonica keeps pixels in 32-bit words; PDF wants the bytes of each row in order.
  PixHolder bytes{pixEndianByteSwapNew(pix)};
  if (!bytes.pix) return nullptr;
  const auto* data = reinterpret_cast<const HPDF_BYTE*>(pixGetData(bytes.pix));
  // Rows are padded to whole 32-bit words, so the row length comes from the word count: 100 pixels
  // take 4 words, or 16 bytes.
  return HPDF_Image_LoadRaw1BitImageFromMem(pdf, data, pixGetWidth(pix), pixGetHeight(pix),
                                            static_cast<HPDF_UINT>(pixGetWpl(pix) * 4), HPDF_FALSE, HPDF_TRUE);
}

HPDF_Image PdfPageImage::LoadGrey(HPDF_Doc pdf, Pix* pix) {
  const l_int32 width = pixGetWidth(pix);
  const l_int32 height = pixGetHeight(pix);
  // libharu gets rows without padding. A row 10 pixels wide fills 12 bytes in Leptonica, of which
  // 10 are copied.
  std::vector<HPDF_BYTE> bytes(static_cast<size_t>(width) * static_cast<size_t>(height));
  const l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  for (l_int32 y = 0; y < height; ++y) {
    const l_uint32* line = data + static_cast<ptrdiff_t>(y) * wpl;
    HPDF_BYTE* row = bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    // GET_DATA_BYTE allows for the byte order inside the 32-bit words, which a plain copy of the
    // row would not.
    for (l_int32 x = 0; x < width; ++x) row[x] = static_cast<HPDF_BYTE>(GET_DATA_BYTE(line, x));
  }
  return HPDF_LoadRawImageFromMem(pdf, bytes.data(), static_cast<HPDF_UINT>(width), static_cast<HPDF_UINT>(height),
                                  HPDF_CS_DEVICE_GRAY, 8);
}

HPDF_Image PdfPageImage::LoadColour(HPDF_Doc pdf, Pix* pix, ImageQuality quality) {
  if (quality != ImageQuality::Lossless) {
    l_uint8* jpeg = nullptr;
    size_t size = 0;
    if (pixWriteMemJpeg(&jpeg, &size, pix, JpegQuality(quality), 0) != 0 || !jpeg) return nullptr;
    HPDF_Image image = HPDF_LoadJpegImageFromMem(pdf, jpeg, static_cast<HPDF_UINT>(size));
    // The JPEG buffer was allocated by Leptonica, so it goes back through its own free function,
    // whether or not libharu made an image.
    lept_free(jpeg);
    return image;
  }
  const l_int32 width = pixGetWidth(pix);
  const l_int32 height = pixGetHeight(pix);
  // Three bytes per pixel: red, green and blue are kept and the fourth byte of each 32-bit pixel
  // is dropped.
  std::vector<HPDF_BYTE> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  HPDF_BYTE* out = bytes.data();
  for (l_int32 y = 0; y < height; ++y) {
    const l_uint32* line = pixGetData(pix) + static_cast<ptrdiff_t>(y) * pixGetWpl(pix);
    for (l_int32 x = 0; x < width; ++x) {
      l_int32 r = 0;
      l_int32 g = 0;
      l_int32 b = 0;
      extractRGBValues(line[x], &r, &g, &b);
      *out++ = static_cast<HPDF_BYTE>(r);
      *out++ = static_cast<HPDF_BYTE>(g);
      *out++ = static_cast<HPDF_BYTE>(b);
    }
  }
  return HPDF_LoadRawImageFromMem(pdf, bytes.data(), static_cast<HPDF_UINT>(width), static_cast<HPDF_UINT>(height),
                                  HPDF_CS_DEVICE_RGB, 8);
}

}  // namespace duskmere::writers
