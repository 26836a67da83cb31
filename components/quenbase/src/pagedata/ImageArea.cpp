// A part of an engine image as a new engine image.
#include <leptonica/allheaders.h>

#include "EngineHandles.h"
#include "ImageOptions.h"
#include "Quenbase.h"

// Cuts a rectangle out of the chosen variant of an engine image and registers the cut, with its
// own pixels, as a new image.
RECERR kRecCopyImgArea(int sid, HIMG img, int index, const RECT* area, HIMG* copy) {
  using namespace quenbase;
  if (!area || !copy) return API_PARAMETER_ERR;
  *copy = nullptr;
  // Fetched only so that a bad session fails first; the options are not used.
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  if (area->right <= area->left || area->bottom <= area->top) return API_PARAMETER_ERR;
  PixPtr part;
  rc = image->WithVariant(index, [&](PIX* picture) {
    BOX* box = boxCreate(area->left, area->top, area->right - area->left, area->bottom - area->top);
    if (box) part.reset(pixClipRectangle(picture, box, nullptr));  // keeps resolution and palette
    boxDestroy(&box);
  });
  if (rc != REC_OK) return rc;
  // Still null when the rectangle lies wholly outside the picture; one partly outside gives a
  // smaller image.
  if (!part) return API_PARAMETER_ERR;
  return EngineHandles::AddImage(std::make_shared<EngineImage>(std::move(part)), copy);
}
