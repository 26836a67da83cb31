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

PIX* Rotated(PIX* picture, int rotation, Geometry& edit) {
  PixPtr flipped;
  const bool flip = rotation & 128;
  const int w = pixGetWidth(picture), h = pixGetHeight(picture);
  if (flip) {
    flipped.reset(pixFlipLR(nullptr, picture));
    picture = flipped.get();
    rotation &= ~128;
  }
  const int quads = rotation == ROT_RIGHT ? 1 : rotation == ROT_DOWN ? 2 : rotation == ROT_LEFT ? 3 : 0;
  edit = Geometry::Orthogonal(quads, flip, w, h);
  if (quads) return pixRotateOrth(picture, quads);
  return flipped ? flipped.release() : nullptr;
}

// The picture turned by angle radians clockwise about its centre, at its own size.
PIX* Turned(PIX* picture, double angle, Geometry& edit) {
  edit = Geometry::Turn(angle, pixGetWidth(picture) / 2, pixGetHeight(picture) / 2);
  return pixRotate(picture, static_cast<l_float32>(angle), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
}

// The skew angle (radians) that straightening the picture takes; 0 when it has no
// measurable skew.
double SkewAngle(PIX* picture) {
  PixPtr bw = PictureWork::ToDepth(picture, 1);
  l_float32 degrees = 0, confidence = 0;
  if (!bw || pixFindSkew(bw.get(), &degrees, &confidence) != 0) return 0;
  if (std::abs(degrees) < 0.1 || confidence < 3.0) return 0;  // too small or too unsure to turn
  return degrees * M_PI / 180.0;
}

}  // namespace
}  // namespace quenbase

RECERR kRecRotateImg(int sid, HIMG img, int rotation) {
  using namespace quenbase;
  const int turn = rotation & ~128;
  if (rotation < 0 || turn > ROT_LEFT || ((rotation & 128) && turn == ROT_AUTO)) return API_PARAMETER_ERR;
  if (turn == ROT_AUTO || rotation == ROT_NO) return ChangeCurrent(sid, img, [](PIX*) -> PIX* { return nullptr; });
  return PictureWork::ChangeGeometry(sid, img, [rotation](PIX* current, PixPtr& changed, Geometry& edit) {
    changed.reset(Rotated(current, rotation, edit));
    return REC_OK;
  });
}

RECERR kRecDeskewImg(int sid, HIMG img, int slope) {
  using namespace quenbase;
  return PictureWork::ChangeGeometry(sid, img, [slope](PIX* current, PixPtr& changed, Geometry& edit) {
    const double angle = slope == 0 ? SkewAngle(current) : -std::atan(slope / 1000.0);
    if (angle != 0) changed.reset(Turned(current, angle, edit));
    return REC_OK;
  });
}

RECERR kRecDespeckleImg(int sid, HIMG img) {
  // Components of at most 2 pixels either way, on every depth.
  return kRecDespeckleImgByMethod(sid, img, nullptr, quenbase::DESPECKLE_AUTO, 2);
}
