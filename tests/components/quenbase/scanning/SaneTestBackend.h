// What the test programs that scan from SANE's test devices share: SANE configured by
// tests/data/sane, the test backend kept loaded for the whole process, and a private
// folder for the scanner configuration the engine remembers. That backend loses a few
// bytes now and then from its reader (allocated inside it, never by the engine); kept
// loaded, such a leak names it, and the leak check leaves it alone.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace sane_test {

// A new empty folder for the user's and all users' configuration ($XDG_CONFIG_HOME and
// $XDG_CONFIG_DIRS), so that what one test leaves remembered reaches no other; the last
// one is removed when the process ends.
inline std::filesystem::path UsePrivateConfiguration() {
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static Folder current;
  std::error_code ignored;
  if (!current.path.empty()) std::filesystem::remove_all(current.path, ignored);
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrelix_scan_config_XXXXXX").string();
  current.path = mkdtemp(pattern.data()) ? pattern : "";
  setenv("XDG_CONFIG_HOME", (current.path / "user").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (current.path / "shared").c_str(), 1);
  return current.path;
}

inline void UseTestDevices() {
  UsePrivateConfiguration();
  setenv("SANE_CONFIG_DIR", SANE_TEST_CONFIG, 1);
  static void* const backend = dlopen(SANE_TEST_BACKEND, RTLD_NOW | RTLD_NODELETE);
  (void)backend;
}

}  // namespace sane_test

// The leak check's own suppressions (a strong definition, so this header goes into one
// source file of each test program).
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }
