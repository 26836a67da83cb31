/*
 * Converts between the hub's ICVVar values and automation variants, with one function for each
 * direction. CVVarToVariant switches on the type the value reports, and VariantToCVVar switches on
 * the variant's type after removing any reference.
 */
#include "CVVarConversion.h"

HRESULT CVVarToVariant(DM::ICVVar* value, IUnknown* /*context*/, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantClear(out);
  if (!value) return E_POINTER;
  LONG type = DM::CVT_EMPTY;
  HRESULT hr = value->GetType(&type);
  if (FAILED(hr)) return hr;
  switch (type) {
    case DM::CVT_LONG:
      out->vt = VT_I4;
      return value->GetAsLong(&out->lVal);
    case DM::CVT_BOOL: {
      bool flag = false;
      hr = value->GetAsBool(&flag);
      out->vt = VT_BOOL;
      out->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
      return hr;
    }
    case DM::CVT_DOUBLE:
      out->vt = VT_R8;
      return value->GetAsDouble(&out->dblVal);
    case DM::CVT_STRING: {
      const OLECHAR* text = nullptr;
      hr = value->GetAsString(&text);
      if (FAILED(hr)) return hr;
      // The type is set only after the allocation succeeded, so a failure leaves *out as VT_EMPTY.
      out->bstrVal = SysAllocString(text ? text : u"");
      if (!out->bstrVal) return E_OUTOFMEMORY;
      out->vt = VT_BSTR;
      return S_OK;
    }
    case DM::CVT_STRINGA: {
      const char* text = nullptr;
      hr = value->GetAsStringA(&text);
      if (FAILED(hr)) return hr;
      out->bstrVal = SysAllocString(tav::ToUtf16(text ? text : "").c_str());
      if (!out->bstrVal) return E_OUTOFMEMORY;
      out->vt = VT_BSTR;
      return S_OK;
    }
    case DM::CVT_OBJECT: {
      IUnknown* object = nullptr;
      hr = value->GetAsObject(&object);
      if (FAILED(hr)) return hr;
      out->vt = VT_UNKNOWN;
      // There is no AddRef here, yet clearing the variant will release the pointer, so this relies
      // on GetAsObject giving a counted reference.
      out->punkVal = object;
      return S_OK;
    }
    case DM::CVT_HANDLE: {
      void* handle = nullptr;
      hr = value->GetAsHandle(&handle);
      out->vt = VT_I8;
      out->llVal = static_cast<LONGLONG>(reinterpret_cast<intptr_t>(handle));
      return hr;
    }
    default:
      return S_OK;  // VT_EMPTY
  }
}

HRESULT VariantToCVVar(const VARIANT& in, DM::IDMDLMManager* /*service*/, DM::ICVVar* value) {
  if (!value) return E_POINTER;
  if (in.vt == (VT_BYREF | VT_VARIANT)) return in.pvarVal ? VariantToCVVar(*in.pvarVal, nullptr, value) : E_POINTER;
  VARIANT plain;
  VariantInit(&plain);
  // plain is an owned copy with VT_BYREF removed, so the switch needs no by-reference cases; the
  // VariantClear at the end frees it.
  HRESULT hr = VariantCopyInd(&plain, &in);
  if (FAILED(hr)) return hr;
  switch (plain.vt) {
    case VT_BOOL:
      hr = value->SetAsBool(plain.boolVal != VARIANT_FALSE);
      break;
    case VT_BSTR:
      hr = value->SetAsString(plain.bstrVal ? plain.bstrVal : u"");
      break;
    case VT_R4:
    case VT_R8:
      hr = VariantChangeType(&plain, &plain, 0, VT_R8);
      if (SUCCEEDED(hr)) hr = value->SetAsDouble(plain.dblVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      hr = value->SetAsObject(plain.punkVal);
      break;
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
      // Integers of all sizes must fit 32 signed bits. A VT_UI4 of 3000000000 does not, so
      // VariantChangeType fails and SetAsLong is not called.
      hr = VariantChangeType(&plain, &plain, 0, VT_I4);
      if (SUCCEEDED(hr)) hr = value->SetAsLong(plain.lVal);
      break;
    default:
      hr = DISP_E_TYPEMISMATCH;
      break;
  }
  VariantClear(&plain);
  return hr;
}
