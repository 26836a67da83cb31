/*
 * Keeps each bitmap's selection count in step with the contexts that hold it: construction and
 * Select raise it, Select and destruction lower it. One mutex guards handle and bitmap, so they
 * change together.
 */
#include "DeviceContext.h"

namespace tav::gdi {

DeviceContext::DeviceContext(bool display, HBITMAP initial, std::shared_ptr<DibSection> bitmap)
    : display_(display), handle_(initial), bitmap_(std::move(bitmap)) {
  if (bitmap_) bitmap_->Selected(1);
}

DeviceContext::~DeviceContext() {
  if (bitmap_) bitmap_->Selected(-1);
}

std::shared_ptr<DibSection> DeviceContext::Bitmap() const {
  std::lock_guard guard(mutex_);
  return bitmap_;
}

HBITMAP DeviceContext::BitmapHandle() const {
  std::lock_guard guard(mutex_);
  return handle_;
}

HBITMAP DeviceContext::Select(HBITMAP handle, std::shared_ptr<DibSection> bitmap) {
  std::lock_guard guard(mutex_);
  HBITMAP previous = handle_;
  // The new bitmap is counted before the old one is dropped, so selecting the same bitmap again
  // never lets its count touch 0, where DeleteObject would accept it.
  if (bitmap) bitmap->Selected(1);
  if (bitmap_) bitmap_->Selected(-1);
  handle_ = handle;
  bitmap_ = std::move(bitmap);
  return previous;
}

}  // namespace tav::gdi
