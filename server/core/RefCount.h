// Taking a reference on an object that a list holds without one: only while the object's
// count is still above zero, so an object whose last reference is going (or that is being
// destroyed, its count at the negative destruction guard) is never handed out again.
#pragma once

#include "atl/atl.h"

inline bool TryAddRef(LONG* count) {
  LONG seen = InterlockedCompareExchange(count, 0, 0);  // an atomic read
  while (seen > 0) {
    const LONG before = InterlockedCompareExchange(count, seen + 1, seen);
    if (before == seen) return true;
    seen = before;
  }
  return false;
}
