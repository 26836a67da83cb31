// Cleaning of the current variant: specks, borders, cropping, erosion and dilation, punch
// holes.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "PictureWork.h"

namespace quenbase {
namespace {

// Removes black components of at most size pixels either way from a binary picture.
PixPtr WithoutSpecks(PIX* binary, int size) {
  l_int32 changed = 0;
  // A component stays when its width or its height exceeds size: at size 2 a 2 x 2 dot goes and a
  // 3 x 1 dash stays.
  return PixPtr(pixSelectBySize(binary, size, size, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, &changed));
}

// Black specks go first, then white ones, so when both are asked for the white pass works on a
// picture already rid of black specks. The median and smooth-edge methods ignore size and return
// early.
PixPtr DespeckledBinary(PIX* binary, int method, int size) {
  const bool black = method == DESPECKLE_AUTO || method == DESPECKLE_NORMAL || method == DESPECKLE_HALFTONE ||
                     (method & DESPECKLE_PEPPER);
  const bool white = method == DESPECKLE_INVERSE || (method & DESPECKLE_SALT);
  // Opening first drops black details that hold no 2 x 2 block, then closing fills small gaps. The
  // smooth-edge sequence closes first, so thin parts near each other can join before the opening.
  if (method == DESPECKLE_MEDIAN) return PixPtr(pixMorphSequence(binary, "o2.2 + c2.2", 0));
  if (method == DESPECKLE_SMOOTHEDGE) return PixPtr(pixMorphSequence(binary, "c2.2 + o2.2", 0));
  PixPtr result(pixCopy(nullptr, binary));
  if (result && black) result = WithoutSpecks(result.get(), size);
  if (result && white) {
    // Inverted, white specks are black components and the same filter removes them; the second
    // inversion restores the polarity.
    pixInvert(result.get(), result.get());
    result = WithoutSpecks(result.get(), size);
    if (result) pixInvert(result.get(), result.get());
  }
  return result;
}

// Despeckling of a grey or colour picture: the median filter as such; otherwise the specks
// the method finds in the picture's dark content turn white, the holes it fills turn black.
PixPtr DespeckledDeep(PIX* picture, int method, int size) {
  if (method == DESPECKLE_MEDIAN) return PixPtr(pixMedianFilter(picture, 3, 3));
  PixPtr dark = PictureWork::ToDepth(picture, 1);
  PixPtr cleaned = dark ? DespeckledBinary(dark.get(), method, size) : nullptr;
  PixPtr result(cleaned ? pixCopy(nullptr, picture) : nullptr);
  // The two differences split the cleaning's effect: removed holds pixels that were dark and no
  // longer are, filled those that became dark. Pixels in neither keep their grey or colour value.
  PixPtr removed(result ? pixSubtract(nullptr, dark.get(), cleaned.get()) : nullptr);
  PixPtr filled(removed ? pixSubtract(nullptr, cleaned.get(), dark.get()) : nullptr);
  // Each step above yields null when the one before failed, so this one test covers the whole
  // chain.
  if (!filled) return nullptr;
  const bool colour = pixGetDepth(result.get()) == 32;
  // 32-bit pixels keep red, green and blue in the upper three bytes, so white is 0xFFFFFF00 there
  // and 255 in 8-bit grey.
  pixSetMasked(result.get(), removed.get(), colour ? 0xFFFFFF00 : 255);
  pixSetMasked(result.get(), filled.get(), 0);
  return result;
}

// Accepts exact values, so other combinations of bits are refused before DespeckledBinary tests
// single bits.
bool KnownMethod(int method) {
  switch (method) {
    case DESPECKLE_AUTO:
    case DESPECKLE_NORMAL:
    case DESPECKLE_INVERSE:
    case DESPECKLE_HALFTONE:
    case DESPECKLE_MEDIAN:
    case DESPECKLE_SMOOTHEDGE:
    case DESPECKLE_PEPPER:
    case DESPECKLE_SALT:
    case DESPECKLE_PEPPERANDSALT:
      return true;
    default:
      return false;
  }
}

// Dark content of a picture as a binary mask (a copy for binary pictures).
PixPtr DarkMask(PIX* picture) {
  // A binary picture with a palette takes the conversion instead, because its set bits need not
  // mean black. The result must be a copy: kRecRemoveBorders changes it in place.
  if (pixGetDepth(picture) == 1 && !pixGetColormap(picture)) return PixPtr(pixCopy(nullptr, picture));
  return PictureWork::ToDepth(picture, 1);
}

// Whites out the set pixels of mask in picture; the result in changed.
RECERR Whiten(PIX* picture, PIX* mask, PixPtr& changed) {
  PixPtr base = PictureWork::Plain(picture);
  if (!base) return MEM_ALLOCATION_ERR;
  if (pixGetDepth(base.get()) == 1) {
    // In a binary picture a set bit is black, so taking the mask's bits away leaves white.
    pixSubtract(base.get(), base.get(), mask);
  } else {
    pixSetMasked(base.get(), mask, pixGetDepth(base.get()) == 32 ? 0xFFFFFF00 : 255);
  }
  changed = std::move(base);
  return REC_OK;
}

// Erosion (thinner dark content) or dilation (thicker) by an ERO_DIL_* element.
RECERR Morph(int sid, HIMG img, int type, bool dilate) {
  if (type < ERO_DIL_3 || type > ERO_DIL_8) return API_PARAMETER_ERR;
  return PictureWork::ChangeCurrent(sid, img, [&](PIX* current, PixPtr& changed) -> RECERR {
    PixPtr base = PictureWork::Plain(current);
    if (!base) return MEM_ALLOCATION_ERR;
    const int depth = pixGetDepth(base.get());
    if (depth == 1) {
      // The string is read row by row as " x ", "xXx", " x ": a plus with its origin at the
      // capital X. The other types in range use the full 3 x 3 square.
      SEL* sel = type == ERO_DIL_4 ? selCreateFromString(" x xXx x ", 3, 3, "plus") : selCreateBrick(3, 3, 1, 1, SEL_HIT);
      if (!sel) return MEM_ALLOCATION_ERR;
      // Here black is the set foreground, so the operations apply directly; in the grey and colour
      // branches dark means low values and they swap. The element must outlive this call and is
      // destroyed right after.
      changed.reset(dilate ? pixDilate(nullptr, base.get(), sel) : pixErode(nullptr, base.get(), sel));
      selDestroy(&sel);
    } else if (depth == 8) {
      // Dark content grows where the gray values shrink.
      changed.reset(dilate ? pixErodeGray(base.get(), 3, 3) : pixDilateGray(base.get(), 3, 3));
    } else {
      // Works on each colour component separately with a 3 x 3 window, the minimum for dilation
      // and the maximum for erosion.
      changed.reset(pixColorMorph(base.get(), dilate ? L_MORPH_ERODE : L_MORPH_DILATE, 3, 3));
    }
    return changed ? REC_OK : MEM_ALLOCATION_ERR;
  });
}

// Tells a hole by its box and by how much of it is black. The shorter side must be at least three
// quarters of the longer: 24 x 30 passes (96 against 90), 20 x 30 does not (80 against 90).
bool RoundHole(const BOX& box, PIX* mask, int minDiameter, int maxDiameter) {
  if (box.w < minDiameter || box.h < minDiameter || box.w > maxDiameter || box.h > maxDiameter) return false;
  if (box.w * 4 < box.h * 3 || box.h * 4 < box.w * 3) return false;
  l_int32 black = 0;
  BOX inside = box;
  pixCountPixelsInRect(mask, &inside, &black, nullptr);
  const double fill = double(black) / (double(box.w) * box.h);  // a disc fills pi / 4 of its box
  // A disc gives about 0.785; a solid square gives 1 and a diamond about 0.5, so both fall outside
  // the limits.
  return fill > 0.6 && fill < 0.95;
}

// The holes found in one region of a binary picture, appended.
void FindHoles(PIX* mask, const BOX& region, int minDiameter, int maxDiameter, std::vector<RECT>& holes) {
  BOX area = region;
  // Components are found in the cut-out, so a hole that crosses the region's edge is measured by
  // its inner part alone.
  PixPtr part(pixClipRectangle(mask, &area, nullptr));
  if (!part) return;
  BOXA* boxes = pixConnComp(part.get(), nullptr, 8);
  if (!boxes) return;
  for (int i = 0; i < boxaGetCount(boxes); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
    BOX box{x, y, w, h, 1};
    if (RoundHole(box, part.get(), minDiameter, maxDiameter)) {
      // Boxes are relative to the cut-out and are moved back by the region's origin. Right and
      // bottom are exclusive: region.x 100, x 5 and w 20 give 105 to 125.
      holes.push_back(RECT{region.x + x, region.y + y, region.x + x + w, region.y + y + h});
    }
  }
  boxaDestroy(&boxes);
}

}  // namespace
}  // namespace quenbase

using namespace quenbase;

RECERR kRecDespeckleImgByMethod(int sid, HIMG img, const RECT* rect, int method, int level) {
  if (!KnownMethod(method)) return API_PARAMETER_ERR;
  // A level of zero or less means specks of up to 2 pixels.
  const int size = level > 0 ? level : 2;
  return PictureWork::ChangeCurrent(sid, img, [&](PIX* current, PixPtr& changed) -> RECERR {
    BOX box{};
    RECERR rc = PictureWork::Clip(rect, current, box);
    if (rc != REC_OK) return rc;
    PixPtr base = PictureWork::Plain(current);
    if (!base) return MEM_ALLOCATION_ERR;
    // The cleaning sees just this cut-out, so a shape crossing the rectangle's edge is judged by
    // its part inside. The result has the same size and is pasted back below.
    PixPtr area(pixClipRectangle(base.get(), &box, nullptr));
    if (!area) return MEM_ALLOCATION_ERR;
    PixPtr cleaned = pixGetDepth(area.get()) == 1 ? DespeckledBinary(area.get(), method, size)
                                                  : DespeckledDeep(area.get(), method, size);
    if (!cleaned) return MEM_ALLOCATION_ERR;
    pixRasterop(base.get(), box.x, box.y, box.w, box.h, PIX_SRC, cleaned.get(), 0, 0);
    changed = std::move(base);
    return REC_OK;
  });
}

RECERR kRecRemoveBorders(int sid, HIMG img, int maxWidth) {
  if (maxWidth < 0) return API_PARAMETER_ERR;
  return PictureWork::ChangeCurrent(sid, img, [&](PIX* current, PixPtr& changed) -> RECERR {
    const int w = pixGetWidth(current), h = pixGetHeight(current);
    // A maxWidth of 0 takes a twentieth of the shorter side: 100 pixels for 2000 x 3000. A larger
    // request is capped at half that side, here 1000, and the band is at least 1 pixel wide.
    const int band = std::max(1, std::min(maxWidth ? maxWidth : std::min(w, h) / 20, std::min(w, h) / 2));
    PixPtr dark = DarkMask(current);
    if (!dark) return MEM_ALLOCATION_ERR;
    // Dark pixels within the band that connect to an edge through dark pixels of the band.
    PixPtr frame(pixCreate(w, h, 1));
    if (!frame) return MEM_ALLOCATION_ERR;
    pixSetAll(frame.get());
    BOX inner{band, band, std::max(0, w - 2 * band), std::max(0, h - 2 * band), 1};
    if (inner.w > 0 && inner.h > 0) pixClearInRect(frame.get(), &inner);
    // Limits the dark pixels to the band before the fill, so content touching a border loses no
    // pixel further in than the band.
    pixAnd(dark.get(), dark.get(), frame.get());
    PixPtr seed(pixCreate(w, h, 1));
    if (!seed) return MEM_ALLOCATION_ERR;
    pixSetOrClearBorder(seed.get(), 1, 1, 1, 1, PIX_SET);
    // Leaves the dark pixels of the outermost ring as seeds. The fill grows from them through
    // touching dark pixels, so dark content in the band that has no link to an edge stays.
    pixAnd(seed.get(), seed.get(), dark.get());
    PixPtr border(pixSeedfillBinary(nullptr, seed.get(), dark.get(), 8));
    if (!border) return MEM_ALLOCATION_ERR;
    return Whiten(current, border.get(), changed);
  });
}

RECERR kRecAutoCropImg(int sid, HIMG img, int leftRightMargin, int topBottomMargin, int) {
  if (leftRightMargin < 0 || topBottomMargin < 0) return API_PARAMETER_ERR;
  return PictureWork::ChangeGeometry(sid, img, [&](PIX* current, PixPtr& changed, Geometry& edit) -> RECERR {
    PixPtr dark = DarkMask(current);
    if (!dark) return MEM_ALLOCATION_ERR;
    BOX* content = nullptr;
    if (pixClipToForeground(dark.get(), nullptr, &content) != 0 || !content) return REC_OK;  // nothing to keep
    // The margins can push this rectangle past the picture, for example to -30 for content at 50
    // with a margin of 80; Clip then limits it.
    RECT kept{content->x - leftRightMargin, content->y - topBottomMargin,
              content->x + content->w + leftRightMargin, content->y + content->h + topBottomMargin};
    boxDestroy(&content);
    BOX box{};
    RECERR rc = PictureWork::Clip(&kept, current, box);
    if (rc != REC_OK) return rc;
    changed.reset(pixClipRectangle(current, &box, nullptr));
    // The edit describes how points move: with box.x 40, a point at x 100 is at x 60 after the
    // crop.
    edit = Geometry::Translation(-box.x, -box.y);
    return changed ? REC_OK : MEM_ALLOCATION_ERR;
  });
}

RECERR kRecErodeImg(int sid, HIMG img, int type) { return Morph(sid, img, type, false); }

RECERR kRecDilateImg(int sid, HIMG img, int type) { return Morph(sid, img, type, true); }

// Searches the black and white variant, in the given regions or, with a count of 0, in one pass
// without a rectangle. Regions are searched independently, so a hole inside two overlapping
// regions is listed twice.
RECERR kRecDetectPunchHoles(int sid, HIMG img, const RECT* regions, int count, int minDiameter, int maxDiameter,
                            RECT** holes, int* holeCount) {
  if (!holes || !holeCount || count < 0 || (count > 0 && !regions)) return API_PARAMETER_ERR;
  PixPtr bw;
  RECERR rc = PictureWork::Copy(sid, img, II_BW, bw);
  if (rc != REC_OK) return rc;
  // Without a stored resolution dpi becomes 1 and the default largest diameter 0, which the check
  // below refuses; such an image needs maxDiameter given. At 300 dpi the default is 150 pixels.
  const int dpi = std::max(1, static_cast<int>(pixGetXRes(bw.get())));
  const int smallest = minDiameter > 0 ? minDiameter : 8;
  const int largest = maxDiameter > 0 ? maxDiameter : dpi / 2;
  if (smallest > largest) return API_PARAMETER_ERR;
  std::vector<RECT> found;
  for (int i = 0; i < std::max(count, 1); ++i) {
    BOX region{};
    if (PictureWork::Clip(count ? &regions[i] : nullptr, bw.get(), region) != REC_OK) continue;
    FindHoles(bw.get(), region, smallest, largest, found);
  }
  *holes = nullptr;
  *holeCount = 0;
  // Finding nothing is a success with a null array and a count of 0. Otherwise the array comes
  // from malloc and passes to the caller.
  if (found.empty()) return REC_OK;
  *holes = static_cast<RECT*>(std::malloc(found.size() * sizeof(RECT)));
  if (!*holes) return MEM_ALLOCATION_ERR;
  std::copy(found.begin(), found.end(), *holes);
  *holeCount = static_cast<int>(found.size());
  return REC_OK;
}

RECERR kRecRemovePunchHoles(int sid, HIMG img, const RECT* holes, int count) {
  if (!holes || count < 1) return API_PARAMETER_ERR;
  return PictureWork::ChangeCurrent(sid, img, [&](PIX* current, PixPtr& changed) -> RECERR {
    PixPtr mask(pixCreate(pixGetWidth(current), pixGetHeight(current), 1));
    if (!mask) return MEM_ALLOCATION_ERR;
    for (int i = 0; i < count; ++i) {
      BOX box{};
      // Marks the full rectangle, not just the round hole, so whatever else lies in it turns white
      // too. A rectangle that Clip refuses is skipped and the others still count.
      if (PictureWork::Clip(&holes[i], current, box) == REC_OK) pixSetInRect(mask.get(), &box);
    }
    return Whiten(current, mask.get(), changed);
  });
}
