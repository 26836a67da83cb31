// Libraries loaded from files, kept by path while anyone holds them, so that loading a
// library again gives the same object. The key includes the file's identity and time
// stamp, so a rewritten file is read anew.
#pragma once

#include <string>

namespace tav::typelib {

class TypeLib;

class TypeLibCache {
 public:
  // The library cached under the key, with a new reference; null when there is none.
  static TypeLib* Find(const std::string& key);
  // Caches `lib` under the key and returns it; when another thread cached one first, that
  // one is returned (with a new reference) and `lib` is released.
  static TypeLib* Add(const std::string& key, TypeLib* lib);
  // The release that may be the last one of a cached library.
  static unsigned long ReleaseLast(TypeLib* lib);
};

}  // namespace tav::typelib
