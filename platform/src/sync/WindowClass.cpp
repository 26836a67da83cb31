/*
 * Keeps the process's window classes in one table under a mutex, found by name or by atom through
 * the same lookup.
 */
#include "sync/WindowClass.h"

#include <mutex>
#include <vector>

#include "tav/win32.h"

namespace tav::sync {
namespace {

class ClassTable {
 public:
  ATOM Register(const WNDCLASSEXW& wc) {
    std::lock_guard lock(mutex_);
    if (FindLocked(wc.lpszClassName) != classes_.end()) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
    ATOM atom = next_++;
    classes_.push_back(WindowClass{wc.lpszClassName, atom, wc.lpfnWndProc, wc.cbWndExtra});
    return atom;
  }
  bool Unregister(LPCWSTR name) {
    std::lock_guard lock(mutex_);
    auto it = FindLocked(name);
    if (it == classes_.end()) return false;
    classes_.erase(it);
    return true;
  }
  // Returns a copy, so the result stays valid after the lock is dropped and the class is
  // unregistered.
  std::optional<WindowClass> Find(LPCWSTR name) {
    std::lock_guard lock(mutex_);
    auto it = FindLocked(name);
    if (it == classes_.end()) return std::nullopt;
    return *it;
  }

 private:
  // A value up to 0xFFFF is an atom, a larger one a pointer to the name: 0xC000 matches the first
  // registered class. The caller holds mutex_.
  std::vector<WindowClass>::iterator FindLocked(LPCWSTR name) {
    auto value = reinterpret_cast<ULONG_PTR>(name);
    for (auto it = classes_.begin(); it != classes_.end(); ++it)
      if (value <= 0xFFFF ? it->atom == value : it->name == name) return it;
    return classes_.end();
  }
  std::mutex mutex_;
  std::vector<WindowClass> classes_;
  ATOM next_ = 0xC000;
};

ClassTable& Classes() {
  // Not deleted, so code that runs during process exit can still use the table.
  static auto* classes = new ClassTable;
  return *classes;
}

}  // namespace

std::optional<WindowClass> FindWindowClass(LPCWSTR name) {
  // Null would otherwise be looked up as atom 0.
  if (!name) return std::nullopt;
  return Classes().Find(name);
}

}  // namespace tav::sync

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx) {
  // The test for an atom comes before the first character is read, since an atom is not a readable
  // address.
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW) || !lpwcx->lpszClassName ||
      reinterpret_cast<ULONG_PTR>(lpwcx->lpszClassName) <= 0xFFFF || lpwcx->lpszClassName[0] == 0 ||
      lpwcx->cbWndExtra < 0 || lpwcx->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return tav::sync::Classes().Register(*lpwcx);
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
  if (lpClassName && tav::sync::Classes().Unregister(lpClassName)) return TRUE;
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}
