// Task memory: the allocator whose blocks cross module and caller boundaries.
#include <cstdlib>

#include "tav/oleauto.h"

STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb == 0 ? 1 : cb); }

STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (pv != nullptr && cb == 0) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb == 0 ? 1 : cb);
}

STDAPI_(void) CoTaskMemFree(LPVOID pv) { std::free(pv); }
