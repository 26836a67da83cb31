// The window classes a program registers (process-wide, by name or atom).
#pragma once

#include <optional>
#include <string>

#include "tav/sync.h"

namespace tav::sync {

struct WindowClass {
  std::u16string name;
  ATOM atom;
  WNDPROC proc;
  int extraBytes;
};

// `name` is a class name or an atom made with MAKEINTATOM.
std::optional<WindowClass> FindWindowClass(LPCWSTR name);

}  // namespace tav::sync
