// The engine's live images and image files, behind their handles.
#pragma once

#include "EngineImage.h"
#include "HandleTable.h"
#include "ImageFile.h"

namespace quenbase {

class EngineHandles {
 public:
  static HandleTable<EngineImage, HIMG>& Images();
  static HandleTable<ImageFile, HIMGFILE>& Files();

  // Adds a new image and sets *img to its handle; MEM_ALLOCATION_ERR for a null image.
  static RECERR AddImage(std::shared_ptr<EngineImage> image, HIMG* img);
  // Records on a loaded image how long loading it took (at least a microsecond).
  static void StampLoadTime(HIMG img, std::chrono::steady_clock::duration time);
};

}  // namespace quenbase
