// A device context: the display's (no bitmap) or a memory one with the bitmap selected into
// it. Its HDC is a key of the kernel-object table.
#pragma once

#include <memory>
#include <mutex>

#include "DibSection.h"

namespace tav::gdi {

class DeviceContext final : public kernel::Object {
 public:
  // display: the display's context, into which no bitmap can be selected.
  DeviceContext(bool display, HBITMAP initial, std::shared_ptr<DibSection> bitmap);
  ~DeviceContext() override;

  bool Display() const { return display_; }
  // The selected bitmap and its handle (null for the display's context).
  std::shared_ptr<DibSection> Bitmap() const;
  HBITMAP BitmapHandle() const;
  // Selects another bitmap; answers the handle selected before.
  HBITMAP Select(HBITMAP handle, std::shared_ptr<DibSection> bitmap);

 private:
  const bool display_;
  mutable std::mutex mutex_;
  HBITMAP handle_;
  std::shared_ptr<DibSection> bitmap_;
};

}  // namespace tav::gdi
