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
  // As Create, into a VARIANT that may hold a value: what it held is cleared once the new
  // array is made; on failure it is left as it was.
  static HRESULT Replace(VARIANT* value, const void* data, uint64_t bytes);
};
