// The image edits, analyses and palette functions of image-file work, on engine images
// through Leptonica.
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CurrentVariant.h"
#include "ImageCodec.h"
#include "PictureConversions.h"
#include "Quenbase.h"

namespace quenbase {
namespace {

// 256 entries of three bytes each, red, green, blue. Buffers passed to kRecGetImgPalette and
// kRecSetImgPalette must have this full size, however few colours are in use.
constexpr int kPaletteBytes = 768;

// The part of rect inside the picture (the whole picture for a null rect); null when
// nothing of it is inside. Coordinates are taken in 64 bits.
BOX* ClippedBox(PIX* picture, const RECT* rect) {
  // Right and bottom are exclusive. On a 100 x 200 picture the rect (-10, 5, 50, 500) is clipped
  // to left 0, top 5, right 50, bottom 200, which gives a box at (0, 5) of 50 x 195.
  const int64_t width = pixGetWidth(picture), height = pixGetHeight(picture);
  int64_t left = 0, top = 0, right = width, bottom = height;
  if (rect) {
    left = std::max<int64_t>(rect->left, 0);
    top = std::max<int64_t>(rect->top, 0);
    right = std::min<int64_t>(rect->right, width);
    bottom = std::min<int64_t>(rect->bottom, height);
  }
  // Catches empty and reversed rects as well as those wholly outside. After this test the values
  // lie within the picture, so the casts to 32 bits lose nothing.
  if (left >= right || top >= bottom) return nullptr;
  return boxCreate(static_cast<l_int32>(left), static_cast<l_int32>(top), static_cast<l_int32>(right - left),
                   static_cast<l_int32>(bottom - top));
}

// boxDestroy wants the address of the pointer because it also sets it to null; here that clears
// only the parameter's copy.
struct BoxDeleter {
  void operator()(BOX* box) const { boxDestroy(&box); }
};
using BoxPtr = std::unique_ptr<BOX, BoxDeleter>;

// Makes the box white in place.
void Whiten(PIX* picture, BOX* box) {
  if (pixGetDepth(picture) == 1) {
    pixClearInRect(picture, box);  // 0 is white
    return;
  }
  PIXCMAP* palette = pixGetColormap(picture);
  if (!palette) {
    pixSetInRect(picture, box);  // all bits set is white
    return;
  }
  // Setting all bits in a paletted picture would select the last index, whatever its colour. The
  // index closest to white is filled in instead, so a palette without pure white gives its nearest
  // colour.
  l_int32 white = 0;
  pixcmapGetNearestIndex(palette, 255, 255, 255, &white);
  pixSetInRectArbitrary(picture, box, static_cast<l_uint32>(white));
}

// Inverts the box in place (the colours of a paletted picture, not its indices).
PIX* Inverted(PIX* picture, BOX* box) {
  // Inverting indices would pick unrelated palette entries, so a paletted picture is first turned
  // into a plain grey or colour one, whichever its palette calls for. In that case the picture
  // passed in stays untouched and the result is a new one.
  PixPtr plain(pixGetColormap(picture) ? pixRemoveColormap(picture, REMOVE_CMAP_BASED_ON_SRC) : nullptr);
  PIX* target = plain ? plain.get() : picture;
  // pixInvert works on a whole picture, so the box is copied out, inverted by itself and copied
  // back to the same place.
  PixPtr area(pixClipRectangle(target, box, nullptr));
  if (!area) return nullptr;
  pixInvert(area.get(), area.get());
  pixRasterop(target, box->x, box->y, box->w, box->h, PIX_SRC, area.get(), 0, 0);
  // Either way the caller receives a reference it owns: the new picture is handed over, while the
  // one edited in place gets an extra reference.
  return plain ? plain.release() : pixClone(picture);
}

// The picture at bitsPerPixel (0 keeps the depth).
PixPtr AtDepth(PIX* picture, int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 0: return PixPtr(pixCopy(nullptr, picture));
    case 1: return PictureConversions::BlackAndWhite(picture);
    case 8: return PictureConversions::Gray(picture);
    // Leptonica keeps 24-bit colour in 32-bit pixels, so the result has a depth of 32.
    case 24: return PixPtr(pixConvertTo32(picture));
    default: return nullptr;
  }
}

// The picture scaled to size (a copy of its own when size is null).
PixPtr Sized(PIX* picture, const SIZE* size) {
  // Without a size the result is a further reference to the same pixels, not a second set of them.
  // A caller that wants to change it must make its own picture first, as PaletteSwapped does.
  return PixPtr(size ? pixScaleToSize(picture, size->cx, size->cy) : pixClone(picture));
}

// A paletted picture without its palette, a colour one with a palette, others as they are.
PixPtr PaletteSwapped(PIX* picture) {
  if (pixGetColormap(picture)) return PixPtr(pixRemoveColormap(picture, REMOVE_CMAP_BASED_ON_SRC));
  // The second argument allows dithering when the colours have to be reduced to fit a palette.
  if (pixGetDepth(picture) == 32) return PixPtr(pixConvertRGBToColormap(picture, 1));
  return PixPtr(pixCopy(nullptr, picture));
}

struct PtaDeleter {
  void operator()(PTA* pta) const { ptaDestroy(&pta); }
};
using PtaPtr = std::unique_ptr<PTA, PtaDeleter>;

// Null when Leptonica cannot allocate the array; the loop condition then skips the filling, and
// the caller tests the result.
PtaPtr Points(const POINT* points, int count) {
  PtaPtr pta(ptaCreate(count));
  for (int i = 0; pta && i < count; ++i)
    ptaAddPt(pta.get(), static_cast<float>(points[i].x), static_cast<float>(points[i].y));
  return pta;
}

// The current variant mapped by map(picture), then scaled to size when given.
template <class Map>
RECERR MapCurrent(int sid, HIMG img, const SIZE* size, Map map) {
  // The size is checked before the picture is touched, so a bad one costs no mapping work and
  // changes nothing.
  if (size) {
    const RECERR rc = ImageCodec::CheckSize(size->cx, size->cy);
    if (rc != REC_OK) return rc;
  }
  return ChangeCurrent(sid, img, [&](PIX* picture) -> PIX* {
    // The mapped picture is owned here and freed after scaling; release passes the scaled one on
    // to ChangeCurrent. A failed mapping or scaling comes back as null.
    PixPtr mapped(map(picture));
    return mapped ? Sized(mapped.get(), size).release() : nullptr;
  });
}

// Takes over the picture and registers it as a new engine image. A null picture counts as a failed
// allocation, so callers can pass on a result without testing it.
RECERR AddPicture(PixPtr picture, HIMG* out) {
  if (!picture) return MEM_ALLOCATION_ERR;
  return EngineHandles::AddImage(std::make_shared<EngineImage>(std::move(picture)), out);
}

// Runs read(picture) with a variant of a live image in a live session.
template <class Read>
RECERR ReadVariant(int sid, HIMG img, int index, Read read) {
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  // Holds the code of read, which WithVariant does not see. An error of WithVariant itself takes
  // precedence over it.
  RECERR result = REC_OK;
  rc = image->WithVariant(index, [&](PIX* picture) { result = read(picture); });
  return rc != REC_OK ? rc : result;
}

}  // namespace
}  // namespace quenbase

using namespace quenbase;

RECERR kRecClearImgArea(int sid, HIMG img, const RECT* rect) {
  return ChangeCurrent(sid, img, [rect](PIX* picture) -> PIX* {
    // A rect that misses the picture gives no box, and null is returned with no pixel changed.
    BoxPtr box(ClippedBox(picture, rect));
    if (!box) return nullptr;
    Whiten(picture, box.get());
    return pixClone(picture);
  });
}

RECERR kRecInvertImgArea(int sid, HIMG img, const RECT* rect) {
  return ChangeCurrent(sid, img, [rect](PIX* picture) -> PIX* {
    BoxPtr box(ClippedBox(picture, rect));
    return box ? Inverted(picture, box.get()) : nullptr;
  });
}

RECERR kRecTransformImg(int sid, HIMG img, int index, const RECT* rect, const SIZE* size, WORD bitsPerPixel,
                        HIMG* out) {
  // Selecting a part of the picture is not supported here: a rect of any kind is refused, and
  // kRecCutImgArea does that job.
  if (!out || rect) return API_PARAMETER_ERR;
  if (bitsPerPixel != 0 && bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) return API_PARAMETER_ERR;
  if (size) {
    const RECERR rc = ImageCodec::CheckSize(size->cx, size->cy);
    if (rc != REC_OK) return rc;
  }
  // Filled inside the callback and registered only after the read has succeeded, so a failed read
  // leaves *out as it was.
  PixPtr made;
  RECERR rc = ReadVariant(sid, img, index, [&](PIX* picture) {
    // Scaling comes before the depth change, so a request for 1 bit thresholds the scaled picture
    // instead of scaling an already thresholded one.
    PixPtr scaled(size ? pixScaleToSize(picture, size->cx, size->cy) : nullptr);
    if (size && !scaled) return MEM_ALLOCATION_ERR;
    made = AtDepth(scaled ? scaled.get() : picture, bitsPerPixel);
    return made ? REC_OK : MEM_ALLOCATION_ERR;
  });
  return rc != REC_OK ? rc : AddPicture(std::move(made), out);
}

RECERR kRecTransformImgPalette(int sid, HIMG img, int index, const RECT* rect, const SIZE* size, HIMG* out) {
  if (!out || rect) return API_PARAMETER_ERR;
  if (size) {
    const RECERR rc = ImageCodec::CheckSize(size->cx, size->cy);
    if (rc != REC_OK) return rc;
  }
  PixPtr made;
  RECERR rc = ReadVariant(sid, img, index, [&](PIX* picture) {
    PixPtr sized = Sized(picture, size);
    // PaletteSwapped builds a new picture in each of its cases, so the result does not share
    // pixels with the image even when no size was given.
    made = sized ? PaletteSwapped(sized.get()) : nullptr;
    return made ? REC_OK : MEM_ALLOCATION_ERR;
  });
  return rc != REC_OK ? rc : AddPicture(std::move(made), out);
}

RECERR kRecTransformImgByPoints(int sid, HIMG img, const SIZE* size, const POINT* original, const POINT* transformed,
                                int count) {
  if (!original || !transformed || count < 3) return API_PARAMETER_ERR;
  // Three point pairs fix an affine mapping and four a projective one, which can also correct
  // perspective. Pairs beyond the fourth are ignored: with count 6, the first four are used.
  const int used = count >= 4 ? 4 : 3;
  PtaPtr from = Points(original, used), to = Points(transformed, used);
  if (!from || !to) return MEM_ALLOCATION_ERR;
  return MapCurrent(sid, img, size, [&](PIX* picture) {
    // Leptonica takes the destination points before the source points, hence to before from;
    // swapping them would apply the inverse mapping. Areas with no source pixel become white.
    return used == 4 ? pixProjectiveSampledPta(picture, to.get(), from.get(), L_BRING_IN_WHITE)
                     : pixAffineSampledPta(picture, to.get(), from.get(), L_BRING_IN_WHITE);
  });
}

RECERR kRecTransformImgByMatrix(int sid, HIMG img, const SIZE* size, const double* matrix) {
  if (!matrix) return API_PARAMETER_ERR;
  // Eight values are read from matrix. The sampler goes through the result's pixels and looks up
  // the source of each, so they map result to source: x' = (ax + by + c) / (gx + hy + 1), and y'
  // likewise with d, e, f.
  l_float32 coefficients[8];
  for (int i = 0; i < 8; ++i) coefficients[i] = static_cast<l_float32>(matrix[i]);
  return MapCurrent(sid, img, size,
                    [&](PIX* picture) { return pixProjectiveSampled(picture, coefficients, L_BRING_IN_WHITE); });
}

RECERR kRecCutImgArea(int sid, HIMG img, int index, const RECT* rect, HIMG* out) {
  if (!out || !rect) return API_PARAMETER_ERR;
  PixPtr made;
  RECERR rc = ReadVariant(sid, img, index, [&](PIX* picture) {
    BoxPtr box(ClippedBox(picture, rect));
    // A rect partly outside yields a smaller cutting, but one wholly outside is a caller's error,
    // unlike a failed allocation below.
    if (!box) return API_PARAMETER_ERR;
    made.reset(pixClipRectangle(picture, box.get(), nullptr));
    return made ? REC_OK : MEM_ALLOCATION_ERR;
  });
  return rc != REC_OK ? rc : AddPicture(std::move(made), out);
}

RECERR kRecConvertImg2BW(int sid, HIMG img, int /*conversion*/, int brightness, int threshold,
                         int /*resolutionEnhancement*/, HIMG* out) {
  if (!out || brightness < 0 || brightness > 100 || threshold < 0 || threshold > 255) return API_PARAMETER_ERR;
  PixPtr made;
  RECERR rc = ReadVariant(sid, img, II_CURRENT, [&](PIX* picture) {
    if (pixGetDepth(picture) == 1) {
      // A bitonal picture is copied as it is; brightness and threshold have no effect on it.
      made.reset(pixCopy(nullptr, picture));
    } else {
      PixPtr gray = PictureConversions::Gray(picture);
      if (!gray) return MEM_ALLOCATION_ERR;
      // Brightness above 50 lightens: fewer grey levels count as black.
      const int level = std::clamp(threshold - (brightness - 50) * 255 / 100, 0, 256);
      made.reset(pixThresholdToBinary(gray.get(), level));
      // The resolution is taken from the source picture, so it does not depend on what the grey
      // step kept.
      if (made) pixCopyResolution(made.get(), picture);
    }
    return made ? REC_OK : MEM_ALLOCATION_ERR;
  });
  return rc != REC_OK ? rc : AddPicture(std::move(made), out);
}

RECERR kRec3DDeskewImg(int sid, HIMG img) { return kRecDeskewImg(sid, img, 0); }

RECERR kRecDetectBlankPage(int sid, HIMG img, int* blank) {
  if (!blank) return API_PARAMETER_ERR;
  return ReadVariant(sid, img, II_BW, [&](PIX* picture) {
    const int width = pixGetWidth(picture), height = pixGetHeight(picture);
    // A twentieth is left out on each side, so marks near the edges do not count. Pictures under
    // 20 pixels wide or high get a margin of 0 in that direction.
    const int marginX = width / 20, marginY = height / 20;
    BoxPtr inner(boxCreate(marginX, marginY, width - 2 * marginX, height - 2 * marginY));
    PixPtr area(inner ? pixClipRectangle(picture, inner.get(), nullptr) : nullptr);
    if (!area) return MEM_ALLOCATION_ERR;
    l_int32 black = 0;
    pixCountPixels(area.get(), &black, nullptr);
    // Blank means that less than one pixel in a thousand is black. A 2000 x 3000 page has an inner
    // area of 1800 x 2700 = 4860000 pixels, so 4859 black ones still pass as blank and 4860 do
    // not. 64 bits keep the products from overflowing.
    const int64_t pixels = static_cast<int64_t>(pixGetWidth(area.get())) * pixGetHeight(area.get());
    *blank = static_cast<int64_t>(black) * 1000 < pixels ? 1 : 0;
    return REC_OK;
  });
}

RECERR kRecDetectImgSkew(int sid, HIMG img, int* slope, int* rotation) {
  if (!slope || !rotation) return API_PARAMETER_ERR;
  return ReadVariant(sid, img, II_BW, [&](PIX* picture) {
    // The angle comes in degrees and is returned as a slope in thousandths with the sign turned: 2
    // degrees give -tan(2) * 1000, rounded to -35. The rotation is not measured and is always
    // reported as ROT_NO.
    l_float32 angle = 0, confidence = 0;
    // A picture too faint to measure has no skew.
    if (pixFindSkew(picture, &angle, &confidence) != 0 || confidence <= 0) angle = 0;
    // The slope that kRecDeskewImg straightens: it turns by -atan(slope / 1000).
    *slope = static_cast<int>(std::lround(-std::tan(angle * M_PI / 180.0) * 1000.0));
    *rotation = ROT_NO;
    return REC_OK;
  });
}

RECERR kRecIsImgPalette(int sid, HIMG img, int index, int* paletted) {
  if (!paletted) return API_PARAMETER_ERR;
  return ReadVariant(sid, img, index, [&](PIX* picture) {
    *paletted = pixGetColormap(picture) ? 1 : 0;
    return REC_OK;
  });
}

RECERR kRecGetImgPalette(int sid, HIMG img, int index, BYTE* palette) {
  if (!palette) return API_PARAMETER_ERR;
  return ReadVariant(sid, img, index, [&](PIX* picture) {
    PIXCMAP* colours = pixGetColormap(picture);
    // An image without a palette is reported as an error and the caller's buffer is left
    // unwritten.
    if (!colours) return IMG_NOIMAGE_ERR;
    // Entries beyond the palette's own count read as black: 16 colours fill the first 48 bytes and
    // the other 720 stay zero.
    std::memset(palette, 0, kPaletteBytes);
    const int count = std::min(pixcmapGetCount(colours), kPaletteBytes / 3);
    for (int i = 0; i < count; ++i) {
      l_int32 r = 0, g = 0, b = 0;
      pixcmapGetColor(colours, i, &r, &g, &b);
      palette[3 * i] = static_cast<BYTE>(r);
      palette[3 * i + 1] = static_cast<BYTE>(g);
      palette[3 * i + 2] = static_cast<BYTE>(b);
    }
    return REC_OK;
  });
}

RECERR kRecSetImgPalette(HIMG img, const BYTE* palette) {
  if (!palette) return API_PARAMETER_ERR;
  // Tells a picture of the wrong depth, or a palette that could not be created, apart from other
  // outcomes of ChangeCurrent, since the callback can only return null.
  bool accepted = true;
  const RECERR rc = ChangeCurrent(0, img, [&](PIX* picture) -> PIX* {
    PIXCMAP* colours = pixGetDepth(picture) == 8 ? pixcmapCreate(8) : nullptr;
    if (!colours) {
      accepted = false;
      return nullptr;
    }
    // Colours are appended in order without merging duplicates, so entry i of the buffer becomes
    // index i. The pixel values stay as they are and only the colours they stand for change.
    for (int i = 0; i < kPaletteBytes / 3; ++i)
      pixcmapAddColor(colours, palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
    pixSetColormap(picture, colours);  // the picture owns it now
    return pixClone(picture);
  });
  return rc == REC_OK && !accepted ? API_PARAMETER_ERR : rc;
}
