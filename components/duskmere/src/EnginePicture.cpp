/*
 * Asks the engine for a copy of one variant and hands it to the caller as an owning pointer.
 */
#include "EnginePicture.h"

#include "QuenbaseImages.h"

namespace duskmere {

HRESULT EnginePicture(int sid, void* image, int variant, PixPtr& picture) {
  PIX* copy = nullptr;
  const RECERR rc = kRecCopyImgPicture(sid, static_cast<HIMG>(image), variant, &copy);
  // The previous picture is destroyed here, even when the call failed.
  picture.reset(copy);
  return rc < 0 ? static_cast<HRESULT>(rc) : S_OK;
}

}  // namespace duskmere
