// Safe-array elements: deep clear and copy, element access, copies and resizing.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "SafeArrayInternal.h"

namespace tav::oleauto {

namespace {

enum class Kind { kPlain, kBstr, kInterface, kVariant, kRecord };

// What the elements own, from the flags, else from the element type the descriptor
// records (SafeArrayAllocDescriptorEx records only the type).
Kind KindOf(const SAFEARRAY* psa) {
  if (psa->fFeatures & FADF_BSTR) return Kind::kBstr;
  if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH | FADF_HAVEIID)) return Kind::kInterface;
  if (psa->fFeatures & FADF_VARIANT) return Kind::kVariant;
  if (psa->fFeatures & FADF_RECORD) return Kind::kRecord;
  VARTYPE vt = VT_EMPTY;
  if (SUCCEEDED(SafeArrayGetVartype(const_cast<SAFEARRAY*>(psa), &vt))) {
    if (vt == VT_BSTR) return Kind::kBstr;
    if (vt == VT_VARIANT) return Kind::kVariant;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return Kind::kInterface;
  }
  return Kind::kPlain;
}

uint8_t* At(void* data, const SAFEARRAY* psa, uint64_t index) {
  return static_cast<uint8_t*>(data) + index * psa->cbElements;
}

HRESULT CopyBstr(BSTR src, BSTR& out) {
  out = src == nullptr ? nullptr : SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src), SysStringByteLen(src));
  return (src != nullptr && out == nullptr) ? E_OUTOFMEMORY : S_OK;
}

// Copies one element from src into the zeroed element dst.
HRESULT CopyElement(SAFEARRAY* psa, Kind kind, const uint8_t* src, uint8_t* dst) {
  switch (kind) {
    case Kind::kBstr:
      return CopyBstr(*reinterpret_cast<const BSTR*>(src), *reinterpret_cast<BSTR*>(dst));
    case Kind::kInterface: {
      IUnknown* unk = *reinterpret_cast<IUnknown* const*>(src);
      if (unk != nullptr) unk->AddRef();
      *reinterpret_cast<IUnknown**>(dst) = unk;
      return S_OK;
    }
    case Kind::kVariant:
      return VariantCopy(reinterpret_cast<VARIANT*>(dst), reinterpret_cast<const VARIANT*>(src));
    case Kind::kRecord: {
      IRecordInfo* info = RecordInfoOf(psa);
      return info == nullptr ? E_INVALIDARG : info->RecordCopy(const_cast<uint8_t*>(src), dst);
    }
    case Kind::kPlain:
      std::memcpy(dst, src, psa->cbElements);
      return S_OK;
  }
  return E_UNEXPECTED;
}

// Copies count elements into the zeroed block dst; on failure dst is zeroed again.
HRESULT CopyElements(SAFEARRAY* psa, const void* src, void* dst, uint64_t count) {
  const Kind kind = KindOf(psa);
  if (kind == Kind::kPlain) {
    std::memcpy(dst, src, count * psa->cbElements);
    return S_OK;
  }
  for (uint64_t i = 0; i < count; ++i) {
    HRESULT hr = CopyElement(psa, kind, At(const_cast<void*>(src), psa, i), At(dst, psa, i));
    if (FAILED(hr)) {
      ClearElements(psa, dst, 0, i);
      return hr;
    }
  }
  return S_OK;
}

// The element at rgIndices, whose first entry is the first dimension (the fastest).
HRESULT ElementAt(SAFEARRAY* psa, const LONG* rgIndices, uint8_t*& element) {
  if (psa == nullptr || rgIndices == nullptr) return E_INVALIDARG;
  if (psa->pvData == nullptr) return E_INVALIDARG;
  uint64_t offset = 0, stride = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - d];
    const int64_t i = int64_t{rgIndices[d]} - b.lLbound;
    if (i < 0 || i >= int64_t{b.cElements}) return DISP_E_BADINDEX;
    offset += static_cast<uint64_t>(i) * stride;
    stride *= b.cElements;
  }
  element = At(psa->pvData, psa, offset);
  return S_OK;
}

HRESULT ReadElement(SAFEARRAY* psa, const uint8_t* element, void* pv) {
  const Kind kind = KindOf(psa);
  if (kind == Kind::kVariant) VariantInit(static_cast<VARIANT*>(pv));
  if (kind == Kind::kRecord) std::memset(pv, 0, psa->cbElements);
  return CopyElement(psa, kind, element, static_cast<uint8_t*>(pv));
}

// Puts a copy of a record over an element, clearing the old one only once the copy exists.
HRESULT WriteRecord(SAFEARRAY* psa, uint8_t* element, void* pv) {
  IRecordInfo* info = RecordInfoOf(psa);
  if (info == nullptr) return E_INVALIDARG;
  void* copy = std::calloc(1, psa->cbElements == 0 ? 1 : psa->cbElements);
  if (copy == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = info->RecordCopy(pv, copy);
  if (SUCCEEDED(hr)) {
    info->RecordClear(element);
    std::memcpy(element, copy, psa->cbElements);
  } else {
    info->RecordClear(copy);
  }
  std::free(copy);
  return hr;
}

// pv is the BSTR or interface pointer itself for those element types, else a pointer to
// the value.
HRESULT WriteElement(SAFEARRAY* psa, uint8_t* element, void* pv) {
  switch (KindOf(psa)) {
    case Kind::kBstr: {
      BSTR copy;
      HRESULT hr = CopyBstr(static_cast<BSTR>(pv), copy);
      if (FAILED(hr)) return hr;
      SysFreeString(*reinterpret_cast<BSTR*>(element));
      *reinterpret_cast<BSTR*>(element) = copy;
      return S_OK;
    }
    case Kind::kInterface: {
      auto* unk = static_cast<IUnknown*>(pv);
      if (unk != nullptr) unk->AddRef();
      IUnknown*& slot = *reinterpret_cast<IUnknown**>(element);
      if (slot != nullptr) slot->Release();
      slot = unk;
      return S_OK;
    }
    case Kind::kVariant:
      return pv == nullptr ? E_INVALIDARG : VariantCopy(reinterpret_cast<VARIANT*>(element), static_cast<VARIANT*>(pv));
    case Kind::kRecord:
      return pv == nullptr ? E_INVALIDARG : WriteRecord(psa, element, pv);
    case Kind::kPlain:
      if (pv == nullptr) return E_INVALIDARG;
      std::memmove(element, pv, psa->cbElements);
      return S_OK;
  }
  return E_UNEXPECTED;
}

// Calls access(element) on the element at rgIndices while the array is locked.
template <class F>
HRESULT AccessElement(SAFEARRAY* psa, LONG* rgIndices, F access) {
  uint8_t* element;
  HRESULT hr = ElementAt(psa, rgIndices, element);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = SafeArrayLock(psa))) return hr;
  hr = access(element);
  SafeArrayUnlock(psa);
  return hr;
}

// Gives the array's own data newBytes (new bytes zero). A vector's data in its descriptor's
// block is never reallocated: it stays when shrinking and is copied out when growing.
HRESULT Resize(SAFEARRAY* psa, uint64_t oldBytes, uint64_t newBytes) {
  const size_t size = newBytes == 0 ? 1 : static_cast<size_t>(newBytes);
  if (HasInlineData(psa)) {
    if (newBytes <= oldBytes) return S_OK;
    void* data = std::calloc(1, size);
    if (data == nullptr) return E_OUTOFMEMORY;
    std::memcpy(data, psa->pvData, oldBytes);
    psa->pvData = data;
    return S_OK;
  }
  void* data = std::realloc(psa->pvData, size);
  if (data == nullptr) return newBytes > oldBytes ? E_OUTOFMEMORY : S_OK;
  psa->pvData = data;
  if (newBytes > oldBytes) std::memset(static_cast<uint8_t*>(data) + oldBytes, 0, newBytes - oldBytes);
  return S_OK;
}

bool SameShape(const SAFEARRAY* a, const SAFEARRAY* b) {
  if (a->cDims != b->cDims || a->cbElements != b->cbElements || KindOf(a) != KindOf(b)) return false;
  for (USHORT i = 0; i < a->cDims; ++i)
    if (a->rgsabound[i].cElements != b->rgsabound[i].cElements) return false;
  return true;
}

}  // namespace

void ClearElements(SAFEARRAY* psa, void* data, uint64_t first, uint64_t count) {
  const Kind kind = KindOf(psa);
  IRecordInfo* info = RecordInfoOf(psa);
  for (uint64_t i = first; i < first + count && kind != Kind::kPlain; ++i) {
    uint8_t* element = At(data, psa, i);
    switch (kind) {
      case Kind::kBstr:
        SysFreeString(*reinterpret_cast<BSTR*>(element));
        break;
      case Kind::kInterface:
        if (auto* unk = *reinterpret_cast<IUnknown**>(element)) unk->Release();
        break;
      case Kind::kVariant:
        VariantClear(reinterpret_cast<VARIANT*>(element));
        break;
      case Kind::kRecord:
        // A record whose size was not known has no memory of its own.
        if (info != nullptr && psa->cbElements != 0) info->RecordClear(element);
        break;
      case Kind::kPlain:
        break;
    }
  }
  std::memset(At(data, psa, first), 0, count * psa->cbElements);
}

}  // namespace tav::oleauto

using namespace tav::oleauto;

STDAPI SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (ppvData == nullptr) return E_INVALIDARG;
  uint8_t* element;
  HRESULT hr = ElementAt(psa, rgIndices, element);
  if (SUCCEEDED(hr)) *ppvData = element;
  return hr;
}

STDAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (pv == nullptr) return E_INVALIDARG;
  return AccessElement(psa, rgIndices, [&](uint8_t* element) { return ReadElement(psa, element, pv); });
}

STDAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  return AccessElement(psa, rgIndices, [&](uint8_t* element) { return WriteElement(psa, element, pv); });
}

STDAPI SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) {
  if (psaSource == nullptr || psaTarget == nullptr) return E_INVALIDARG;
  if (psaSource == psaTarget) return S_OK;
  if (psaSource->pvData == nullptr || psaTarget->pvData == nullptr || !SameShape(psaSource, psaTarget))
    return E_INVALIDARG;
  uint64_t count, bytes;
  if (!CountElements(psaSource, count, bytes)) return E_INVALIDARG;
  // Records are copied over the target's: RecordCopy releases what they held.
  if (KindOf(psaTarget) != Kind::kRecord) ClearElements(psaTarget, psaTarget->pvData, 0, count);
  return CopyElements(psaSource, psaSource->pvData, psaTarget->pvData, count);
}

STDAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (ppsaOut == nullptr) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (psa == nullptr) return S_OK;
  if (psa->cbElements == 0) return E_INVALIDARG;
  SAFEARRAY* copy;
  HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
  if (FAILED(hr)) return hr;
  std::memcpy(HiddenBytes(copy), HiddenBytes(psa), kHiddenBytes);
  if (IRecordInfo* info = RecordInfoOf(psa)) info->AddRef();
  // The copy owns its data and can be resized; it is no vector, whose data lives in its
  // descriptor.
  copy->fFeatures =
      psa->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE | FADF_CREATEVECTOR);
  copy->cbElements = psa->cbElements;
  std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
  if (psa->pvData != nullptr) {
    uint64_t count, bytes;
    hr = CountElements(psa, count, bytes) ? SafeArrayAllocData(copy) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = CopyElements(psa, psa->pvData, copy->pvData, count);
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

// Changes the bound of the last dimension given to SafeArrayCreate (the slowest one), so
// elements are only added or dropped at the end of the data.
STDAPI SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (psa == nullptr || psaboundNew == nullptr) return E_INVALIDARG;
  if (LockCount(psa).load() != 0) return DISP_E_ARRAYISLOCKED;
  if (psa->fFeatures & FADF_FIXEDSIZE) return E_INVALIDARG;
  if (int64_t{psaboundNew->lLbound} + int64_t{psaboundNew->cElements} - 1 > INT32_MAX) return E_INVALIDARG;
  uint64_t oldCount, oldBytes;
  if (!CountElements(psa, oldCount, oldBytes)) return E_INVALIDARG;
  const SAFEARRAYBOUND oldBound = psa->rgsabound[0];
  psa->rgsabound[0] = *psaboundNew;
  uint64_t newCount, newBytes;
  const bool fits = CountElements(psa, newCount, newBytes);
  psa->rgsabound[0] = oldBound;
  if (!fits) return E_OUTOFMEMORY;
  if (psa->pvData != nullptr && newCount != oldCount) {
    const bool foreign = (psa->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED)) != 0;
    if (newCount > oldCount && foreign) return E_INVALIDARG;
    if (newCount < oldCount) ClearElements(psa, psa->pvData, newCount, oldCount - newCount);
    if (!foreign) {
      HRESULT hr = Resize(psa, oldBytes, newBytes);
      if (FAILED(hr)) return hr;
    }
  }
  psa->rgsabound[0] = *psaboundNew;
  return S_OK;
}
