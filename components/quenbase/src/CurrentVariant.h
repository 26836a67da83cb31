// Changing the current variant of an engine image: the change works on a private copy and
// what it makes is stored as the new current variant.
#pragma once

#include "EngineHandles.h"
#include "EngineImage.h"
#include "ImageOptions.h"

namespace quenbase {

// Runs change(picture) on a private copy of the current variant and stores the picture it
// returns (a reference of its own: the copy itself, changed, is returned as pixClone(copy));
// a null return changes nothing.
template <class Change>
RECERR ChangeCurrent(int sid, HIMG img, Change change) {
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  PixPtr current;
  rc = image->CopyVariant(II_CURRENT, current);
  if (rc != REC_OK) return rc;
  PixPtr changed(change(current.get()));
  if (!changed) return rc;  // nothing to change
  return image->SetVariant(II_CURRENT, std::move(changed));
}

}  // namespace quenbase
