// Image processing on the current variant of an engine image, through Leptonica.
#include <leptonica/allheaders.h>

#include <cmath>

#include "images/PictureWork.h"
#include "Quenbase.h"

namespace quenbase {
namespace {

// Runs change(picture) -> PIX* on a private copy of the current variant and stores what it
// makes (null: nothing to change).
template <class Change>
RECERR ChangeCurrent(int sid, HIMG img, Change change) {
  return PictureWork::ChangeCurrent(sid, img, [&](PIX* current, PixPtr& changed) {
    changed.reset(change(current));
    return REC_OK;
  });
}

PIX* Rotated(PIX* picture, int rotation) {
  PixPtr flipped;
  if (rotation & 128) {
    flipped.reset(pixFlipLR(nullptr, picture));
    picture = flipped.get();
    rotation &= ~128;
  }
  const int quads = rotation == ROT_RIGHT ? 1 : rotation == ROT_DOWN ? 2 : rotation == ROT_LEFT ? 3 : 0;
  if (quads) return pixRotateOrth(picture, quads);
  return flipped ? flipped.release() : nullptr;
}

}  // namespace
}  // namespace quenbase

RECERR kRecRotateImg(int sid, HIMG img, int rotation) {
  using namespace quenbase;
  const int turn = rotation & ~128;
  if (rotation < 0 || turn > ROT_LEFT || ((rotation & 128) && turn == ROT_AUTO)) return API_PARAMETER_ERR;
  if (turn == ROT_AUTO || rotation == ROT_NO) return ChangeCurrent(sid, img, [](PIX*) -> PIX* { return nullptr; });
  return ChangeCurrent(sid, img, [rotation](PIX* picture) { return Rotated(picture, rotation); });
}

RECERR kRecDeskewImg(int sid, HIMG img, int slope) {
  using namespace quenbase;
  return ChangeCurrent(sid, img, [slope](PIX* picture) -> PIX* {
    if (slope == 0) return pixDeskew(picture, 0);
    const float angle = static_cast<float>(std::atan(slope / 1000.0));
    return pixRotate(picture, -angle, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
  });
}

RECERR kRecDespeckleImg(int sid, HIMG img) {
  using namespace quenbase;
  return ChangeCurrent(sid, img, [](PIX* picture) -> PIX* {
    if (pixGetDepth(picture) != 1) return nullptr;
    l_int32 changed = 0;
    // Keeps the components wider or taller than 2 pixels.
    return pixSelectBySize(picture, 2, 2, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, &changed);
  });
}
