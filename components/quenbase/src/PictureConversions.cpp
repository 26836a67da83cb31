// Conversions between pictures.
#include "PictureConversions.h"

#include <algorithm>

#include "Quenbase.h"

namespace quenbase {
namespace {

// Lays the alpha over white, then marks the result as three samples so that later code does not
// read alpha from it.
PixPtr Depth32WithoutAlpha(PixPtr picture) {
  if (pixGetSpp(picture.get()) != 4) return picture;
  PixPtr blended(pixAlphaBlendUniform(picture.get(), 0xffffff00));
  if (blended) pixSetSpp(blended.get(), 3);
  return blended;
}

// The parameter owns the picture throughout: a case that makes a new one frees the old on return.
PixPtr ToEngineDepth(PixPtr picture) {
  PIX* pix = picture.get();
  switch (pixGetDepth(pix)) {
    case 1:
      return pixGetColormap(pix) ? PixPtr(pixRemoveColormap(pix, REMOVE_CMAP_TO_BINARY)) : std::move(picture);
    case 2:
      // Without a palette the values spread over the full range, so 2 becomes 170.
      return PixPtr(pixConvertTo8(pix, pixGetColormap(pix) ? 1 : 0));
    case 4:
      // The added palette has 16 even grey steps, so value 5 shows as 85 and 15 as 255.
      if (!pixGetColormap(pix)) pixSetColormap(pix, pixcmapCreateLinear(4, 16));
      return picture;
    case 8:
      return picture;
    case 16:
      return PixPtr(pixConvert16To8(pix, L_MS_BYTE));
    case 24:
      return PixPtr(pixConvert24To32(pix));
    case 32:
      return Depth32WithoutAlpha(std::move(picture));
    default:
      return nullptr;
  }
}

}  // namespace

PixPtr PictureConversions::Normalize(PixPtr picture) {
  if (!picture) return nullptr;
  PixPtr result = ToEngineDepth(std::move(picture));
  if (!result) return nullptr;
  // One missing resolution replaces both, so 300 by 0 becomes kDefaultDpi both ways.
  if (pixGetXRes(result.get()) <= 0 || pixGetYRes(result.get()) <= 0) {
    pixSetResolution(result.get(), kDefaultDpi, kDefaultDpi);
  }
  return result;
}

// May return a clone that shares its pixels with the input, so the result must not be written to.
PixPtr PictureConversions::Gray(PIX* picture) {
  if (pixGetDepth(picture) == 8 && !pixGetColormap(picture)) return PixPtr(pixClone(picture));
  return PixPtr(pixConvertTo8(picture, 0));
}

PixPtr PictureConversions::Unpaletted(PIX* picture) {
  PixPtr result(pixRemoveColormap(picture, REMOVE_CMAP_BASED_ON_SRC));
  if (result) pixCopyResolution(result.get(), picture);
  return result;
}

PixPtr PictureConversions::BlackAndWhite(PIX* picture) {
  if (pixGetDepth(picture) == 1) return PixPtr(pixCopy(nullptr, picture));
  PixPtr gray = Gray(picture);
  if (!gray) return nullptr;
  // A global Otsu threshold, split from the picture's histogram (Leptonica's adaptive
  // threshold over one tile gives the same, through three copies of the picture).
  NUMA* histogram = pixGetGrayHistogram(gray.get(), 1);
  l_int32 threshold = 0;
  // Among splits scoring within 10% of the best, the one where the histogram is lowest wins.
  // Pixels darker than the threshold become black.
  const bool split = histogram && numaSplitDistribution(histogram, 0.1f, &threshold, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr) == 0;
  numaDestroy(&histogram);
  if (!split) return nullptr;
  PixPtr result(pixThresholdToBinary(gray.get(), threshold));
  if (result) pixCopyResolution(result.get(), picture);
  return result;
}

PixPtr PictureConversions::Thumbnail(PIX* picture) {
  // One-bit and paletted pictures turn grey first, so that scaling can blend their shades.
  PixPtr source = pixGetDepth(picture) == 1 || pixGetColormap(picture) ? Gray(picture) : PixPtr(pixClone(picture));
  if (!source) return nullptr;
  int w = pixGetWidth(source.get()), h = pixGetHeight(source.get());
  // Never enlarges: 2000 by 1000 gives scale 0.064 and 128 by 64. A very thin side is kept at 1
  // pixel.
  double scale = std::min(1.0, static_cast<double>(kThumbnailSize) / std::max(w, h));
  int tw = std::max(1, static_cast<int>(w * scale + 0.5)), th = std::max(1, static_cast<int>(h * scale + 0.5));
  PixPtr result(pixScaleToSize(source.get(), tw, th));
  if (result) {
    // The resolution shrinks with the pixels to keep the printed size: 300 dpi at scale 0.064
    // becomes 19.
    pixSetResolution(result.get(), std::max(1, static_cast<int>(pixGetXRes(picture) * scale + 0.5)),
                     std::max(1, static_cast<int>(pixGetYRes(picture) * scale + 0.5)));
  }
  return result;
}

}  // namespace quenbase
