// What the image functions share: finding an image in a live session, changing its current
// variant through a private copy, clipping rectangles, and bringing pictures to a depth,
// a size or a colour.
#pragma once

#include <memory>

#include "EngineHandles.h"
#include "EngineImage.h"
#include "ImageOptions.h"
#include "PixPtr.h"
#include "Quenbase.h"

namespace quenbase {

class PictureWork {
 public:
  // The image behind img, with the session's options when asked; API_PARAMETER_ERR for a
  // handle that is not live.
  static RECERR Find(int sid, HIMG img, std::shared_ptr<EngineImage>& image, SessionImageOptions* options = nullptr);

  // A private copy of a variant of img.
  static RECERR Copy(int sid, HIMG img, int index, PixPtr& copy);

  // Runs change(PIX* copy, PixPtr& result, Geometry& edit) -> RECERR on a private copy of
  // the current variant; a non-null result becomes the current variant, made from the old
  // one by edit (how the copy's coordinates go to the result's).
  template <class Change>
  static RECERR ChangeGeometry(int sid, HIMG img, Change change) {
    std::shared_ptr<EngineImage> image;
    RECERR rc = Find(sid, img, image);
    if (rc != REC_OK) return rc;
    PixPtr current;
    rc = image->CopyVariant(II_CURRENT, current);
    if (rc != REC_OK) return rc;
    PixPtr changed;
    Geometry edit;
    rc = change(current.get(), changed, edit);
    if (rc < 0 || !changed) return rc;
    return image->SetCurrent(std::move(changed), edit);
  }

  // As ChangeGeometry, for a change(PIX* copy, PixPtr& result) -> RECERR that keeps the
  // picture's content in place: a result of another size is the copy stretched to it.
  template <class Change>
  static RECERR ChangeCurrent(int sid, HIMG img, Change change) {
    return ChangeGeometry(sid, img, [&](PIX* current, PixPtr& changed, Geometry& edit) -> RECERR {
      RECERR rc = change(current, changed);
      if (changed) {
        edit = Geometry::Stretch(pixGetWidth(current), pixGetHeight(current), pixGetWidth(changed.get()),
                                 pixGetHeight(changed.get()));
      }
      return rc;
    });
  }

  // rect (null: the whole picture) clipped to a picture of width x height; API_PARAMETER_ERR
  // when nothing of it is inside.
  static RECERR Clip(const RECT* rect, int width, int height, BOX& box);
  static RECERR Clip(const RECT* rect, PIX* picture, BOX& box) {
    return Clip(rect, pixGetWidth(picture), pixGetHeight(picture), box);
  }

  // The picture without its palette (8-bit gray or 32-bit colour), or a copy of it.
  static PixPtr Plain(PIX* picture);
  // The picture at a depth of 1, 8 (gray) or 32 (colour); the palette is dropped.
  static PixPtr ToDepth(PIX* picture, int depth);
  // The picture at width x height by a stretch mode (STRETCH_*); a copy at its own size.
  static PixPtr Scale(PIX* picture, int width, int height, int stretchMode);
  // The pixel value nearest to a colour (0x00BBGGRR) in a picture of depth 1, 8 or 32
  // without palette, or in its palette (the colour is added when there is room).
  static l_uint32 ValueOf(PIX* picture, DWORD color);
  // True when the colour can be stored exactly in the picture's depth.
  static bool Holds(PIX* picture, DWORD color);
  // Luminance of a colour, 0 to 255.
  static int Luminance(DWORD color);
  // The turn (IMG_ROTATE) that sets the text of a black-and-white picture upright, by
  // Leptonica's test of its letters' ascenders and descenders (leastConfidence 0: Leptonica's
  // own least); ROT_AUTO when the test cannot tell.
  static int UprightTurn(PIX* bw, float leastConfidence = 0);
};

}  // namespace quenbase
