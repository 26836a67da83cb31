// What objects listed by their collections without a reference share: a number that tells
// them apart for clients, and taking a reference only while the object is still alive.
#pragma once

#include "platform.h"

// A process-wide 32-bit number for an object, never 0, unique while the process runs.
LONG NextUniqueId();

// Takes a reference on an object (a CComObjectRootEx with its count in m_dwRef) that a list
// holds without one, only while its count is above 0: an object whose last reference is
// going (count 0, or the negative destruction guard) gives none.
template <class T>
bool TryAddRef(T& object) {
  LONG count = InterlockedCompareExchange(&object.m_dwRef, 0, 0);  // an atomic read
  while (count > 0) {
    const LONG seen = InterlockedCompareExchange(&object.m_dwRef, count + 1, count);
    if (seen == count) return true;
    count = seen;
  }
  return false;
}
