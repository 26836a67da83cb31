// One-dimensional arrays of bytes carried in VARIANTs, as pixels and palettes cross the
// interfaces.
#pragma once

#include <cstdint>

#include "platform.h"

class ByteArray {
 public:
  // The array a VARIANT holds (a VT_BYREF one followed), or null.
  static SAFEARRAY* Of(const VARIANT& value);
  // The byte count of a one-dimensional array of bytes; false for anything else.
  static bool Size(const VARIANT& value, SAFEARRAY*& array, uint64_t& bytes);
  // A new array of bytes (lower bound 0) in value as VT_ARRAY | VT_UI1, with a copy of data
  // when it is not null; E_OUTOFMEMORY when it cannot be made.
  static HRESULT Create(VARIANT& value, uint64_t bytes, const void* data);
};
