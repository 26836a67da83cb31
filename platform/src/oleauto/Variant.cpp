// VARIANT life cycle: initialise, clear, copy and dereference.
#include <cstring>

#include "tav/oleauto.h"
#include "VariantInternal.h"
#include "VarTypeInfo.h"

namespace tav::oleauto {

namespace {

// A record held by a variant lives in task memory: RecordCopy fills a zeroed block.
HRESULT DuplicateRecord(IRecordInfo* info, const void* src, void** out) {
  *out = nullptr;
  if (info == nullptr || src == nullptr) return S_OK;
  ULONG size = 0;
  HRESULT hr = info->GetSize(&size);
  if (FAILED(hr)) return hr;
  void* copy = CoTaskMemAlloc(size);
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memset(copy, 0, size);
  hr = info->RecordCopy(const_cast<void*>(src), copy);
  if (FAILED(hr)) {
    // RecordCopy may have filled part of the block; since it started zeroed, clearing it releases
    // only what was copied.
    info->RecordClear(copy);
    CoTaskMemFree(copy);
    return hr;
  }
  *out = copy;
  return S_OK;
}

}  // namespace

// The view is a shallow copy that borrows the strings, interfaces, arrays and records of src. It
// must not be cleared; CopyValue turns it into a value that owns its contents.
HRESULT Dereference(const VARIANT& src, VARIANT& view) {
  if (!(src.vt & VT_BYREF)) {
    view = src;
    return S_OK;
  }
  if (src.byref == nullptr) return E_INVALIDARG;
  const VARTYPE base = src.vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    // Only one level of reference is followed: a variant reached by reference may not itself be a
    // reference.
    if (src.pvarVal->vt & VT_BYREF) return E_INVALIDARG;
    if (!IsVariantType(src.pvarVal->vt)) return DISP_E_BADVARTYPE;
    view = *src.pvarVal;
    return S_OK;
  }
  std::memset(&view, 0, sizeof view);
  if (base == VT_DECIMAL) {
    view.decVal = *src.pdecVal;
  } else if (base == VT_RECORD) {
    view.pvRecord = src.pvRecord;
    view.pRecInfo = src.pRecInfo;
  } else {
    // An array reference points to a SAFEARRAY pointer, so the pointer is read, not the array.
    // Otherwise just the value's own size is read: VT_BYREF | VT_I2 copies 2 bytes and the rest of
    // the view stays zero.
    std::memcpy(&view.llVal, src.byref, (base & VT_ARRAY) ? sizeof(SAFEARRAY*) : ValueSize(base));
  }
  // Set last because decVal overlaps vt in a VARIANT, so the DECIMAL copy overwrites it.
  view.vt = base;
  return S_OK;
}

HRESULT CopyValue(const VARIANT& src, VARIANT& out) {
  // The bitwise copy completes numbers and VT_BYREF forms. Owning types then get their own copy or
  // reference below; on failure out becomes VT_EMPTY, so clearing it cannot free what src owns.
  out = src;
  switch (src.vt) {
    case VT_BSTR:
      if (src.bstrVal != nullptr) {
        // Copying by byte length keeps embedded nulls and odd byte counts.
        out.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src.bstrVal), SysStringByteLen(src.bstrVal));
        if (out.bstrVal == nullptr) {
          out.vt = VT_EMPTY;
          return E_OUTOFMEMORY;
        }
      }
      return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (src.punkVal != nullptr) src.punkVal->AddRef();
      return S_OK;
    case VT_RECORD: {
      HRESULT hr = DuplicateRecord(src.pRecInfo, src.pvRecord, &out.pvRecord);
      if (FAILED(hr)) {
        out.vt = VT_EMPTY;
        return hr;
      }
      if (out.pRecInfo != nullptr) out.pRecInfo->AddRef();
      return S_OK;
    }
    default:
      break;
  }
  if ((src.vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
    HRESULT hr = SafeArrayCopy(src.parray, &out.parray);
    if (FAILED(hr)) out.vt = VT_EMPTY;
    return hr;
  }
  return S_OK;
}

// Takes over result in both outcomes: it is moved into dest bitwise, or cleared when dest cannot
// be cleared, for example because it holds a locked array.
HRESULT Assign(VARIANT* dest, VARIANT& result) {
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

}  // namespace tav::oleauto

using namespace tav::oleauto;

STDAPI_(void) VariantInit(VARIANTARG* pvarg) {
  if (pvarg != nullptr) std::memset(pvarg, 0, sizeof *pvarg);
}

STDAPI VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  if (!IsVariantType(pvarg->vt)) return DISP_E_BADVARTYPE;
  // A VT_BYREF variant owns nothing: it fails this test and matches no case below, so only its
  // type is reset.
  if ((pvarg->vt & (VT_ARRAY | VT_BYREF)) == VT_ARRAY) {
    HRESULT hr = SafeArrayDestroy(pvarg->parray);
    // On failure the type is kept, so the variant still owns the locked array and can be cleared
    // later.
    if (FAILED(hr)) return hr;
  } else {
    switch (pvarg->vt) {
      case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
        break;
      case VT_RECORD:
        if (pvarg->pRecInfo != nullptr) {
          if (pvarg->pvRecord != nullptr) {
            // The record's contents go first, then its memory, then the record info, which is
            // needed to clear them.
            pvarg->pRecInfo->RecordClear(pvarg->pvRecord);
            CoTaskMemFree(pvarg->pvRecord);
          }
          pvarg->pRecInfo->Release();
        }
        break;
      default:
        break;
    }
  }
  // Only the type changes: the value bits stay as they were.
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (!IsVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  VARIANT copy;
  // The copy is complete before the destination is cleared, so a failed copy leaves the
  // destination unchanged.
  HRESULT hr = CopyValue(*pvargSrc, copy);
  return FAILED(hr) ? hr : Assign(pvargDest, copy);
}

STDAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (pvarDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (!IsVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT view;
  HRESULT hr = Dereference(*pvargSrc, view);
  if (FAILED(hr)) return hr;
  // A variant copied onto itself is left alone unless it is a reference, which is replaced by an
  // owned copy of the value it points to.
  if (pvarDest == pvargSrc && !(pvargSrc->vt & VT_BYREF)) return S_OK;
  VARIANT copy;
  hr = CopyValue(view, copy);
  return FAILED(hr) ? hr : Assign(pvarDest, copy);
}
