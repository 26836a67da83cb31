// A function of the engine library found at run time, so that the tracing library does not
// depend on it: from the library when it is loaded (also when it was loaded for a module
// opened with local scope), else from the global scope; null when neither has it.
#pragma once

#include <dlfcn.h>

namespace morlisk {

template <class F>
F EngineSymbol(const char* name) {
  void* symbol = nullptr;
  if (void* engine = ::dlopen("libQuenbase.so", RTLD_LAZY | RTLD_NOLOAD)) {
    symbol = ::dlsym(engine, name);
    ::dlclose(engine);
  }
  if (!symbol) symbol = ::dlsym(RTLD_DEFAULT, name);
  return reinterpret_cast<F>(symbol);
}

}  // namespace morlisk
