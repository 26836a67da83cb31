// The picture recognition reads.
#include "RecognitionInput.h"

#include <algorithm>
#include <cmath>

#include "PictureConversions.h"
#include "pagedata/ZoneMask.h"
#include "Quenbase.h"

namespace quenbase {
namespace {

// IMG_CONVERSION, IMG_INVERT, IMG_RESENH and RETAINCOLOR values of the settings.
constexpr int kInvertYes = 1, kInvertAuto = 2;
constexpr int kEnhanceNo = 0, kEnhanceAuto = 4;
constexpr int kRetainNo = 0, kRetainAuto = 2;
// Tesseract's thresholding methods.
constexpr int kOtsu = 0, kLeptonicaOtsu = 1, kSauvola = 2;

int Setting(RECERR (*get)(int, int*), int sid, int fallback) {
  int value = fallback;
  return get(sid, &value) == REC_OK ? value : fallback;
}

// Grey of a colour picture with the drop-out weights (all 0: the standard luminance).
PixPtr WeightedGrey(PIX* picture, int sid) {
  int r = 0, g = 0, b = 0;
  kRecGetDropoutColorWeights(sid, &r, &g, &b);
  const int sum = std::max(0, r) + std::max(0, g) + std::max(0, b);
  PixPtr grey;
  if (pixGetDepth(picture) == 32 && sum > 0)
    grey.reset(pixConvertRGBToGray(picture, static_cast<l_float32>(std::max(0, r)) / static_cast<l_float32>(sum),
                                   static_cast<l_float32>(std::max(0, g)) / static_cast<l_float32>(sum),
                                   static_cast<l_float32>(std::max(0, b)) / static_cast<l_float32>(sum)));
  else
    grey = PictureConversions::Gray(picture);
  if (grey) pixCopyResolution(grey.get(), picture);
  return grey;
}

bool HasDropoutWeights(int sid) {
  int r = 0, g = 0, b = 0;
  return kRecGetDropoutColorWeights(sid, &r, &g, &b) == REC_OK && (r > 0 || g > 0 || b > 0);
}

// Whether the strip of bw at x, y, w, h is mostly black.
bool Dark(PIX* bw, l_int32 x, l_int32 y, l_int32 w, l_int32 h) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > static_cast<l_int32>(pixGetWidth(bw)) ||
      y + h > static_cast<l_int32>(pixGetHeight(bw)))
    return false;
  BOX strip{x, y, w, h, 1};
  l_int32 black = 0;
  pixCountPixelsInRect(bw, &strip, &black, nullptr);
  return black * 2 > w * h;
}

// A block found at a quarter of the size, its edges moved onto the dark area's own edges.
BOX Fitted(PIX* bw, BOX box) {
  for (int step = 0; step < 8 && box.w > 1 && !Dark(bw, box.x, box.y, 1, box.h); ++step) ++box.x, --box.w;
  for (int step = 0; step < 8 && box.w > 1 && !Dark(bw, box.x + box.w - 1, box.y, 1, box.h); ++step) --box.w;
  for (int step = 0; step < 8 && box.h > 1 && !Dark(bw, box.x, box.y, box.w, 1); ++step) ++box.y, --box.h;
  for (int step = 0; step < 8 && box.h > 1 && !Dark(bw, box.x, box.y + box.h - 1, box.w, 1); ++step) --box.h;
  for (int step = 0; step < 8 && Dark(bw, box.x - 1, box.y, 1, box.h); ++step) --box.x, ++box.w;
  for (int step = 0; step < 8 && Dark(bw, box.x + box.w, box.y, 1, box.h); ++step) ++box.w;
  for (int step = 0; step < 8 && Dark(bw, box.x, box.y - 1, box.w, 1); ++step) --box.y, ++box.h;
  for (int step = 0; step < 8 && Dark(bw, box.x, box.y + box.h, box.w, 1); ++step) ++box.h;
  return box;
}

// The white-on-black blocks of a page: solid dark areas (below mid-grey) at least a text
// line high, found at a quarter of the size, each mostly dark (more than bold print) and
// holding light letters. A
// page darkened by uneven light has dark areas too, but no light letters in them.
std::vector<BOX> DarkBlocks(PIX* picture) {
  std::vector<BOX> blocks;
  PixPtr dark, light;  // light: 0 where light
  if (pixGetDepth(picture) == 1) {  // black below either level, white above: the page itself
    dark.reset(pixClone(picture));
    light.reset(pixClone(picture));
  } else {
    PixPtr grey = PictureConversions::Gray(picture);
    dark.reset(grey ? pixThresholdToBinary(grey.get(), 128) : nullptr);
    light.reset(grey ? pixThresholdToBinary(grey.get(), 170) : nullptr);
  }
  PixPtr small(dark ? pixReduceRankBinaryCascade(dark.get(), 1, 1, 0, 0) : nullptr);  // a quarter either way
  if (!small || !light) return blocks;
  const l_int32 dpi = std::max(50, static_cast<l_int32>(pixGetXRes(picture)));
  // Letters' insides and the gaps between them closed, then only areas wider than about a
  // third of an inch and taller than a tenth survive the opening.
  const l_int32 close = std::max(3, dpi / 4 / 25), wide = std::max(5, dpi / 4 / 3), tall = std::max(3, dpi / 4 / 10);
  PixPtr solid(pixCloseBrick(nullptr, small.get(), close, close));
  if (solid) solid.reset(pixOpenBrick(nullptr, solid.get(), wide, tall));
  BOXA* found = solid ? pixConnCompBB(solid.get(), 8) : nullptr;
  const l_int32 count = found ? boxaGetCount(found) : 0;
  for (l_int32 i = 0; i < count; ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(found, i, &x, &y, &w, &h);
    BOX box = Fitted(dark.get(), BOX{x * 4, y * 4, w * 4, h * 4, 1});
    const double area = static_cast<double>(box.w) * box.h;
    l_int32 black = 0, notLight = 0;
    pixCountPixelsInRect(dark.get(), &box, &black, nullptr);
    pixCountPixelsInRect(light.get(), &box, &notLight, nullptr);
    const double lightShare = 1.0 - notLight / area;
    if (black > 0.62 * area && lightShare > 0.03 && lightShare < 0.38) blocks.push_back(box);
  }
  boxaDestroy(&found);
  return blocks;
}

// Whether the page's background varies enough to need flattening: its paper level, measured
// in tiles on every fourth pixel of its grey, spans more than kFlatRange grey levels
// (tinted bands, coloured boxes, uneven light). A page on even paper is thresholded as it
// is, which spares the flattening of every plain page. Undecided (too small) is "yes".
bool NeedsFlattening(PIX* picture) {
  constexpr l_int32 kFlatRange = 24;
  PixPtr sampled(pixScaleByIntSampling(picture, 4));
  PixPtr grey(sampled ? pixConvertTo8(sampled.get(), 0) : nullptr);
  PIX* map = nullptr;
  if (!grey || pixGetBackgroundGrayMap(grey.get(), nullptr, 10, 15, 60, 40, &map) != 0 || !map) return true;
  PixPtr level(map);
  l_int32 lowest = 0, highest = 0;
  if (pixGetExtremeValue(level.get(), 1, L_SELECT_MIN, nullptr, nullptr, nullptr, &lowest) != 0 ||
      pixGetExtremeValue(level.get(), 1, L_SELECT_MAX, nullptr, nullptr, nullptr, &highest) != 0)
    return true;
  return highest - lowest > kFlatRange;
}

// Reading pixels per page pixel for a resolution of dpi under the settings.
double Enhancement(int sid, int dpi) {
  const int mode = Setting(kRecGetImgResolEnhancement, sid, kEnhanceNo);
  if (mode == kEnhanceNo) return 1;
  if (mode == kEnhanceAuto) return dpi < 250 ? 300.0 / dpi : 1;  // low resolutions read at 300 dpi
  return dpi < 600 ? 2 : 1;                                       // twice the resolution
}

LONG Scaled(LONG value, double factor) { return static_cast<LONG>(std::lround(value * factor)); }

}  // namespace

RECERR RecognitionInput::Make(int sid, EngineImage& image) {
  RECERR rc = image.CopyReadingSource(m_picture);
  if (rc != REC_OK) return rc;
  const int retain = Setting(kRecGetRetainColor, sid, kRetainNo);
  if (retain != kRetainNo && pixGetDepth(m_picture.get()) != 1 &&
      (retain != kRetainAuto || pixGetDepth(m_picture.get()) == 32)) {
    m_colours.reset(pixConvertTo32(m_picture.get()));
    if (!m_colours) return MEM_ALLOCATION_ERR;
  }
  const int binarization = Setting(kRecGetImgBinarizationMode, sid, CNV_AUTO);
  if (rc == REC_OK) rc = Invert(sid);
  if (rc == REC_OK) rc = Threshold(sid, binarization);
  if (rc == REC_OK) rc = Fax(sid);
  // The unused fourth byte of colour pixels at 0, as Leptonica's readers leave it: Tesseract
  // misreads pictures where it is set.
  if (rc == REC_OK && pixGetDepth(m_picture.get()) == 32) pixSetComponentArbitrary(m_picture.get(), L_ALPHA_CHANNEL, 0);
  if (rc == REC_OK) MaskToZones(sid, image, m_picture.get());
  if (rc == REC_OK) rc = Resolution(sid);
  return rc;
}

// Binarised readings for CNV_SET and CNV_GLOBAL; else grey for CNV_GRAY and drop-out
// weights, the brightness as a gamma, and the recogniser's own thresholding.
RECERR RecognitionInput::Threshold(int sid, int binarization) {
  PIX* picture = m_picture.get();
  const int brightness = Setting(kRecGetImgBrightness, sid, 50);
  PixPtr changed;
  if (binarization == CNV_SET || binarization == CNV_GLOBAL) {
    if (pixGetDepth(picture) == 1) return REC_OK;
    if (binarization == CNV_GLOBAL) {
      changed = PictureConversions::BlackAndWhite(picture);
    } else {
      PixPtr grey = WeightedGrey(picture, sid);
      // A brighter setting (above 50) keeps fewer pixels black.
      const int level = std::clamp(Setting(kRecGetImgThreshold, sid, 128) - (brightness - 50) * 255 / 100, 0, 256);
      if (grey) changed.reset(pixThresholdToBinary(grey.get(), level));
    }
  } else {
    m_thresholding = binarization == CNV_GRAY ? kSauvola : binarization == CNV_NO ? kLeptonicaOtsu : kOtsu;
    if (pixGetDepth(picture) == 1) return REC_OK;
    if (pixGetDepth(picture) == 32 && (binarization == CNV_GRAY || HasDropoutWeights(sid)))
      changed = WeightedGrey(picture, sid);
    if (binarization == CNV_AUTO && NeedsFlattening(changed ? changed.get() : picture)) {
      // Tinted bands, coloured paper and uneven light flattened to one paper level, so that
      // one threshold fits the whole page.
      PixPtr flat(pixBackgroundNormSimple(changed ? changed.get() : picture, nullptr, nullptr));
      if (flat) changed = std::move(flat);
    }
    if (brightness != 50) {
      // 0 darkens to a gamma of 1/4, 100 lightens to 4.
      const l_float32 gamma = std::pow(2.0f, static_cast<l_float32>(brightness - 50) / 25.0f);
      changed.reset(pixGammaTRC(nullptr, changed ? changed.get() : picture, gamma, 0, 255));
    }
    if (!changed) return REC_OK;
  }
  if (!changed) return MEM_ALLOCATION_ERR;
  pixCopyResolution(changed.get(), picture);
  m_picture = std::move(changed);
  return REC_OK;
}

RECERR RecognitionInput::Invert(int sid) {
  const int mode = Setting(kRecGetImgInvert, sid, 0);
  PIX* picture = m_picture.get();
  if (mode == kInvertYes) {
    pixInvert(picture, picture);
  } else if (mode == kInvertAuto) {
    for (const BOX& block : DarkBlocks(picture))
      pixRasterop(picture, block.x, block.y, block.w, block.h, PIX_NOT(PIX_DST), nullptr, 0, 0);
  }
  return REC_OK;
}

// MORFax reads the page as a fax: specks removed and strokes broken by the line's noise
// closed (a median on grey and colour pages).
RECERR RecognitionInput::Fax(int sid) {
  if (!Setting(kRecGetMorFaxed, sid, 0)) return REC_OK;
  PIX* picture = m_picture.get();
  PixPtr changed;
  if (pixGetDepth(picture) == 1) {
    l_int32 any = 0;
    PixPtr clean(pixSelectBySize(picture, 2, 2, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, &any));
    if (clean) changed.reset(pixCloseBrick(nullptr, clean.get(), 2, 2));
  } else if (pixGetDepth(picture) == 8) {
    changed.reset(pixMedianFilter(picture, 3, 3));
  } else {
    changed.reset(pixRankFilterRGB(picture, 3, 3, 0.5f));
  }
  if (!changed) return MEM_ALLOCATION_ERR;
  pixCopyResolution(changed.get(), picture);
  m_picture = std::move(changed);
  return REC_OK;
}

// The reading resolution: FaxCorrection makes the oblong pixels of a standard-resolution
// fax square; ResEnhancement reads low resolutions larger; DownSample reads pages above 400
// dpi at 300.
RECERR RecognitionInput::Resolution(int sid) {
  PIX* picture = m_picture.get();
  const int dpiX = std::max(1, static_cast<int>(pixGetXRes(picture))), dpiY = std::max(1, static_cast<int>(pixGetYRes(picture)));
  double sx = 1, sy = 1;
  if (Setting(kRecGetFaxCorrection, sid, 0) && dpiY * 4 < dpiX * 3) sy = static_cast<double>(dpiX) / dpiY;
  const double enhance = Enhancement(sid, std::max(dpiX, dpiY));
  sx *= enhance, sy *= enhance;
  if (Setting(kRecGetImgDownsample, sid, 0) && std::min(dpiX * sx, dpiY * sy) > 400) {
    const double down = 300.0 / std::min(dpiX * sx, dpiY * sy);
    sx *= down, sy *= down;
  }
  if (std::fabs(sx - 1) < 0.01 && std::fabs(sy - 1) < 0.01) return REC_OK;
  // Black-and-white pages are scaled as grey, so that enlarged letters keep smooth edges.
  PixPtr grey(pixGetDepth(picture) == 1 ? pixConvert1To8(nullptr, picture, 255, 0) : nullptr);
  m_scaled.reset(pixScale(grey ? grey.get() : picture, static_cast<l_float32>(sx), static_cast<l_float32>(sy)));
  if (!m_scaled) return MEM_ALLOCATION_ERR;
  if (m_colours) {  // the letters' colours are read at the letters' places
    m_colours.reset(pixScale(m_colours.get(), static_cast<l_float32>(sx), static_cast<l_float32>(sy)));
    if (!m_colours) return MEM_ALLOCATION_ERR;
  }
  m_scaleX = static_cast<double>(pixGetWidth(m_scaled.get())) / pixGetWidth(picture);
  m_scaleY = static_cast<double>(pixGetHeight(m_scaled.get())) / pixGetHeight(picture);
  pixSetResolution(m_scaled.get(), static_cast<l_int32>(std::lround(dpiX * m_scaleX)),
                   static_cast<l_int32>(std::lround(dpiY * m_scaleY)));
  return REC_OK;
}

RECT RecognitionInput::ToReading(const RECT& box) const {
  return RECT{Scaled(box.left, m_scaleX), Scaled(box.top, m_scaleY), Scaled(box.right, m_scaleX),
              Scaled(box.bottom, m_scaleY)};
}

void RecognitionInput::ToPage(PageResults& results) const {
  if (!m_scaled) return;
  const double fx = 1 / m_scaleX, fy = 1 / m_scaleY;
  for (REC_ZONE& zone : results.zones)
    zone.box = RECT{Scaled(zone.box.left, fx), Scaled(zone.box.top, fy), Scaled(zone.box.right, fx),
                    Scaled(zone.box.bottom, fy)};
  for (REC_LETTERITEM& letter : results.letters) {
    REC_LETTER& info = letter.info;
    const auto right = static_cast<int32_t>(Scaled(info.left + info.width, fx));
    const auto bottom = static_cast<int32_t>(Scaled(info.top + info.height, fy));
    info.left = static_cast<int32_t>(Scaled(info.left, fx)), info.top = static_cast<int32_t>(Scaled(info.top, fy));
    info.width = std::max(1, right - info.left), info.height = std::max(1, bottom - info.top);
    info.base = static_cast<int32_t>(Scaled(info.base, fy));
  }
}

}  // namespace quenbase
