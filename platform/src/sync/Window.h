// A window a program registers with the platform: a message-only window owned by the thread
// that created it. Its HWND is a key of the kernel-object table.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "kernel/KernelObject.h"
#include "tav/sync.h"

namespace tav::sync {

class Window final : public kernel::Object {
 public:
  struct Setup {
    DWORD owner;
    WNDPROC proc;
    int extraBytes;
    DWORD style;
    DWORD exStyle;
    LONG_PTR id;
    HINSTANCE instance;
    HWND parent;
  };
  explicit Window(const Setup& setup);

  DWORD Owner() const { return owner_; }
  WNDPROC Proc() const;
  // A window value by GWL_/GWLP_ index, or `size` (4 or 8) bytes at an offset into the
  // extra bytes. False for an index that does not exist.
  bool Get(int index, size_t size, LONG_PTR* value) const;
  bool Set(int index, size_t size, LONG_PTR value, LONG_PTR* previous);
  // True for the first call only, so a window is destroyed once.
  bool BeginDestroy();

 private:
  template <class Self>
  static auto FieldOf(Self& self, int index) -> decltype(&self.proc_);
  const DWORD owner_;
  mutable std::mutex mutex_;
  LONG_PTR proc_;
  LONG_PTR style_;
  LONG_PTR exStyle_;
  LONG_PTR id_;
  LONG_PTR instance_;
  LONG_PTR parent_;
  LONG_PTR userData_ = 0;
  std::vector<BYTE> extra_;
  bool destroying_ = false;
};

std::shared_ptr<Window> WindowOf(HWND hwnd);
// Calls the window's procedure on the calling thread; 0 for a window that is gone.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tav::sync
