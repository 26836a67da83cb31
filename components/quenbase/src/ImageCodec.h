// Pictures in files and memory blocks: the engine's file formats against Leptonica's,
// encoding and decoding, size limits and the image-information record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PixPtr.h"
#include "Quenbase.h"

namespace quenbase {

class ImageCodec {
 public:
  // Turns off Leptonica's and libtiff's messages on the standard error stream (bad files are
  // reported through result codes). Idempotent.
  static void Quiet();

  // The IMF_FORMAT of a picture Leptonica read in its format iff; -1 for one the engine
  // does not read.
  static int FormatOf(int iff);

  // The code for data that could not be read: IMF_READ_ERR when its first bytes (up to 12)
  // announce a format the engine reads, else IMG_FORMAT_ERR.
  static RECERR Unreadable(const uint8_t* head, size_t size);

  // True for IMF_FORMAT values the engine has a codec for (PCX, DCX and BMP RLE: a writer
  // only; MAX and JBIG2: none).
  static bool Supported(int format);

  // Size limits of loaded pictures (IMG_SIZE_ERR outside them): pixels, and with the
  // resolution (kDefaultDpi where it is 0) inches.
  static RECERR CheckLoadPixels(int64_t width, int64_t height);
  static RECERR CheckLoadSize(int64_t width, int64_t height, int xdpi, int ydpi);
  // The limit of made pictures: 1 to kMaxPixels either way (API_PARAMETER_ERR below,
  // IMG_SIZE_ERR above).
  static RECERR CheckSize(int64_t width, int64_t height);

  static constexpr int kMaxPixels = 32000;
  static constexpr int kMaxInches = 100;
  static constexpr int kMinPixels = 16;

  // A block in PNG, or TIFF G4 for 1 bit per pixel, in memory from malloc.
  static RECERR Encode(PIX* picture, void** block, size_t* size);
  // The first picture of a block in any format Leptonica reads, normalised.
  static RECERR Decode(const void* block, size_t size, PixPtr& picture);

  // Bits per pixel as the engine reports them (32-bit RGB is 24).
  static int EngineDepth(const PIX* picture);
  // Bytes of a row of width pixels at bitsPerPixel, rounded up to padding; 0 for a depth
  // other than 1, 4, 8 or 24.
  static int64_t RowBytes(int64_t width, int bitsPerPixel, int padding);
  // Fills the record for a picture; BytesPerLine with the given row padding.
  static void Describe(PIX* picture, int padding, IMG_INFO* info);
};

}  // namespace quenbase
