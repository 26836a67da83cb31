// The engine's live images and image files.
#include "EngineHandles.h"

#include <algorithm>

namespace quenbase {

// The tables live as long as the process: a workflow thread that ends while the process
// exits may still free its images, and must never find a destroyed table.
HandleTable<EngineImage, HIMG>& EngineHandles::Images() {
  static auto* images = new HandleTable<EngineImage, HIMG>;
  return *images;
}

HandleTable<ImageFile, HIMGFILE>& EngineHandles::Files() {
  static auto* files = new HandleTable<ImageFile, HIMGFILE>;
  return *files;
}

RECERR EngineHandles::AddImage(std::shared_ptr<EngineImage> image, HIMG* img) {
  if (!image) return MEM_ALLOCATION_ERR;
  *img = Images().Add(std::move(image));
  return REC_OK;
}

void EngineHandles::StampLoadTime(HIMG img, std::chrono::steady_clock::duration time) {
  auto image = Images().Find(img);
  const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(time);
  if (image) image->SetLoadTime(std::max(micro, std::chrono::microseconds(1)));
}

}  // namespace quenbase
