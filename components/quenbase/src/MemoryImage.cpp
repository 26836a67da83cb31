// Client pixel rows to pictures.
#include "MemoryImage.h"

#include "ImageCodec.h"

#include <cstdlib>
#include <cstring>

namespace quenbase {
namespace {

void ReadPackedRow(const BYTE* source, int64_t bytes, l_uint32* target) {
  // SET_DATA_BYTE places bytes by their position in the row, whatever the machine's byte order; a
  // plain memcpy into the 32-bit words would scramble them on a little-endian machine.
  for (int64_t i = 0; i < bytes; ++i) SET_DATA_BYTE(target, i, source[i]);
}

void ReadColourRow(const BYTE* source, int width, bool bgr, l_uint32* target) {
  for (int x = 0; x < width; ++x, source += 3) {
    BYTE r = bgr ? source[2] : source[0], b = bgr ? source[0] : source[2];
    composeRGBPixel(r, source[1], b, target + x);
  }
}

}  // namespace

// Copies the client's rows into a new picture that is handed over only at the end, so picture
// keeps its old value on every error return.
RECERR MemoryImage::Read(const BYTE* bits, const IMG_INFO& info, const MemoryFormat& format, PixPtr& picture) {
  int depth = info.BitsPerPixel;
  int64_t pixelBytes = ImageCodec::RowBytes(info.Width, depth, 1);
  int64_t stride = info.BytesPerLine;
  if (!bits || pixelBytes == 0 || info.DPIX <= 0 || info.DPIY <= 0) return API_PARAMETER_ERR;
  RECERR rc = ImageCodec::CheckSize(info.Width, info.Height);
  if (rc != REC_OK) return rc;
  // Rows may be longer than their pixels need, but not shorter, and their length must be a
  // multiple of the format's padding.
  if (stride < pixelBytes || stride % format.padding != 0) return API_PARAMETER_ERR;
  // 24-bit rows are widened to one 32-bit word per pixel; other depths keep their packed layout.
  PixPtr result(pixCreate(info.Width, info.Height, depth == 24 ? 32 : depth));
  if (!result) return MEM_ALLOCATION_ERR;
  l_uint32* rows = pixGetData(result.get());
  int wpl = pixGetWpl(result.get());
  for (int y = 0; y < info.Height; ++y) {
    // Bottom-up rows are read from the end: with a height of 3, picture row 0 comes from source
    // row 2. The 64-bit type also keeps the byte offset below from overflowing.
    int64_t sourceRow = format.lineOrder == BOTTOM_UP ? info.Height - 1 - y : y;
    const BYTE* source = bits + sourceRow * stride;
    l_uint32* target = rows + static_cast<int64_t>(y) * wpl;
    if (depth == 24) {
      ReadColourRow(source, info.Width, format.rgbOrder == COLOR_BGR, target);
    } else {
      ReadPackedRow(source, pixelBytes, target);
    }
  }
  // Packed rows are copied in whole bytes, so the bits past the width may hold client data; they
  // are cleared here.
  pixSetPadBits(result.get(), 0);
  // The 16 values become an even grey ramp from black to white, so value 5 shows as 85.
  if (depth == 4) pixSetColormap(result.get(), pixcmapCreateLinear(4, 16));
  pixSetResolution(result.get(), info.DPIX, info.DPIY);
  picture = std::move(result);
  return REC_OK;
}

int MemoryImage::RowDepth(PIX* picture, const MemoryFormat& format) {
  int depth = ImageCodec::EngineDepth(picture);
  return depth == 24 && (format.rgbOrder == COLOR_BGRA || format.rgbOrder == COLOR_ARGB) ? 32 : depth;
}

// Rounds up twice, to whole bytes and then to the padding: 5 pixels of 24 bits take 15 bytes, or
// 16 with a padding of 4. A padding below 1 counts as 1.
int64_t MemoryImage::Stride(PIX* picture, const MemoryFormat& format) {
  int64_t bytes = (static_cast<int64_t>(pixGetWidth(picture)) * RowDepth(picture, format) + 7) / 8;
  int padding = format.padding < 1 ? 1 : format.padding;
  return (bytes + padding - 1) / padding * padding;
}

void MemoryImage::WriteRow(PIX* picture, int y, const MemoryFormat& format, BYTE* target) {
  const int64_t stride = Stride(picture, format);
  // Clearing the whole stride first leaves the padding zero, since the code below writes pixel
  // bytes only.
  std::memset(target, 0, stride);
  const l_uint32* source = pixGetData(picture) + static_cast<int64_t>(y) * pixGetWpl(picture);
  const int width = pixGetWidth(picture);
  if (pixGetDepth(picture) != 32) {
    const int64_t bytes = (static_cast<int64_t>(width) * pixGetDepth(picture) + 7) / 8;
    for (int64_t i = 0; i < bytes; ++i) target[i] = static_cast<BYTE>(GET_DATA_BYTE(source, i));
    return;
  }
  for (int x = 0; x < width; ++x) {
    l_int32 r = 0, g = 0, b = 0;
    extractRGBValues(source[x], &r, &g, &b);
    // The four-byte orders get a constant opaque alpha of 255; any other order is written as red,
    // green, blue.
    switch (format.rgbOrder) {
      case COLOR_BGR:
        *target++ = static_cast<BYTE>(b), *target++ = static_cast<BYTE>(g), *target++ = static_cast<BYTE>(r);
        break;
      case COLOR_BGRA:
        *target++ = static_cast<BYTE>(b), *target++ = static_cast<BYTE>(g), *target++ = static_cast<BYTE>(r);
        *target++ = 255;
        break;
      case COLOR_ARGB:
        *target++ = 255;
        *target++ = static_cast<BYTE>(r), *target++ = static_cast<BYTE>(g), *target++ = static_cast<BYTE>(b);
        break;
      default:
        *target++ = static_cast<BYTE>(r), *target++ = static_cast<BYTE>(g), *target++ = static_cast<BYTE>(b);
    }
  }
}

RECERR MemoryImage::Write(PIX* picture, const MemoryFormat& format, IMG_INFO& info, BYTE** block) {
  const int64_t stride = Stride(picture, format);
  const int height = pixGetHeight(picture);
  BYTE* rows = static_cast<BYTE*>(std::malloc(static_cast<size_t>(stride * height)));
  if (!rows) return MEM_ALLOCATION_ERR;
  for (int y = 0; y < height; ++y) {
    int64_t place = format.lineOrder == BOTTOM_UP ? height - 1 - y : y;
    WriteRow(picture, y, format, rows + place * stride);
  }
  ImageCodec::Describe(picture, format.padding, &info);
  // Depth and row length are set after Describe so that the record matches the rows written,
  // including the four-byte colour orders.
  info.BitsPerPixel = static_cast<WORD>(RowDepth(picture, format));
  info.BytesPerLine = static_cast<LONG>(stride);
  *block = rows;
  return REC_OK;
}

}  // namespace quenbase
