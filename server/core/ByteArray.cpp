/*
 * Reads and builds one-dimensional VT_UI1 arrays held in variants. Size finds the array through Of
 * and checks it, while Replace builds its new value through Create.
 */
#include "ByteArray.h"

#include <cstring>
#include <limits>

SAFEARRAY* ByteArray::Of(const VARIANT& value) {
  if (!(value.vt & VT_ARRAY)) return nullptr;
  if (value.vt & VT_BYREF) return value.pparray ? *value.pparray : nullptr;
  return value.parray;
}

bool ByteArray::Size(const VARIANT& value, SAFEARRAY*& array, uint64_t& bytes) {
  array = Of(value);
  VARTYPE vt = VT_EMPTY;
  // bytes is set only on success, but array is written even when the result is false.
  if (!array || (value.vt & VT_TYPEMASK) != VT_UI1 || SafeArrayGetDim(array) != 1 ||
      FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_UI1 || array->cbElements != 1)
    return false;
  bytes = array->rgsabound[0].cElements;
  return true;
}

HRESULT ByteArray::Create(VARIANT& value, uint64_t bytes, const void* data) {
  if (bytes > std::numeric_limits<ULONG>::max()) return E_OUTOFMEMORY;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes));
  if (!array) return E_OUTOFMEMORY;
  if (data && bytes) std::memcpy(array->pvData, data, bytes);
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = array;
  return S_OK;
}

HRESULT ByteArray::Replace(VARIANT* value, const void* data, uint64_t bytes) {
  VARIANT made;
  VariantInit(&made);
  const HRESULT hr = Create(made, bytes, data);
  if (FAILED(hr)) return hr;
  // The old value goes only after the copy is complete, so data may point into it and a failed
  // Create leaves it untouched.
  VariantClear(value);
  *value = made;
  return S_OK;
}
