// Client pixel rows to pictures.
#include "MemoryImage.h"

#include "ImageCodec.h"

namespace quenbase {
namespace {

void ReadPackedRow(const BYTE* source, int64_t bytes, l_uint32* target) {
  for (int64_t i = 0; i < bytes; ++i) SET_DATA_BYTE(target, i, source[i]);
}

void ReadColourRow(const BYTE* source, int width, bool bgr, l_uint32* target) {
  for (int x = 0; x < width; ++x, source += 3) {
    BYTE r = bgr ? source[2] : source[0], b = bgr ? source[0] : source[2];
    composeRGBPixel(r, source[1], b, target + x);
  }
}

}  // namespace

RECERR MemoryImage::Read(const BYTE* bits, const IMG_INFO& info, const MemoryFormat& format, PixPtr& picture) {
  int depth = info.BitsPerPixel;
  int64_t pixelBytes = ImageCodec::RowBytes(info.Width, depth, 1);
  int64_t stride = info.BytesPerLine;
  if (!bits || pixelBytes == 0 || info.DPIX <= 0 || info.DPIY <= 0) return API_PARAMETER_ERR;
  RECERR rc = ImageCodec::CheckSize(info.Width, info.Height);
  if (rc != REC_OK) return rc;
  if (stride < pixelBytes || stride % format.padding != 0) return API_PARAMETER_ERR;
  PixPtr result(pixCreate(info.Width, info.Height, depth == 24 ? 32 : depth));
  if (!result) return MEM_ALLOCATION_ERR;
  l_uint32* rows = pixGetData(result.get());
  int wpl = pixGetWpl(result.get());
  for (int y = 0; y < info.Height; ++y) {
    int64_t sourceRow = format.lineOrder == BOTTOM_UP ? info.Height - 1 - y : y;
    const BYTE* source = bits + sourceRow * stride;
    l_uint32* target = rows + static_cast<int64_t>(y) * wpl;
    if (depth == 24) {
      ReadColourRow(source, info.Width, format.rgbOrder == COLOR_BGR, target);
    } else {
      ReadPackedRow(source, pixelBytes, target);
    }
  }
  pixSetPadBits(result.get(), 0);
  if (depth == 4) pixSetColormap(result.get(), pixcmapCreateLinear(4, 16));
  pixSetResolution(result.get(), info.DPIX, info.DPIY);
  picture = std::move(result);
  return REC_OK;
}

}  // namespace quenbase
