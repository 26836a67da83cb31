// Pictures in files and memory blocks.
#include "ImageCodec.h"

#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "PictureConversions.h"

namespace quenbase {

// The settings hold for the whole process, so they also silence any other user of these libraries
// in it. Later calls, from whichever thread, only check the flag.
void ImageCodec::Quiet() {
  static std::once_flag once;
  std::call_once(once, [] {
    setMsgSeverity(L_SEVERITY_NONE);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

int ImageCodec::FormatOf(int iff) {
  switch (iff) {
    case IFF_TIFF: return FF_TIFNO;
    case IFF_TIFF_PACKBITS: return FF_TIFPB;
    case IFF_TIFF_RLE: return FF_TIFHU;
    case IFF_TIFF_G3: return FF_TIFG31;
    case IFF_TIFF_G4: return FF_TIFG4;
    case IFF_TIFF_LZW: return FF_TIFLZW;
    case IFF_TIFF_ZIP: return FF_TIFLZW;  // no format of its own: the nearest lossless one
    case IFF_TIFF_JPEG: return FF_TIFJPGNEW;
    // A JPEG file is reported as this one format, whatever quality it was written with.
    case IFF_JFIF_JPEG: return FF_JPG_SUPERB;
    case IFF_PNG: return FF_PNG;
    case IFF_GIF: return FF_GIF;
    case IFF_PNM: return FF_PNM;
    case IFF_WEBP: return FF_WEBP;
    case IFF_BMP: return FF_BMP_NO;
    default: return -1;
  }
}

// The size test comes first because the format search looks at the first 12 bytes. A PNG with a
// good signature and a damaged body gives IMF_READ_ERR; plain text gives IMG_FORMAT_ERR.
RECERR ImageCodec::Unreadable(const uint8_t* head, size_t size) {
  l_int32 iff = IFF_UNKNOWN;
  if (size < 12 || findFileFormatBuffer(head, &iff) != 0) return IMG_FORMAT_ERR;
  return FormatOf(iff) >= 0 ? IMF_READ_ERR : IMG_FORMAT_ERR;
}

// The range tests depend on the order of the format values: a value inserted between the bounds
// counts as supported without a change here.
bool ImageCodec::Supported(int format) {
  return (format >= FF_TIFNO && format <= FF_WEBP) || format == FF_TIFJPGNEW ||
         (format >= FF_PDF_MIN && format <= FF_PDF_MRC_SUPERB);
}

RECERR ImageCodec::CheckSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return API_PARAMETER_ERR;
  return width > kMaxPixels || height > kMaxPixels ? IMG_SIZE_ERR : REC_OK;
}

RECERR ImageCodec::CheckLoadPixels(int64_t width, int64_t height) {
  bool inside = width >= kMinPixels && height >= kMinPixels && width <= kMaxPixels && height <= kMaxPixels;
  return inside ? REC_OK : IMG_SIZE_ERR;
}

// Whichever limit is smaller decides. At 300 dpi, 100 inches are 30000 pixels, so a width of 31000
// is refused although it is below kMaxPixels; at 600 dpi the pixel limit is reached first.
RECERR ImageCodec::CheckLoadSize(int64_t width, int64_t height, int xdpi, int ydpi) {
  if (CheckLoadPixels(width, height) != REC_OK) return IMG_SIZE_ERR;
  if (xdpi <= 0) xdpi = kDefaultDpi;
  if (ydpi <= 0) ydpi = kDefaultDpi;
  if (width > static_cast<int64_t>(kMaxInches) * xdpi || height > static_cast<int64_t>(kMaxInches) * ydpi) {
    return IMG_SIZE_ERR;
  }
  return REC_OK;
}

// Both encodings are lossless. The caller owns the block and releases it with kRecFree; block and
// size are written only on success.
RECERR ImageCodec::Encode(PIX* picture, void** block, size_t* size) {
  Quiet();
  l_uint8* data = nullptr;
  size_t bytes = 0;
  l_ok failed = pixGetDepth(picture) == 1 ? pixWriteMemTiff(&data, &bytes, picture, IFF_TIFF_G4)
                                          : pixWriteMemPng(&data, &bytes, picture, 0.0f);
  if (failed || !data) {
    // A failed writer may have left a partial buffer; freeing null is harmless.
    std::free(data);
    return IMF_WRITE_ERR;
  }
  *block = data;
  *size = bytes;
  return REC_OK;
}

RECERR ImageCodec::Decode(const void* block, size_t size, PixPtr& picture) {
  Quiet();
  const auto* data = static_cast<const l_uint8*>(block);
  l_int32 iff = IFF_UNKNOWN, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  // The header is read first so that an oversized picture is refused before memory is taken for
  // its pixels.
  if (size < 12 || pixReadHeaderMem(data, size, &iff, &w, &h, &bps, &spp, &cmap) != 0) return Unreadable(data, size);
  if (FormatOf(iff) < 0) return IMG_FORMAT_ERR;
  RECERR rc = CheckSize(w, h);
  // A zero size in the header is a fault of the data, not of the caller's arguments, so the code
  // is changed to a read error.
  if (rc != REC_OK) return rc == API_PARAMETER_ERR ? IMF_READ_ERR : rc;
  PixPtr decoded = PictureConversions::Normalize(PixPtr(pixReadMem(data, size)));
  if (!decoded) return IMF_READ_ERR;
  picture = std::move(decoded);
  return REC_OK;
}

int ImageCodec::EngineDepth(const PIX* picture) {
  int depth = pixGetDepth(const_cast<PIX*>(picture));
  return depth == 32 ? 24 : depth;
}

int64_t ImageCodec::RowBytes(int64_t width, int bitsPerPixel, int padding) {
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) return 0;
  if (padding < 1) padding = 1;
  // Rounds up twice, first to whole bytes and then to the padding. Ten pixels at 1 bit take 2
  // bytes, or 4 with a padding of 4; at 24 bits they take 30, or 32.
  int64_t bytes = (width * bitsPerPixel + 7) / 8;
  return (bytes + padding - 1) / padding * padding;
}

void ImageCodec::Describe(PIX* picture, int padding, IMG_INFO* info) {
  std::memset(info, 0, sizeof *info);
  info->Width = pixGetWidth(picture);
  info->Height = pixGetHeight(picture);
  info->DPIX = pixGetXRes(picture);
  info->DPIY = pixGetYRes(picture);
  info->BitsPerPixel = static_cast<WORD>(EngineDepth(picture));
  // Counted at the reported depth: a colour row takes 3 bytes per pixel here although the picture
  // holds 4.
  info->BytesPerLine = static_cast<LONG>(RowBytes(info->Width, info->BitsPerPixel, padding));
  info->IsPalette = pixGetColormap(picture) ? 1 : 0;
}

}  // namespace quenbase
