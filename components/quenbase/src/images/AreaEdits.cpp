// Area edits of the current variant: inverting, clearing, filling, copying and merging.
#include <vector>

#include "PictureWork.h"

namespace quenbase {
namespace {

// Runs edit(picture, box) on the current variant with rect clipped to it.
template <class Edit>
RECERR EditArea(int sid, HIMG img, const RECT* rect, Edit edit) {
  return PictureWork::ChangeCurrent(sid, img, [&](PIX* current, PixPtr& changed) -> RECERR {
    BOX box{};
    RECERR rc = PictureWork::Clip(rect, current, box);
    if (rc != REC_OK) return rc;
    return edit(current, box, changed);
  });
}

// Fills the box of a picture with a colour; the result in changed.
RECERR FillBox(PIX* picture, BOX& box, DWORD color, bool flexible, PixPtr& changed) {
  PixPtr target;
  if (flexible && !PictureWork::Holds(picture, color)) {
    target = PictureWork::ToDepth(picture, 32);
  } else {
    target.reset(pixClone(picture));
  }
  if (!target) return MEM_ALLOCATION_ERR;
  if (pixSetInRectArbitrary(target.get(), &box, PictureWork::ValueOf(target.get(), color)) != 0) return MEM_ALLOCATION_ERR;
  changed = std::move(target);
  return REC_OK;
}

// The source area of a copy or merge, scaled to the target box and brought to depth.
RECERR SourceArea(int sid, HIMG source, const RECT* sourceRect, const BOX& target, PixPtr& area) {
  PixPtr picture;
  RECERR rc = PictureWork::Copy(sid, source, II_CURRENT, picture);
  if (rc != REC_OK) return rc;
  BOX box{};
  rc = PictureWork::Clip(sourceRect, picture.get(), box);
  if (rc != REC_OK) return rc;
  PixPtr cut(pixClipRectangle(picture.get(), &box, nullptr));
  if (!cut) return MEM_ALLOCATION_ERR;
  area = PictureWork::Scale(cut.get(), target.w, target.h, STRETCH_AVG);
  return area ? REC_OK : MEM_ALLOCATION_ERR;
}

// Copies area into the box of the current variant of target; with a transparent colour
// only the pixels of another colour.
RECERR Paste(int sid, HIMG target, const RECT* targetRect, HIMG source, const RECT* sourceRect,
             const DWORD* transparent) {
  return EditArea(sid, target, targetRect, [&](PIX* current, BOX& box, PixPtr& changed) -> RECERR {
    PixPtr area;
    RECERR rc = SourceArea(sid, source, sourceRect, box, area);
    if (rc != REC_OK) return rc;
    PixPtr base = pixGetColormap(current) ? PictureWork::Plain(current) : PixPtr(pixClone(current));
    if (!base) return MEM_ALLOCATION_ERR;
    PixPtr fitted = PictureWork::ToDepth(area.get(), pixGetDepth(base.get()));
    if (!fitted) return MEM_ALLOCATION_ERR;
    if (!transparent) {
      pixRasterop(base.get(), box.x, box.y, box.w, box.h, PIX_SRC, fitted.get(), 0, 0);
    } else {
      PixPtr colour = PictureWork::ToDepth(area.get(), 32);
      if (!colour) return MEM_ALLOCATION_ERR;
      l_uint32 clear = 0;
      composeRGBPixel(*transparent & 0xFF, (*transparent >> 8) & 0xFF, (*transparent >> 16) & 0xFF, &clear);
      for (int y = 0; y < box.h; ++y) {
        const l_uint32* row = pixGetData(colour.get()) + static_cast<int64_t>(y) * pixGetWpl(colour.get());
        for (int x = 0; x < box.w; ++x) {
          if ((row[x] & 0xFFFFFF00) == (clear & 0xFFFFFF00)) continue;
          l_uint32 value = 0;
          pixGetPixel(fitted.get(), x, y, &value);
          pixSetPixel(base.get(), box.x + x, box.y + y, value);
        }
      }
    }
    changed = std::move(base);
    return REC_OK;
  });
}

}  // namespace
}  // namespace quenbase

using namespace quenbase;

RECERR kRecInvertImgArea(int sid, HIMG img, const RECT* rect) {
  return EditArea(sid, img, rect, [](PIX* current, BOX& box, PixPtr& changed) -> RECERR {
    PixPtr base = PictureWork::Plain(current);
    if (!base) return MEM_ALLOCATION_ERR;
    pixRasterop(base.get(), box.x, box.y, box.w, box.h, PIX_NOT(PIX_DST), nullptr, 0, 0);
    changed = std::move(base);
    return REC_OK;
  });
}

RECERR kRecClearImgArea(int sid, HIMG img, const RECT* rect) {
  return EditArea(sid, img, rect, [](PIX* current, BOX& box, PixPtr& changed) {
    return FillBox(current, box, 0xFFFFFF, false, changed);
  });
}

RECERR kRecFillImgArea(int sid, HIMG img, const RECT* rect, DWORD color, int flags) {
  if (flags < 0 || flags > (FILL_OUTSIDE | FILL_FLEXIBLEBPS)) return API_PARAMETER_ERR;
  const bool flexible = flags & FILL_FLEXIBLEBPS;
  if (!(flags & FILL_OUTSIDE)) {
    return EditArea(sid, img, rect, [&](PIX* current, BOX& box, PixPtr& changed) {
      return FillBox(current, box, color, flexible, changed);
    });
  }
  return EditArea(sid, img, rect, [&](PIX* current, BOX& box, PixPtr& changed) -> RECERR {
    BOX whole{0, 0, pixGetWidth(current), pixGetHeight(current), 1};
    PixPtr copy(pixCopy(nullptr, current)), filled;
    if (!copy) return MEM_ALLOCATION_ERR;
    RECERR rc = FillBox(copy.get(), whole, color, flexible, filled);
    if (rc != REC_OK) return rc;
    // The inside comes back from the picture as it was, at the filled picture's depth (a
    // palette only grows, so its indices stay valid).
    PIX* inside = current;
    PixPtr converted;
    if (pixGetDepth(filled.get()) != pixGetDepth(current)) {
      converted = PictureWork::ToDepth(current, pixGetDepth(filled.get()));
      if (!converted) return MEM_ALLOCATION_ERR;
      inside = converted.get();
    }
    pixRasterop(filled.get(), box.x, box.y, box.w, box.h, PIX_SRC, inside, box.x, box.y);
    changed = std::move(filled);
    return REC_OK;
  });
}

RECERR kRecCopyImgArea(int sid, HIMG target, const RECT* targetRect, HIMG source, const RECT* sourceRect) {
  return Paste(sid, target, targetRect, source, sourceRect, nullptr);
}

RECERR kRecMergeImgArea(int sid, HIMG target, const RECT* targetRect, HIMG source, const RECT* sourceRect,
                        DWORD transparent) {
  return Paste(sid, target, targetRect, source, sourceRect, &transparent);
}
