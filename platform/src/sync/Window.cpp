/*
 * Keeps a window's values and extra bytes behind one mutex and runs its procedure. Get and Set
 * share one index scheme: negative indexes name fields, others are byte offsets into the extra
 * bytes. CallWindow looks the window up by handle for each message, so a replaced procedure takes
 * effect with the next one.
 */
#include "sync/Window.h"

#include <cstring>

namespace tav::sync {

Window::Window(const Setup& setup)
    : owner_(setup.owner),
      proc_(reinterpret_cast<LONG_PTR>(setup.proc)),
      style_(static_cast<LONG>(setup.style)),
      exStyle_(static_cast<LONG>(setup.exStyle)),
      id_(setup.id),
      instance_(reinterpret_cast<LONG_PTR>(setup.instance)),
      parent_(reinterpret_cast<LONG_PTR>(setup.parent)),
      extra_(static_cast<size_t>(setup.extraBytes > 0 ? setup.extraBytes : 0)) {}

WNDPROC Window::Proc() const {
  std::lock_guard lock(mutex_);
  return reinterpret_cast<WNDPROC>(proc_);
}

// A template so that one switch serves both the const Get and the writing Set. The caller holds
// mutex_.
template <class Self>
auto Window::FieldOf(Self& self, int index) -> decltype(&self.proc_) {
  switch (index) {
    case GWLP_WNDPROC: return &self.proc_;
    case GWLP_HINSTANCE: return &self.instance_;
    case GWLP_HWNDPARENT: return &self.parent_;
    case GWLP_ID: return &self.id_;
    case GWLP_USERDATA: return &self.userData_;
    case GWL_STYLE: return &self.style_;
    case GWL_EXSTYLE: return &self.exStyle_;
    default: return nullptr;
  }
}

bool Window::Get(int index, size_t size, LONG_PTR* value) const {
  std::lock_guard lock(mutex_);
  if (index < 0) {
    const LONG_PTR* field = FieldOf(*this, index);
    if (!field) return false;
    *value = size == sizeof(LONG) ? static_cast<LONG>(*field) : *field;
    return true;
  }
  // The whole value must fit: with 8 extra bytes, offset 4 takes a 4-byte value (4 + 4 = 8) but
  // not an 8-byte one (12 > 8).
  if (static_cast<size_t>(index) + size > extra_.size()) return false;
  if (size == sizeof(LONG)) {
    LONG v;
    // Copied bytewise because the offset need not be aligned.
    std::memcpy(&v, extra_.data() + index, sizeof v);
    *value = v;
  } else {
    std::memcpy(value, extra_.data() + index, sizeof *value);
  }
  return true;
}

// For a negative index `size` plays no part: the full LONG_PTR is stored and the full old value
// returned. `previous` is left alone on failure.
bool Window::Set(int index, size_t size, LONG_PTR value, LONG_PTR* previous) {
  std::lock_guard lock(mutex_);
  if (index < 0) {
    LONG_PTR* field = FieldOf(*this, index);
    if (!field) return false;
    *previous = *field;
    *field = value;
    return true;
  }
  if (static_cast<size_t>(index) + size > extra_.size()) return false;
  if (size == sizeof(LONG)) {
    LONG old, v = static_cast<LONG>(value);
    std::memcpy(&old, extra_.data() + index, sizeof old);
    std::memcpy(extra_.data() + index, &v, sizeof v);
    *previous = old;
  } else {
    std::memcpy(previous, extra_.data() + index, sizeof *previous);
    std::memcpy(extra_.data() + index, &value, sizeof value);
  }
  return true;
}

bool Window::BeginDestroy() {
  std::lock_guard lock(mutex_);
  if (destroying_) return false;
  destroying_ = true;
  return true;
}

std::shared_ptr<Window> WindowOf(HWND hwnd) { return kernel::FindAs<Window>(reinterpret_cast<HANDLE>(hwnd)); }

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto window = WindowOf(hwnd);
  if (!window) return 0;
  // Proc() drops the lock before the call, so the procedure may read or change its own window.
  // `window` keeps the object alive even if the procedure destroys it.
  WNDPROC proc = window->Proc();
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

}  // namespace tav::sync
