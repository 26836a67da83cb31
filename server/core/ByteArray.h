// Byte arrays as automation values: the array a VARIANT holds, and a new one-dimensional
// VT_UI1 array from 0 holding a copy of some bytes.
#pragma once

#include <cstring>

#include "platform.h"

// The array a VARIANT holds, a VT_BYREF one followed; null for anything else.
inline SAFEARRAY* ArrayOf(const VARIANT& value) {
  if (!(value.vt & VT_ARRAY)) return nullptr;
  if (value.vt & VT_BYREF) return value.pparray ? *value.pparray : nullptr;
  return value.parray;
}

// out becomes VT_ARRAY | VT_UI1 with a copy of the bytes (what it held is cleared); on
// failure it is left as it was.
inline HRESULT PutByteArray(const BYTE* bytes, ULONG size, VARIANT* out) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
  void* raw = nullptr;
  if (!array || FAILED(SafeArrayAccessData(array, &raw))) {
    if (array) SafeArrayDestroy(array);
    return E_OUTOFMEMORY;
  }
  if (size) std::memcpy(raw, bytes, size);
  SafeArrayUnaccessData(array);
  VariantClear(out);
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
  return S_OK;
}
