/*
 * Connects EngineImage to the recognition engine through a table of five functions. Each casts the
 * opaque image pointer to the engine's handle, makes one engine call and turns its code into an
 * HRESULT. Install hands the table over.
 */
#include "EngineHooks.h"

#include <mutex>

#include "../EngineImage.h"
#include "Quenbase.h"

namespace duskmere::workflow {
namespace {

void Free(void* image) { kRecFreeImg(static_cast<HIMG>(image)); }

HRESULT Encode(void* image, std::vector<BYTE>& bytes) {
  void* block = nullptr;
  size_t size = 0;
  RECERR rc = kRecEncodeImgM(0, static_cast<HIMG>(image), quenbase::II_CURRENT, &block, &size);
  // Only negative codes count as failures; they are returned unchanged and stay failures as an
  // HRESULT. Positive ones pass as success.
  if (rc < 0) return rc;
  const BYTE* data = static_cast<const BYTE*>(block);
  bytes.assign(data, data + size);
  // The block belongs to the engine's allocator, so it is released there once its bytes are
  // copied.
  kRecFree(block);
  return S_OK;
}

HRESULT Decode(const BYTE* data, size_t size, void** image) {
  HIMG decoded = nullptr;
  RECERR rc = kRecDecodeImgM(0, data, size, &decoded);
  *image = decoded;
  return rc < 0 ? rc : S_OK;
}

HRESULT Duplicate(void* image, void** copy) {
  HIMG made = nullptr;
  RECERR rc = kRecDuplicateImg(0, static_cast<HIMG>(image), &made);
  *copy = made;
  return rc < 0 ? rc : S_OK;
}

HRESULT Info(void* image, DM::DMImageInfo* info) {
  IMG_INFO engine{};
  RECERR rc = kRecGetImgInfo(0, static_cast<HIMG>(image), quenbase::II_CURRENT, &engine);
  if (rc < 0) return rc;
  *info = DM::DMImageInfo{engine.Width, engine.Height, engine.DPIX, engine.DPIY, engine.BitsPerPixel, 0};
  return S_OK;
}

// The order must follow the fields of EngineImageHooks. Static storage keeps the address given to
// SetHooks valid.
const EngineImageHooks kEngine{&Free, &Encode, &Decode, &Duplicate, &Info};

}  // namespace

void EngineHooks::Install() {
  static std::once_flag once;
  // Repeated or concurrent calls set the hooks only once.
  std::call_once(once, [] { EngineImage::SetHooks(&kEngine); });
}

}  // namespace duskmere::workflow
