// The engine's live images and image files.
#include "EngineHandles.h"

namespace quenbase {

HandleTable<EngineImage, HIMG>& EngineHandles::Images() {
  static HandleTable<EngineImage, HIMG> images;
  return images;
}

HandleTable<ImageFile, HIMGFILE>& EngineHandles::Files() {
  static HandleTable<ImageFile, HIMGFILE> files;
  return files;
}

RECERR EngineHandles::AddImage(std::shared_ptr<EngineImage> image, HIMG* img) {
  if (!image) return MEM_ALLOCATION_ERR;
  *img = Images().Add(std::move(image));
  return REC_OK;
}

}  // namespace quenbase
