// The engine-page records read by pages: the preprocessing record with the
// preprocessing that writes it, drop-out colour weights, and the zones-only description.
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>

#include "EngineHandles.h"
#include "ImageOptions.h"
#include "PageDataReader.h"
#include "Preprocessing.h"
#include "PictureConversions.h"
#include "images/PictureWork.h"
#include "RecognitionModule.h"
#include "RecognizerPool.h"
#include "SessionNumbers.h"
#include "ZoneMask.h"
#include "Quenbase.h"
#include "languages/SessionValues.h"

namespace quenbase {
namespace {

// IMG_DESKEW values of "Kernel.Imf.Deskew" (DSK_NO = 1 straightens nothing).
constexpr int kDeskewAuto = 0;
constexpr int kDeskewSet = 2;

// Leptonica's confidence of a page's text certainly turned as found.
constexpr l_float32 kSureTurn = 7.0f;
// Degrees of skew below which a page counts as straight.
constexpr l_float32 kLeastSkew = 0.1f;

// The skew of the current variant as the slope kRecDeskewImg takes (vertical pixels per 1000
// of width; it turns by -atan(slope / 1000), and pixFindSkew answers the turn that
// straightens); 0 when it cannot be measured or is below kLeastSkew.
int MeasuredSlope(EngineImage& image) {
  PixPtr bw;
  if (image.CopyVariant(II_BW, bw) != REC_OK) return 0;
  l_float32 angle = 0, confidence = 0;
  if (pixFindSkew(bw.get(), &angle, &confidence) != 0 || confidence < 1.5f) return 0;
  if (std::fabs(angle) < kLeastSkew) return 0;  // straightening that little only blurs
  return static_cast<int>(std::lround(-std::tan(angle * M_PI / 180.0) * 1000.0));
}

// Leptonica's quick test of a black-and-white picture's text: the turn that sets it upright,
// ROT_AUTO when unsure. Its letters must be large enough: pages below 250 dpi are tested at
// twice the size.
int QuickTurn(PIX* bw) {
  PixPtr large(pixGetXRes(bw) < 250 ? pixExpandBinaryReplicate(bw, 2, 2) : pixClone(bw));
  return large ? PictureWork::UprightTurn(large.get(), kSureTurn) : ROT_AUTO;
}

// The quick test on grey flattened to one paper level, for pages whose uneven light or
// tinted paper leave the page's own black and white too unlike letters.
int QuickTurnFlattened(PIX* grey) {
  PixPtr flat(pixBackgroundNormSimple(grey, nullptr, nullptr));
  if (flat) pixCopyResolution(flat.get(), grey);
  PixPtr bw = flat ? PictureConversions::BlackAndWhite(flat.get()) : nullptr;
  return bw ? QuickTurn(bw.get()) : ROT_AUTO;
}

// The turn (IMG_ROTATE) that sets the current variant upright; ROT_NO when it cannot be told.
// Leptonica's quick test of the letters' ascenders and descenders settles most pages;
// Tesseract's orientation detection, which costs as much as reading a page, is asked for the
// rest.
RECERR MeasuredRotation(EngineImage& image, int* rotation) {
  PixPtr bw;
  const int quick = image.CopyVariant(II_BW, bw) == REC_OK ? QuickTurn(bw.get()) : ROT_AUTO;
  *rotation = quick == ROT_AUTO ? ROT_NO : quick;
  if (quick != ROT_AUTO) return REC_OK;
  bw.reset();
  PixPtr grey;
  bool twoTone = false;
  RECERR rc = image.WithVariant(II_CURRENT, [&](PIX* current) {
    twoTone = pixGetDepth(current) == 1;
    grey = PictureConversions::Gray(current);
    if (grey) pixCopyResolution(grey.get(), current);
  });
  if (rc != REC_OK) return rc;
  if (!grey) return MEM_ALLOCATION_ERR;
  const int flattened = twoTone ? ROT_AUTO : QuickTurnFlattened(grey.get());
  if (flattened != ROT_AUTO) {
    *rotation = flattened;
    return REC_OK;
  }
  const TessModuleEntry* entry = nullptr;
  rc = RecognitionModule::Instance().Entry(&entry);
  if (rc != REC_OK) return rc;
  int quarters = 0;  // clockwise quarter turns of the text
  rc = entry->orientation(RecognizerPool::DataPath().c_str(), grey.get(), &quarters);
  if (rc == OCR_LANGUAGE_ERR) return REC_OK;  // no orientation data installed: left as it is
  if (rc != REC_OK) return rc;
  constexpr int kUpright[4] = {ROT_NO, ROT_LEFT, ROT_DOWN, ROT_RIGHT};
  *rotation = kUpright[quarters & 3];
  return REC_OK;
}

// The primary conversion of the page: CNV_SET, CNV_GLOBAL to black and white, CNV_GRAY to
// grey; CNV_AUTO and CNV_NO keep the picture as it is (the recogniser thresholds it).
RECERR Convert(int sid, HIMG img) {
  const int conversion = SessionIntOr(sid, "Kernel.Imf.ConvMode", CNV_AUTO);
  if (conversion != CNV_SET && conversion != CNV_GLOBAL && conversion != CNV_GRAY) return REC_OK;
  return kRecConvertImg2BW(sid, img, conversion, std::clamp(SessionIntOr(sid, "Kernel.Imf.Brightness", 50), 0, 100),
                           std::clamp(SessionIntOr(sid, "Kernel.Imf.Threshold", 128), 0, 255), 0, nullptr);
}

void KeepPreprocessing(EngineImage& image, int rotation, int slope) {
  auto data = std::make_shared<PageData>(*image.Data());
  REC_PREPROCINFO& info = data->preprocess;
  info.rotation = rotation;
  info.slope = slope;
  info.flags = slope ? PREPROC_INFO_STRAIGHTENED : 0;
  const double angle = std::atan(slope / 1000.0);
  // The projective matrix of the straightening: a rotation, no translation or perspective.
  const double matrix[8] = {std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0, 0, 0};
  std::copy(std::begin(matrix), std::end(matrix), info.matrix);
  image.SetData(std::move(data));
}

}  // namespace

SessionNumbers& SessionNumbers::DirectTextFormat() {
  static SessionNumbers numbers;
  return numbers;
}

int SessionNumbers::Get(int sid) {
  std::lock_guard guard(m_lock);
  auto found = m_values.find(sid);
  return found == m_values.end() ? 0 : found->second;
}

void SessionNumbers::Set(int sid, int value) {
  std::lock_guard guard(m_lock);
  m_values[sid] = value;
}

void SessionNumbers::Forget(int sid) {
  SessionNumbers& numbers = DirectTextFormat();
  std::lock_guard guard(numbers.m_lock);
  numbers.m_values.erase(sid);
}

void SessionNumbers::ForgetAll() {
  SessionNumbers& numbers = DirectTextFormat();
  std::lock_guard guard(numbers.m_lock);
  numbers.m_values.clear();
}

void MaskToZones(int sid, const EngineImage& image, PIX* picture) {
  int description = 0;
  if (kRecGetPageDescription(sid, &description) != REC_OK || description != kDescriptionZonesOnly) return;
  const std::shared_ptr<const PageData> data = image.Data();
  if (data->zones.empty()) return;
  PixPtr kept(pixCreateTemplate(picture));
  if (!kept) return;
  if (pixGetDepth(picture) != 1) pixSetAll(kept.get());  // white
  for (const RECT& zone : data->zones)
    if (zone.right > zone.left && zone.bottom > zone.top)
      pixRasterop(kept.get(), zone.left, zone.top, zone.right - zone.left, zone.bottom - zone.top, PIX_SRC, picture,
                  zone.left, zone.top);
  pixCopy(picture, kept.get());
}

}  // namespace quenbase

namespace quenbase {
namespace {

// The slope the session's deskewing straightens the current variant by (0: none).
int SlopeToStraighten(int sid, EngineImage& image) {
  const int deskew = SessionIntOr(sid, "Kernel.Imf.Deskew", kDeskewAuto);
  return deskew == kDeskewAuto ? MeasuredSlope(image) : deskew == kDeskewSet ? SessionIntOr(sid, "Kernel.Imf.Slope", 0) : 0;
}

// Rotation and deskewing as the session asks; the turn and slope applied. A fixed turn comes
// first. An automatic one comes after the deskewing, since text is told upright far better
// straight; a page found turned a quarter is measured for skew again once upright.
RECERR Straighten(int sid, HIMG img, EngineImage& image, int& rotation, int& slope) {
  RECERR rc = REC_OK;
  rotation = SessionIntOr(sid, "Kernel.Imf.Rotation", ROT_AUTO);
  const bool automatic = rotation == ROT_AUTO;
  if (!automatic && rotation != ROT_NO) rc = kRecRotateImg(sid, img, rotation);
  slope = rc == REC_OK ? SlopeToStraighten(sid, image) : 0;
  if (rc == REC_OK && slope != 0) rc = kRecDeskewImg(sid, img, slope);
  if (rc != REC_OK || !automatic) return rc;
  rc = MeasuredRotation(image, &rotation);
  if (rc == REC_OK && rotation != ROT_NO) rc = kRecRotateImg(sid, img, rotation);
  if (rc == REC_OK && (rotation == ROT_RIGHT || rotation == ROT_LEFT)) {
    const int again = SlopeToStraighten(sid, image);
    if (again != 0 && SessionIntOr(sid, "Kernel.Imf.Deskew", kDeskewAuto) == kDeskewAuto) {
      rc = kRecDeskewImg(sid, img, again);
      slope = again;
    }
  }
  return rc;
}

}  // namespace

RECERR ApplyLoadingOptions(int sid, HIMG img) {
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  int rotation = ROT_NO, slope = 0;
  RECERR rc = Straighten(sid, img, *image, rotation, slope);
  return rc == REC_OK ? Convert(sid, img) : rc;
}

}  // namespace quenbase

RECERR kRecPreprocessImg(int sid, HIMG img) {
  using namespace quenbase;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  int rotation = ROT_NO, slope = 0;
  rc = Straighten(sid, img, *image, rotation, slope);
  if (rc == REC_OK && SessionIntOr(sid, "Kernel.Imf.Despeckle", 0)) rc = kRecDespeckleImg(sid, img);
  if (rc == REC_OK) rc = Convert(sid, img);
  if (rc == REC_OK && !SessionIntOr(sid, "Kernel.OcrMgr.Images.KeepOriginalImage", 1)) image->DropOriginal();
  if (rc == REC_OK) KeepPreprocessing(*image, rotation, slope);
  return rc;
}

RECERR kRecGetPreprocessInfo(HPAGE page, REC_PREPROCINFO* info) {
  using namespace quenbase;
  if (!info) return API_PARAMETER_ERR;
  return ReadPageData(page, [&](const PageData& data) {
    *info = data.preprocess;
    return REC_OK;
  });
}

RECERR kRecDetectDropoutColorWeights(int sid, HPAGE page, int index, const RECT* area, int* red, int* green,
                                     int* blue) {
  using namespace quenbase;
  if (!red || !green || !blue) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(page);
  if (!image) return API_PARAMETER_ERR;
  // The standard luminance weights, for pictures without colour.
  *red = 30, *green = 59, *blue = 11;
  l_float32 sums[3] = {};
  rc = image->WithVariant(index, [&](PIX* picture) {
    if (pixGetDepth(picture) != 32) return;
    BOX* box = area ? boxCreate(area->left, area->top, area->right - area->left, area->bottom - area->top) : nullptr;
    PixPtr part(box ? pixClipRectangle(picture, box, nullptr) : pixCopy(nullptr, picture));
    boxDestroy(&box);
    if (!part) return;
    // The colour cast of the area: each channel's mean excess over the pixel's darkest channel.
    const l_int32 w = pixGetWidth(part.get()), h = pixGetHeight(part.get());
    for (l_int32 y = 0; y < h; ++y)
      for (l_int32 x = 0; x < w; ++x) {
        l_int32 r = 0, g = 0, b = 0;
        pixGetRGBPixel(part.get(), x, y, &r, &g, &b);
        const l_int32 low = std::min({r, g, b});
        sums[0] += static_cast<l_float32>(r - low), sums[1] += static_cast<l_float32>(g - low),
            sums[2] += static_cast<l_float32>(b - low);
      }
  });
  if (rc != REC_OK) return rc;
  if (sums[0] + sums[1] + sums[2] <= 0) return REC_OK;
  // Grey made of the cast's own channel alone shows the cast's ink as light as the paper:
  // that ink drops out of a reading made with these weights.
  const int dominant = sums[0] >= sums[1] && sums[0] >= sums[2] ? 0 : sums[1] >= sums[2] ? 1 : 2;
  int* weights[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c) *weights[c] = c == dominant ? 100 : 0;
  return REC_OK;
}

RECERR kRecSetPageZones(HPAGE page, const RECT* zones, int count) {
  using namespace quenbase;
  if (count < 0 || (count > 0 && !zones)) return API_PARAMETER_ERR;
  auto image = EngineHandles::Images().Find(page);
  if (!image) return API_PARAMETER_ERR;
  auto data = std::make_shared<PageData>(*image->Data());
  data->zones.assign(zones, zones + count);
  image->SetData(std::move(data));
  return REC_OK;
}
