// The packing of a switched scanner call's arguments: one VARIANT per parameter in
// declaration order, pointing into the caller's own variables (nothing is copied and no
// reference is taken, since the caller waits), and their reading by the worker.
#pragma once

#include "Tavrelix.h"
#include "platform.h"

namespace tav::scan {

inline void PackIn(VARIANT& v, LONG value) {
  v.vt = VT_I4;
  v.lVal = value;
}
inline void PackIn(VARIANT& v, VARIANT_BOOL value) {
  v.vt = VT_BOOL;
  v.boolVal = value;
}
inline void PackIn(VARIANT& v, BSTR text) {
  v.vt = VT_BSTR;
  v.bstrVal = text;
}
inline void PackIn(VARIANT& v, IDispatch* object) {
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
}
// A window or event handle.
inline void PackHandle(VARIANT& v, const void* handle) {
  v.vt = VT_PTR;
  v.byref = const_cast<void*>(handle);
}
inline void PackHandle(VARIANT& v, LONG_PTR handle) {
  v.vt = VT_PTR;
  v.byref = reinterpret_cast<void*>(handle);
}

inline void PackOut(VARIANT& v, LONG* out) {
  v.vt = VT_I4 | VT_BYREF;
  v.plVal = out;
}
template <class E>
  requires std::is_enum_v<E>
inline void PackOut(VARIANT& v, E* out) {
  static_assert(sizeof(E) == sizeof(LONG), "enum outputs are 32-bit");
  v.vt = VT_I4 | VT_BYREF;
  v.byref = out;
}
inline void PackOut(VARIANT& v, VARIANT_BOOL* out) {
  v.vt = VT_BOOL | VT_BYREF;
  v.pboolVal = out;
}
inline void PackOut(VARIANT& v, BSTR* out) {
  v.vt = VT_BSTR | VT_BYREF;
  v.pbstrVal = out;
}
inline void PackOut(VARIANT& v, IScanner** out) {
  v.vt = VT_DISPATCH | VT_BYREF;
  v.byref = out;
}
inline void PackOut(VARIANT& v, IUnknown** out) {
  v.vt = VT_UNKNOWN | VT_BYREF;
  v.ppunkVal = out;
}
inline void PackOut(VARIANT& v, SAFEARRAY** out) {
  v.vt = VT_ARRAY | VT_BYREF;
  v.pparray = out;
}

// The caller's output pointer of a packed output, unchecked.
template <class T>
T* Out(const VARIANT& v) {
  return static_cast<T*>(v.byref);
}

// The settings session of a client's setting manager, through its private face.
inline HRESULT SettingManagerSession(IUnknown* manager, LONG* session) {
  _IPrivateSettingManager* priv = nullptr;
  HRESULT hr = manager->QueryInterface(IID__IPrivateSettingManager, reinterpret_cast<void**>(&priv));
  if (FAILED(hr)) return hr;
  hr = priv->get_SessionID(session);
  priv->Release();
  return hr;
}

}  // namespace tav::scan
