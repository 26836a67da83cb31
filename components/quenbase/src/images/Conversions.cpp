// Conversions and geometric transformations of image variants.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

// Resolution enhancement before a conversion to black and white: a page below 200 dpi is
// made grey at twice its resolution, smoothly interpolated, so the threshold cuts finer edges.
RECERR Enhanced(PixPtr& picture, int conversion) {
  constexpr int kEnhancedBelow = 200;
  const int dpi = pixGetXRes(picture.get());
  if (conversion == CNV_NO || conversion == CNV_GRAY || dpi <= 0 || dpi >= kEnhancedBelow) return REC_OK;
  PixPtr grey = PictureWork::ToDepth(picture.get(), 8);
  RECERR rc = grey ? ImageCodec::CheckSize(2 * int64_t{pixGetWidth(grey.get())}, 2 * int64_t{pixGetHeight(grey.get())})
                   : MEM_ALLOCATION_ERR;
  if (rc != REC_OK) return rc;
  PixPtr doubled(pixScaleGray2xLI(grey.get()));
  if (!doubled) return MEM_ALLOCATION_ERR;
  pixSetResolution(doubled.get(), 2 * dpi, 2 * pixGetYRes(picture.get()));
  picture = std::move(doubled);
  return REC_OK;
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

// Solves the n x n system a x = b in place by elimination with partial pivoting; false
// when it is singular.
bool Solve(std::vector<double>& a, std::vector<double>& b, int n) {
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::abs(a[r * n + col]) > std::abs(a[pivot * n + col])) pivot = r;
    if (std::abs(a[pivot * n + col]) < 1e-12) return false;
    for (int c = 0; c < n; ++c) std::swap(a[col * n + c], a[pivot * n + c]);
    std::swap(b[col], b[pivot]);
    for (int r = 0; r < n; ++r) {
      if (r == col) continue;
      const double f = a[r * n + col] / a[col * n + col];
      for (int c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
      b[r] -= f * b[col];
    }
  }
  for (int r = 0; r < n; ++r) b[r] /= a[r * n + r];
  return true;
}

// The coefficients (Leptonica's order) of the transformation taking from[i] to to[i]: with
// 3 pairs the affine one through them, with more the projective one nearest to all pairs
// by least squares (of the equations linear in the coefficients). Points are centred and
// scaled first, so the equations stay well conditioned on large pages.
bool FitPoints(const POINT* from, const POINT* to, int count, std::array<l_float32, 8>& coefficients) {
  const int unknowns = count == 3 ? 6 : 8;
  double cx = 0, cy = 0, scale = 0;
  for (int i = 0; i < count; ++i) cx += from[i].x + to[i].x, cy += from[i].y + to[i].y;
  cx /= 2.0 * count, cy /= 2.0 * count;
  for (int i = 0; i < count; ++i) scale += std::abs(from[i].x - cx) + std::abs(from[i].y - cy) + std::abs(to[i].x - cx) + std::abs(to[i].y - cy);
  scale = scale > 0 ? 4.0 * count / scale : 1.0;
  std::vector<double> normal(unknowns * unknowns, 0.0), right(unknowns, 0.0);
  auto add = [&](const double* row, double value) {
    for (int r = 0; r < unknowns; ++r) {
      for (int c = 0; c < unknowns; ++c) normal[r * unknowns + c] += row[r] * row[c];
      right[r] += row[r] * value;
    }
  };
  for (int i = 0; i < count; ++i) {
    const double x = (from[i].x - cx) * scale, y = (from[i].y - cy) * scale;
    const double u = (to[i].x - cx) * scale, v = (to[i].y - cy) * scale;
    // u (g x + h y + 1) = a x + b y + c, v (g x + h y + 1) = d x + e y + f
    const double ru[8] = {x, y, 1, 0, 0, 0, -u * x, -u * y}, rv[8] = {0, 0, 0, x, y, 1, -v * x, -v * y};
    add(ru, u);
    add(rv, v);
  }
  if (!Solve(normal, right, unknowns)) return false;
  double m[8] = {};
  std::copy(right.begin(), right.end(), m);
  // Back from centred and scaled coordinates: p' = S^-1 M S p with S = scale * (p - centre).
  const Geometry fitted = Geometry::Translation(-cx, -cy)
                              .Then(Geometry::Scale(scale, scale))
                              .Then(Geometry::Projection(m))
                              .Then(Geometry::Scale(1 / scale, 1 / scale))
                              .Then(Geometry::Translation(cx, cy));
  std::array<double, 8> plain{};
  if (!fitted.Coefficients(plain)) return false;
  std::copy(plain.begin(), plain.end(), coefficients.begin());
  return true;
}

// The page dewarped by a model of its text lines (Leptonica's single-page dewarping); null
// when no model can be built.
PixPtr Dewarped(PIX* picture) {
  PIX* flat = nullptr;
  L_DEWARPA* models = nullptr;
  // Lines are found in an adaptively thresholded copy, with both disparities, one column.
  const l_ok failed = dewarpSinglePage(picture, 130, 1, 1, 0, &flat, &models, 0);
  dewarpaDestroy(&models);
  PixPtr result(flat);
  if (failed || !result) return nullptr;
  // Without a model the page comes back as it was: nothing to store.
  l_int32 same = 0;
  if (pixEqual(result.get(), picture, &same) == 0 && same) return nullptr;
  return result;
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
  if (rc == REC_OK && resolEnhancement != RE_NO) rc = Enhanced(current, conversion);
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
  // Each result pixel looks up its source: the coefficients take moved points to original ones.
  std::array<l_float32, 8> coefficients{};
  if (!FitPoints(moved, original, count, coefficients)) return API_PARAMETER_ERR;
  return Project(sid, img, size, coefficients);
}

RECERR kRec3DDeskewImg(int sid, HIMG img) {
  RECERR rc = PictureWork::ChangeCurrent(sid, img, [&](PIX* current, PixPtr& changed) -> RECERR {
    changed = Dewarped(current);
    return REC_OK;
  });
  if (rc != REC_OK) return rc;
  return kRecDeskewImg(sid, img, 0);  // what is left of a tilt, and pages without a model
}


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
