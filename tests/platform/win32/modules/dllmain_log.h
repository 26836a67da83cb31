// The test modules append each DllMain call ("attach <instance>" or "detach <instance>")
// to the file named by TAV_TEST_DLLMAIN_LOG, so tests can watch loads and unloads.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "tav/win32.h"

inline void LogDllMain(const char* what, HINSTANCE instance) {
  const char* path = std::getenv("TAV_TEST_DLLMAIN_LOG");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %p\n", what, static_cast<void*>(instance));
    std::fclose(f);
  }
}
