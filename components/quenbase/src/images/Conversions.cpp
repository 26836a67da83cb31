// Conversions and geometric transformations of image variants.
#include <algorithm>
#include <array>

#include "ImageCodec.h"
#include "PictureWork.h"

namespace quenbase {
namespace {

// The result of a conversion: a new image (out given) or img's current variant.
RECERR Deliver(int sid, HIMG img, PixPtr result, HIMG* out) {
  if (!result) return MEM_ALLOCATION_ERR;
  if (out) return EngineHandles::AddImage(std::make_shared<EngineImage>(std::move(result)), out);
  std::shared_ptr<EngineImage> image;
  RECERR rc = PictureWork::Find(sid, img, image);
  return rc != REC_OK ? rc : image->SetVariant(II_CURRENT, std::move(result));
}

RECERR Binarise(PIX* picture, int conversion, int brightness, int threshold, PixPtr& result) {
  if (conversion == CNV_NO || (pixGetDepth(picture) == 1 && conversion != CNV_GRAY)) {
    result.reset(pixCopy(nullptr, picture));
    return REC_OK;
  }
  PixPtr gray = PictureWork::ToDepth(picture, 8);
  if (!gray) return MEM_ALLOCATION_ERR;
  if (conversion == CNV_GRAY) {
    result = std::move(gray);
    return REC_OK;
  }
  int level = threshold;
  if (conversion != CNV_SET) {
    // Otsu's threshold of the whole picture (one tile).
    PIX* thresholds = nullptr;
    PIX* binary = nullptr;
    const int w = pixGetWidth(gray.get()), h = pixGetHeight(gray.get());
    if (pixOtsuAdaptiveThreshold(gray.get(), w, h, 0, 0, 0.1f, &thresholds, &binary) != 0) return MEM_ALLOCATION_ERR;
    l_uint32 found = 128;
    pixGetPixel(thresholds, 0, 0, &found);
    pixDestroy(&thresholds);
    pixDestroy(&binary);
    level = static_cast<int>(found);
  }
  // A brighter picture (brightness above 50) keeps fewer pixels black.
  level = std::clamp(level - (brightness - 50) * 255 / 100, 0, 256);
  result.reset(pixThresholdToBinary(gray.get(), level));
  return result ? REC_OK : MEM_ALLOCATION_ERR;
}

RECERR Sized(PIX* picture, const SIZE* size, PixPtr& result) {
  if (!size) {
    result.reset(pixCopy(nullptr, picture));
    return result ? REC_OK : MEM_ALLOCATION_ERR;
  }
  RECERR rc = ImageCodec::CheckSize(size->cx, size->cy);
  if (rc != REC_OK) return rc;
  result = PictureWork::Scale(picture, size->cx, size->cy, STRETCH_AVG);
  return result ? REC_OK : MEM_ALLOCATION_ERR;
}

PixPtr AtDepth(PIX* picture, int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 0:
      return PixPtr(pixClone(picture));
    case 4: {
      PixPtr gray = PictureWork::ToDepth(picture, 8);
      return gray ? PixPtr(pixThresholdTo4bpp(gray.get(), 16, 1)) : nullptr;
    }
    case 24:
      return PictureWork::ToDepth(picture, 32);
    default:
      return PictureWork::ToDepth(picture, bitsPerPixel);
  }
}

PixPtr PaletteSwapped(PIX* picture) {
  if (pixGetColormap(picture)) return PictureWork::Plain(picture);
  switch (pixGetDepth(picture)) {
    case 8: {
      PixPtr paletted(pixCopy(nullptr, picture));
      if (paletted) pixSetColormap(paletted.get(), pixcmapCreateLinear(8, 256));
      return paletted;
    }
    case 32:
      return PixPtr(pixConvertRGBToColormap(picture, 1));
    default:
      return PixPtr(pixCopy(nullptr, picture));
  }
}

// A projective transformation of the current variant into a picture of *size (or its own).
RECERR Project(int sid, HIMG img, const SIZE* size, std::array<l_float32, 8> coefficients) {
  return PictureWork::ChangeGeometry(sid, img, [&](PIX* current, PixPtr& changed, Geometry& edit) -> RECERR {
    PixPtr base = PictureWork::Plain(current);
    if (!base) return MEM_ALLOCATION_ERR;
    int w = pixGetWidth(base.get()), h = pixGetHeight(base.get());
    if (size) {
      RECERR rc = ImageCodec::CheckSize(size->cx, size->cy);
      if (rc != REC_OK) return rc;
      w = size->cx, h = size->cy;
    }
    // The result is made the size asked for (white beyond the source), then transformed.
    PixPtr canvas(pixCreate(std::max(w, pixGetWidth(base.get())), std::max(h, pixGetHeight(base.get())),
                            pixGetDepth(base.get())));
    if (!canvas) return MEM_ALLOCATION_ERR;
    pixCopyResolution(canvas.get(), base.get());
    pixSetBlackOrWhite(canvas.get(), L_SET_WHITE);
    pixRasterop(canvas.get(), 0, 0, pixGetWidth(base.get()), pixGetHeight(base.get()), PIX_SRC, base.get(), 0, 0);
    PixPtr moved(pixProjective(canvas.get(), coefficients.data(), L_BRING_IN_WHITE));
    if (!moved) return API_PARAMETER_ERR;
    // The coefficients take each result pixel to its source: the edit is their inverse.
    std::array<double, 8> lookup{};
    std::copy(coefficients.begin(), coefficients.end(), lookup.begin());
    if (!Geometry::Projection(lookup.data()).Inverse(edit)) return API_PARAMETER_ERR;
    BOX box{0, 0, w, h, 1};
    changed.reset(pixClipRectangle(moved.get(), &box, nullptr));
    return changed ? REC_OK : MEM_ALLOCATION_ERR;
  });
}

}  // namespace
}  // namespace quenbase

using namespace quenbase;

RECERR kRecConvertImg2BW(int sid, HIMG img, int conversion, int brightness, int threshold, int resolEnhancement,
                         HIMG* out) {
  if (conversion < CNV_AUTO || conversion > CNV_GRAY || brightness < 0 || brightness > 100 || threshold < 0 ||
      threshold > 255 || resolEnhancement < 0 || resolEnhancement > 4) {
    return API_PARAMETER_ERR;
  }
  PixPtr current, result;
  RECERR rc = PictureWork::Copy(sid, img, II_CURRENT, current);
  if (rc == REC_OK) rc = Binarise(current.get(), conversion, brightness, threshold, result);
  return rc != REC_OK ? rc : Deliver(sid, img, std::move(result), out);
}

RECERR kRecTransformImg(int sid, HIMG img, int index, const RECT* reserved, const SIZE* size, WORD bitsPerPixel,
                        HIMG* out) {
  if (reserved || (bitsPerPixel != 0 && ImageCodec::RowBytes(1, bitsPerPixel, 1) == 0)) return API_PARAMETER_ERR;
  PixPtr picture, sized;
  RECERR rc = PictureWork::Copy(sid, img, index, picture);
  if (rc == REC_OK) rc = Sized(picture.get(), size, sized);
  return rc != REC_OK ? rc : Deliver(sid, img, AtDepth(sized.get(), bitsPerPixel), out);
}

RECERR kRecTransformImgPalette(int sid, HIMG img, int index, const RECT* reserved, const SIZE* size, HIMG* out) {
  if (reserved) return API_PARAMETER_ERR;
  PixPtr picture, sized;
  RECERR rc = PictureWork::Copy(sid, img, index, picture);
  if (rc == REC_OK) rc = Sized(picture.get(), size, sized);
  return rc != REC_OK ? rc : Deliver(sid, img, PaletteSwapped(sized.get()), out);
}

RECERR kRecTransformImgByMatrix(int sid, HIMG img, const SIZE* size, const double* matrix) {
  if (!matrix) return API_PARAMETER_ERR;
  std::array<l_float32, 8> coefficients{};
  std::copy(matrix, matrix + 8, coefficients.begin());
  return Project(sid, img, size, coefficients);
}

RECERR kRecTransformImgByPoints(int sid, HIMG img, const SIZE* size, const POINT* original, const POINT* moved,
                                int count) {
  if (!original || !moved || count < 3) return API_PARAMETER_ERR;
  const int used = count == 3 ? 3 : 4;
  PTA* from = ptaCreate(used);
  PTA* to = ptaCreate(used);
  for (int i = 0; i < used; ++i) {
    ptaAddPt(from, static_cast<l_float32>(original[i].x), static_cast<l_float32>(original[i].y));
    ptaAddPt(to, static_cast<l_float32>(moved[i].x), static_cast<l_float32>(moved[i].y));
  }
  // Each result pixel looks up its source: the coefficients take moved points to original ones.
  l_float32* found = nullptr;
  const int failed = used == 3 ? getAffineXformCoeffs(to, from, &found) : getProjectiveXformCoeffs(to, from, &found);
  ptaDestroy(&from);
  ptaDestroy(&to);
  if (failed || !found) return API_PARAMETER_ERR;
  std::array<l_float32, 8> coefficients{};
  if (used == 3) {
    std::copy(found, found + 6, coefficients.begin());  // affine: no perspective terms
  } else {
    std::copy(found, found + 8, coefficients.begin());
  }
  LEPT_FREE(found);
  return Project(sid, img, size, coefficients);
}

RECERR kRec3DDeskewImg(int sid, HIMG img) { return kRecDeskewImg(sid, img, 0); }

RECERR kRecCutImgArea(int sid, HIMG img, int index, const RECT* rect, HIMG* out) {
  if (!rect || !out) return API_PARAMETER_ERR;
  PixPtr picture;
  RECERR rc = PictureWork::Copy(sid, img, index, picture);
  BOX box{};
  if (rc == REC_OK) rc = PictureWork::Clip(rect, picture.get(), box);
  if (rc != REC_OK) return rc;
  // The clip keeps the depth, resolution and palette of the variant.
  return Deliver(sid, img, PixPtr(pixClipRectangle(picture.get(), &box, nullptr)), out);
}
