// What the test programs that scan from SANE's test devices share: SANE configured by
// tests/data/sane, and the test backend kept loaded for the whole process. That backend
// loses a few bytes now and then from its reader (allocated inside it, never by the
// engine); kept loaded, such a leak names it, and the leak check leaves it alone.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

namespace sane_test {

inline void UseTestDevices() {
  setenv("SANE_CONFIG_DIR", SANE_TEST_CONFIG, 1);
  static void* const backend = dlopen(SANE_TEST_BACKEND, RTLD_NOW | RTLD_NODELETE);
  (void)backend;
}

}  // namespace sane_test

// The leak check's own suppressions (a strong definition, so this header goes into one
// source file of each test program).
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }
