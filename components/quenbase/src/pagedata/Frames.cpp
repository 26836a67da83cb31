// Ruled grids and the frames of a page, measured with Leptonica.
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineHandles.h"
#include "PixPtr.h"
#include "Quenbase.h"

namespace quenbase {
namespace {

struct BoxaDeleter {
  void operator()(BOXA* b) const { boxaDestroy(&b); }
};
using BoxaPtr = std::unique_ptr<BOXA, BoxaDeleter>;

constexpr int kMinLines = 3;          // rulings each way of a grid: two columns, two rows
constexpr double kLineShare = 0.6;    // a row or column this dark along a side is a border line
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kNone = 2, kSingle = 3, kDouble = 4;  // CELLBORDERSTYLE

l_int32 CountInside(BOXA* boxes, l_int32 x, l_int32 y, l_int32 w, l_int32 h) {
  l_int32 count = 0;
  for (l_int32 i = 0; boxes && i < boxaGetCount(boxes); ++i) {
    l_int32 bx = 0, by = 0, bw = 0, bh = 0;
    boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
    if (bx >= x && by >= y && bx + bw <= x + w && by + bh <= y + h) ++count;
  }
  return count;
}

constexpr double kMostlyDark = 0.5;  // a box this dark is a dark area (white on black), not a grid

double DarkShare(PIX* bw, int x0, int y0, int x1, int y1) {
  BOX* box = boxCreate(x0, y0, x1 - x0, y1 - y0);
  l_int32 count = 0;
  pixCountPixelsInRect(bw, box, &count, nullptr);
  boxDestroy(&box);
  return static_cast<double>(count) / std::max(1.0, static_cast<double>(x1 - x0) * (y1 - y0));
}

// The page's ink for finding rulings: a grey or colour page is levelled against its local
// background first, so a shaded or unevenly lit part of the page is not taken for ink.
PixPtr RuleInk(PIX* picture) {
  if (pixGetDepth(picture) == 1) return PixPtr(pixCopy(nullptr, picture));
  PixPtr grey(pixConvertTo8(picture, 0));
  if (!grey) return nullptr;
  PixPtr level(pixBackgroundNormSimple(grey.get(), nullptr, nullptr));  // fails on a tiny area
  return PixPtr(pixThresholdToBinary(level ? level.get() : grey.get(), 128));
}

std::vector<RECT> Grids(PIX* picture) {
  std::vector<RECT> grids;
  // Only read here: a black-and-white page is its own ink, without a copy.
  PixPtr bw = pixGetDepth(picture) == 1 ? PixPtr(pixClone(picture)) : RuleInk(picture);
  if (!bw) return grids;
  // Openings by lines of 40 as composites (8 x 5): the same pixels at a third of the work.
  PixPtr across(pixOpenCompBrick(nullptr, bw.get(), 40, 1)), down(pixOpenCompBrick(nullptr, bw.get(), 1, 40));
  if (!across || !down) return grids;
  BoxaPtr horizontal(pixConnComp(across.get(), nullptr, 8)), vertical(pixConnComp(down.get(), nullptr, 8));
  PixPtr frame(pixOr(nullptr, across.get(), down.get()));
  BoxaPtr parts(frame ? pixConnComp(frame.get(), nullptr, 8) : nullptr);
  for (l_int32 i = 0; parts && i < boxaGetCount(parts.get()); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(parts.get(), i, &x, &y, &w, &h);
    if (CountInside(horizontal.get(), x, y, w, h) >= kMinLines && CountInside(vertical.get(), x, y, w, h) >= kMinLines &&
        DarkShare(bw.get(), x, y, x + w, y + h) < kMostlyDark)
      grids.push_back(RECT{x, y, x + w, y + h});
  }
  return grids;
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The page's frames: its table zones, then the grids none of them overlaps.
RECERR Frames(EngineImage& image, std::vector<RECT>& frames) {
  if (auto results = image.Results())
    for (const REC_ZONE& zone : results->zones)
      if (zone.type == WT_TABLE) frames.push_back(zone.box);
  const size_t tables = frames.size();
  std::vector<RECT> grids;
  RECERR rc = image.WithVariant(II_CURRENT, [&](PIX* picture) { grids = Grids(picture); });
  if (rc != REC_OK) return rc;
  for (const RECT& grid : grids)
    if (std::none_of(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(tables),
                     [&](const RECT& t) { return Overlap(t, grid); }))
      frames.push_back(grid);
  return REC_OK;
}

int32_t Colour(l_int32 r, l_int32 g, l_int32 b) { return (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF); }

// The mean colour of the picture's pixels under mask (same size; null: all), 0x00BBGGRR.
int32_t MeanColour(PIX* part, PIX* mask, int32_t fallback) {
  if (pixGetDepth(part) == 1) return fallback;
  PixPtr rgb(pixConvertTo32(part));
  l_float32 r = 0, g = 0, b = 0;
  if (!rgb || pixGetAverageMaskedRGB(rgb.get(), mask, 0, 0, 1, L_MEAN_ABSVAL, &r, &g, &b) != 0) return fallback;
  return Colour(static_cast<l_int32>(r + 0.5f), static_cast<l_int32>(g + 0.5f), static_cast<l_int32>(b + 0.5f));
}

struct Border {
  int32_t style = kNone, colour = 0;
  uint8_t width = 0;
};

// The border along one side of bw (1 bit, the frame's box): the runs of border lines within
// the outer quarter, counted from that side. line(k) is the dark share of line k.
template <class Line>
Border MeasureSide(int extent, Line&& line, std::vector<int>& outerLines) {
  Border border;
  int runs = 0, first = -1, firstEnd = -1;
  bool inRun = false;
  for (int k = 0; k < std::max(1, extent / 4); ++k) {
    const bool dark = line(k) >= kLineShare;
    if (dark && !inRun) {
      ++runs;
      if (first < 0) first = k;
    }
    if (!dark && inRun && firstEnd < 0) firstEnd = k;
    inRun = dark;
  }
  if (runs == 0) return border;
  if (firstEnd < 0) firstEnd = std::max(1, extent / 4);
  border.style = runs >= 2 ? kDouble : kSingle;
  border.width = static_cast<uint8_t>(std::min(255, firstEnd - first));
  for (int k = first; k < firstEnd; ++k) outerLines.push_back(k);
  return border;
}

RECERR Measure(PIX* picture, const RECT& box, REC_FRAME& frame) {
  frame = REC_FRAME{};
  frame.box = box;
  frame.backColor = kWhite;
  const int width = static_cast<int>(pixGetWidth(picture)), height = static_cast<int>(pixGetHeight(picture));
  const int left = std::clamp<int>(box.left, 0, width), top = std::clamp<int>(box.top, 0, height);
  const int right = std::clamp<int>(box.right, left, width), bottom = std::clamp<int>(box.bottom, top, height);
  const int w = right - left, h = bottom - top;
  if (w < 2 || h < 2) return REC_OK;
  BOX* clip = boxCreate(left, top, w, h);
  PixPtr part(clip ? pixClipRectangle(picture, clip, nullptr) : nullptr);
  boxDestroy(&clip);
  PixPtr bw(part ? pixConvertTo1(part.get(), 128) : nullptr);
  if (!bw) return MEM_ALLOCATION_ERR;
  // Sides in the record's order: left, top, right, bottom.
  std::vector<int> lines[4];
  const Border borders[4] = {
      MeasureSide(w, [&](int k) { return DarkShare(bw.get(), k, 0, k + 1, h); }, lines[0]),
      MeasureSide(h, [&](int k) { return DarkShare(bw.get(), 0, k, w, k + 1); }, lines[1]),
      MeasureSide(w, [&](int k) { return DarkShare(bw.get(), w - 1 - k, 0, w - k, h); }, lines[2]),
      MeasureSide(h, [&](int k) { return DarkShare(bw.get(), 0, h - 1 - k, w, h - k); }, lines[3])};
  for (int side = 0; side < 4; ++side) {
    frame.borderStyle[side] = borders[side].style;
    frame.borderWidth[side] = borders[side].width;
    if (lines[side].empty()) continue;
    PixPtr mask(pixCreate(w, h, 1));  // the outer line's dark pixels
    if (!mask) return MEM_ALLOCATION_ERR;
    for (int k : lines[side]) {
      const bool vertical = side == 0 || side == 2;
      const int at = side == 2 ? w - 1 - k : side == 3 ? h - 1 - k : k;
      if (vertical)
        pixRasterop(mask.get(), at, 0, 1, h, PIX_SRC, bw.get(), at, 0);
      else
        pixRasterop(mask.get(), 0, at, w, 1, PIX_SRC, bw.get(), 0, at);
    }
    frame.borderColor[side] = MeanColour(part.get(), mask.get(), 0x000000);
  }
  PixPtr light(pixInvert(nullptr, bw.get()));  // the background: the light pixels
  frame.backColor = light ? MeanColour(part.get(), light.get(), kWhite) : kWhite;
  return REC_OK;
}

}  // namespace
}  // namespace quenbase

RECERR kRecFindRuledGrids(HPAGE page, RECT** grids, int* count) {
  using namespace quenbase;
  if (!grids || !count) return API_PARAMETER_ERR;
  *grids = nullptr;
  *count = 0;
  auto image = EngineHandles::Images().Find(page);
  if (!image) return API_PARAMETER_ERR;
  std::vector<RECT> found;
  RECERR rc = image->WithVariant(II_CURRENT, [&](PIX* picture) { found = Grids(picture); });
  if (rc != REC_OK) return rc;
  if (found.empty()) return REC_OK;
  void* block = std::malloc(found.size() * sizeof(RECT));
  if (!block) return MEM_ALLOCATION_ERR;
  std::memcpy(block, found.data(), found.size() * sizeof(RECT));
  *grids = static_cast<RECT*>(block);
  *count = static_cast<int>(found.size());
  return REC_OK;
}

RECERR kRecGetRulingInk(HPAGE page, const RECT* area, Pix** ink) {
  using namespace quenbase;
  if (!ink) return API_PARAMETER_ERR;
  *ink = nullptr;
  auto image = EngineHandles::Images().Find(page);
  if (!image) return API_PARAMETER_ERR;
  RECERR made = REC_OK;
  RECERR rc = image->WithVariant(II_CURRENT, [&](PIX* picture) {
    PixPtr part;
    if (area) {
      BOX* box = boxCreate(area->left, area->top, area->right - area->left, area->bottom - area->top);
      part.reset(box ? pixClipRectangle(picture, box, nullptr) : nullptr);
      boxDestroy(&box);
      if (!part) {
        made = API_PARAMETER_ERR;
        return;
      }
    }
    PixPtr bw = RuleInk(part ? part.get() : picture);
    if (!bw) made = MEM_ALLOCATION_ERR;
    *ink = bw.release();
  });
  return rc != REC_OK ? rc : made;
}

RECERR kRecGetFrameCount(HPAGE page, int* count) {
  using namespace quenbase;
  if (!count) return API_PARAMETER_ERR;
  auto image = EngineHandles::Images().Find(page);
  if (!image) return API_PARAMETER_ERR;
  std::vector<RECT> frames;
  RECERR rc = Frames(*image, frames);
  if (rc != REC_OK) return rc;
  *count = static_cast<int>(frames.size());
  return REC_OK;
}

RECERR kRecGetFrameInfo(HPAGE page, int index, REC_FRAME* frame, int frameIndex) {
  using namespace quenbase;
  if (!frame || index < II_ORIGINAL || index > II_OUTPUT) return API_PARAMETER_ERR;
  auto image = EngineHandles::Images().Find(page);
  if (!image) return API_PARAMETER_ERR;
  std::vector<RECT> frames;
  RECERR rc = Frames(*image, frames);
  if (rc != REC_OK) return rc;
  if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= frames.size()) return API_PARAMETER_ERR;
  RECERR measured = REC_OK;
  rc = image->WithVariant(index, [&](PIX* picture) { measured = Measure(picture, frames[static_cast<size_t>(frameIndex)], *frame); });
  return rc != REC_OK ? rc : measured;
}
