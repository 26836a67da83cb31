// The temporary workflow parameters that document and page operations set, their values,
// and the page-state filter of a page selection (RUNPAGE).
#pragma once

#include "Tavrelix.h"
#include "atl/atl.h"

namespace wftemp {

// RUNPAGE values.
inline constexpr LONG kRunAll = 0, kRunSelected = 1, kRunActive = 2, kRunRecognized = 3, kRunUnrecognized = 4;

inline bool Missing(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_ERROR; }

// The RUNPAGE value of a page selection, converted (a selection that is no number counts as
// every loaded page).
inline LONG RunPageOf(const VARIANT& pages) {
  if (Missing(pages)) return kRunAll;
  VARIANT local;
  VariantInit(&local);
  LONG value = kRunAll;
  if (SUCCEEDED(VariantChangeType(&local, const_cast<VARIANT*>(&pages), 0, VT_I4))) value = local.lVal;
  VariantClear(&local);
  return value;
}

// The page-state filter (bits one of which must be set, bits that must be clear).
inline void PageFilter(const VARIANT& pages, LONG& set, LONG& notSet) {
  set = PS_LOADED;
  notSet = 0;
  switch (RunPageOf(pages)) {
    case kRunSelected:
      set = PS_SELECTED;
      break;
    case kRunActive:
      set = PS_ACTIVE;
      break;
    case kRunRecognized:
      set = PS_RECOGNIZED;
      break;
    case kRunUnrecognized:
      notSet = PS_RECOGNIZED;
      break;
    default:
      break;
  }
}

inline VARIANT BoolValue(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

inline VARIANT LongValue(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A temporary parameter, never forced; value is cleared.
inline HRESULT SetTemp(IWFHandler* handler, const OLECHAR* name, VARIANT value) {
  ATL::CComBSTR key(name);
  const HRESULT hr = handler->SetTempParam(key, value, VARIANT_FALSE);
  VariantClear(&value);
  return hr;
}

// A text parameter (VT_BSTR, a copy of text).
inline HRESULT SetTempText(IWFHandler* handler, const OLECHAR* name, const OLECHAR* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text ? text : u"");
  if (!v.bstrVal) return E_OUTOFMEMORY;
  return SetTemp(handler, name, v);
}

}  // namespace wftemp
