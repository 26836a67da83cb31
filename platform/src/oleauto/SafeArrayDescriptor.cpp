// Safe-array descriptors: creation, destruction, bounds, element type and locks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "SafeArrayInternal.h"
#include "VarTypeInfo.h"

namespace tav::oleauto {

namespace {

constexpr USHORT kForeignData = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

void SetHiddenVartype(SAFEARRAY* psa, VARTYPE vt) {
  const DWORD value = vt;
  std::memcpy(HiddenBytes(psa) + kHiddenBytes - sizeof value, &value, sizeof value);
}

uint8_t* RecordInfoSlot(SAFEARRAY* psa) { return HiddenBytes(psa) + kHiddenBytes - sizeof(IRecordInfo*); }

void SetHiddenRecordInfo(SAFEARRAY* psa, IRecordInfo* info) { std::memcpy(RecordInfoSlot(psa), &info, sizeof info); }

// Vector data follows the descriptor of one bound, at this offset from the descriptor.
constexpr size_t kInlineDataOffset = (offsetof(SAFEARRAY, rgsabound) + sizeof(SAFEARRAYBOUND) + 15) / 16 * 16;

// The descriptor's flags and hidden data for the element type, as
// SafeArrayAllocDescriptorEx sets them: the IID or the VARTYPE, nothing of the elements.
void DescribeElementType(SAFEARRAY* psa, VARTYPE vt) {
  switch (vt) {
    case VT_UNKNOWN:
    case VT_DISPATCH:
      psa->fFeatures = FADF_HAVEIID;
      std::memcpy(HiddenBytes(psa), vt == VT_UNKNOWN ? &IID_IUnknown : &IID_IDispatch, sizeof(GUID));
      break;
    case VT_RECORD:
      psa->fFeatures = FADF_RECORD;
      break;
    default:
      psa->fFeatures = FADF_HAVEVARTYPE;
      SetHiddenVartype(psa, vt);
      break;
  }
  psa->cbElements = ValueSize(vt);
}

// The flags a created array adds: what its elements own.
USHORT ElementFlags(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_BSTR;
    case VT_VARIANT: return FADF_VARIANT;
    case VT_UNKNOWN: return FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_DISPATCH;
    default: return 0;
  }
}

// Every upper bound (lower bound + count - 1) must be a LONG.
bool BoundsFit(UINT cDims, const SAFEARRAYBOUND* bounds) {
  for (UINT i = 0; i < cDims; ++i)
    if (int64_t{bounds[i].lLbound} + int64_t{bounds[i].cElements} - 1 > INT32_MAX) return false;
  return true;
}

// A descriptor with `extra` zeroed bytes after it, for the data of a vector.
HRESULT AllocDescriptor(UINT cDims, size_t extra, SAFEARRAY** ppsaOut) {
  *ppsaOut = nullptr;
  if (cDims == 0 || cDims > 0xFFFF) return E_INVALIDARG;
  const size_t descriptor = offsetof(SAFEARRAY, rgsabound) + size_t{cDims} * sizeof(SAFEARRAYBOUND);
  auto* block = static_cast<uint8_t*>(std::calloc(1, kHiddenBytes + (extra ? kInlineDataOffset + extra : descriptor)));
  if (block == nullptr) return E_OUTOFMEMORY;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHiddenBytes);
  psa->cDims = static_cast<USHORT>(cDims);
  *ppsaOut = psa;
  return S_OK;
}

// The bound of dimension nDim (1 is the first given to SafeArrayCreate); out is the
// caller's output, which must not be null.
HRESULT DimensionBound(SAFEARRAY* psa, UINT nDim, const LONG* out, const SAFEARRAYBOUND*& bound) {
  if (psa == nullptr || out == nullptr) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  bound = &psa->rgsabound[psa->cDims - nDim];
  return S_OK;
}

// Raises (up) or lowers the lock count by one; E_UNEXPECTED at 0xFFFF locks or at none.
HRESULT StepLockCount(SAFEARRAY* psa, bool up) {
  if (psa == nullptr) return E_INVALIDARG;
  auto locks = LockCount(psa);
  ULONG current = locks.load();
  do {
    if (up ? current >= 0xFFFF : current == 0) return E_UNEXPECTED;
  } while (!locks.compare_exchange_weak(current, up ? current + 1 : current - 1));
  return S_OK;
}

// A new record array's record info: its size asked once becomes the element size (0 when
// the record cannot tell it: the array is made all the same), and the array holds it.
void AdoptRecordInfo(SAFEARRAY* psa, IRecordInfo* info) {
  ULONG size = 0;
  if (FAILED(info->GetSize(&size))) size = 0;
  psa->cbElements = size;
  info->AddRef();
  SetHiddenRecordInfo(psa, info);
}

SAFEARRAY* CreateArray(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds, void* extra) {
  if (bounds == nullptr || !IsArrayElementType(vt) || (vt == VT_RECORD && extra == nullptr)) return nullptr;
  if (!BoundsFit(cDims, bounds)) return nullptr;
  SAFEARRAY* psa = nullptr;
  if (FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa))) return nullptr;
  psa->fFeatures |= ElementFlags(vt);
  HRESULT hr = S_OK;
  if (vt == VT_RECORD)
    AdoptRecordInfo(psa, static_cast<IRecordInfo*>(extra));
  else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && extra != nullptr)
    hr = SafeArraySetIID(psa, *static_cast<const GUID*>(extra));
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[cDims - 1 - i] = bounds[i];
  if (SUCCEEDED(hr)) hr = SafeArrayAllocData(psa);
  if (FAILED(hr)) {
    SafeArrayDestroyDescriptor(psa);
    return nullptr;
  }
  return psa;
}

// A vector: its data lives in the descriptor's block, except a record vector's, whose
// element size is known only from its record info.
SAFEARRAY* CreateVector(VARTYPE vt, LONG lLbound, ULONG cElements, void* extra) {
  const SAFEARRAYBOUND bound{cElements, lLbound};
  if (vt == VT_RECORD) {
    SAFEARRAY* psa = CreateArray(vt, 1, &bound, extra);
    if (psa != nullptr) psa->fFeatures |= FADF_CREATEVECTOR;
    return psa;
  }
  if (!IsArrayElementType(vt) || !BoundsFit(1, &bound)) return nullptr;
  const uint64_t bytes = uint64_t{cElements} * ValueSize(vt);
  if (bytes > kMaxArrayBytes) return nullptr;
  SAFEARRAY* psa = nullptr;
  if (FAILED(AllocDescriptor(1, bytes == 0 ? 1 : static_cast<size_t>(bytes), &psa))) return nullptr;
  DescribeElementType(psa, vt);
  psa->fFeatures |= ElementFlags(vt) | FADF_CREATEVECTOR;
  psa->rgsabound[0] = bound;
  if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && extra != nullptr)
    std::memcpy(HiddenBytes(psa), extra, sizeof(GUID));
  psa->pvData = reinterpret_cast<uint8_t*>(psa) + kInlineDataOffset;
  return psa;
}

}  // namespace

IRecordInfo* RecordInfoOf(SAFEARRAY* psa) {
  if (!(psa->fFeatures & FADF_RECORD)) return nullptr;
  IRecordInfo* info;
  std::memcpy(&info, RecordInfoSlot(psa), sizeof info);
  return info;
}

bool HasInlineData(const SAFEARRAY* psa) {
  return (psa->fFeatures & FADF_CREATEVECTOR) && psa->cDims == 1 &&
         psa->pvData == reinterpret_cast<const uint8_t*>(psa) + kInlineDataOffset;
}

bool CountElements(const SAFEARRAY* psa, uint64_t& count, uint64_t& bytes) {
  count = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    count *= psa->rgsabound[i].cElements;
    if (count > kMaxArrayBytes) return false;
  }
  bytes = count * psa->cbElements;
  return bytes <= kMaxArrayBytes;
}

}  // namespace tav::oleauto

using namespace tav::oleauto;

STDAPI SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) {
  if (ppsaOut == nullptr) return E_INVALIDARG;
  return AllocDescriptor(cDims, 0, ppsaOut);
}

// Any element type: the descriptor records it, and SafeArrayCreate alone refuses the
// types an array cannot hold.
STDAPI SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
  if (ppsaOut == nullptr) return E_POINTER;
  HRESULT hr = AllocDescriptor(cDims, 0, ppsaOut);
  if (SUCCEEDED(hr)) DescribeElementType(*ppsaOut, vt);
  return hr;
}

STDAPI SafeArrayAllocData(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  uint64_t count, bytes;
  if (!CountElements(psa, count, bytes)) return E_OUTOFMEMORY;
  void* data = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (data == nullptr) return E_OUTOFMEMORY;
  psa->pvData = data;
  return S_OK;
}

STDAPI_(SAFEARRAY*) SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  return CreateArray(vt, cDims, rgsabound, nullptr);
}

STDAPI_(SAFEARRAY*) SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound, PVOID pvExtra) {
  return CreateArray(vt, cDims, rgsabound, pvExtra);
}

STDAPI_(SAFEARRAY*) SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  return CreateVector(vt, lLbound, cElements, nullptr);
}

STDAPI_(SAFEARRAY*) SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra) {
  return CreateVector(vt, lLbound, cElements, pvExtra);
}

STDAPI SafeArrayDestroyData(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  if (LockCount(psa).load() != 0) return DISP_E_ARRAYISLOCKED;
  if (psa->pvData == nullptr) return S_OK;
  uint64_t count, bytes;
  if (CountElements(psa, count, bytes)) ClearElements(psa, psa->pvData, 0, count);
  // A vector's own data stays with its descriptor, which frees it.
  if (!(psa->fFeatures & kForeignData) && !HasInlineData(psa)) {
    std::free(psa->pvData);
    psa->pvData = nullptr;
  }
  return S_OK;
}

STDAPI SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  if (LockCount(psa).load() != 0) return DISP_E_ARRAYISLOCKED;
  if (IRecordInfo* info = RecordInfoOf(psa)) info->Release();
  std::free(HiddenBytes(psa));
  return S_OK;
}

STDAPI SafeArrayDestroy(SAFEARRAY* psa) {
  if (psa == nullptr) return S_OK;
  HRESULT hr = SafeArrayDestroyData(psa);
  return FAILED(hr) ? hr : SafeArrayDestroyDescriptor(psa);
}

STDAPI_(UINT) SafeArrayGetDim(SAFEARRAY* psa) { return psa == nullptr ? 0 : psa->cDims; }

STDAPI_(UINT) SafeArrayGetElemsize(SAFEARRAY* psa) { return psa == nullptr ? 0 : psa->cbElements; }

STDAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  const SAFEARRAYBOUND* b;
  HRESULT hr = DimensionBound(psa, nDim, plLbound, b);
  if (SUCCEEDED(hr)) *plLbound = b->lLbound;
  return hr;
}

STDAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  const SAFEARRAYBOUND* b;
  HRESULT hr = DimensionBound(psa, nDim, plUbound, b);
  if (SUCCEEDED(hr)) *plUbound = static_cast<LONG>(int64_t{b->lLbound} + int64_t{b->cElements} - 1);
  return hr;
}

STDAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (psa == nullptr || pvt == nullptr) return E_INVALIDARG;
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    DWORD value;
    std::memcpy(&value, HiddenBytes(psa) + kHiddenBytes - sizeof value, sizeof value);
    *pvt = static_cast<VARTYPE>(value);
  } else if (psa->fFeatures & FADF_RECORD) {
    *pvt = VT_RECORD;
  } else if (psa->fFeatures & FADF_DISPATCH) {
    *pvt = VT_DISPATCH;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_HAVEIID)) {
    *pvt = VT_UNKNOWN;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

STDAPI SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** prinfo) {
  if (psa == nullptr || prinfo == nullptr) return E_INVALIDARG;
  *prinfo = nullptr;
  if (!(psa->fFeatures & FADF_RECORD)) return E_INVALIDARG;
  *prinfo = RecordInfoOf(psa);
  if (*prinfo != nullptr) (*prinfo)->AddRef();
  return S_OK;
}

// Before the array has data, the record size also becomes the element size.
STDAPI SafeArraySetRecordInfo(SAFEARRAY* psa, IRecordInfo* prinfo) {
  if (psa == nullptr || !(psa->fFeatures & FADF_RECORD)) return E_INVALIDARG;
  if (prinfo != nullptr && psa->pvData == nullptr) {
    ULONG size = 0;
    HRESULT hr = prinfo->GetSize(&size);
    if (FAILED(hr)) return hr;
    psa->cbElements = size;
  }
  if (prinfo != nullptr) prinfo->AddRef();
  if (IRecordInfo* old = RecordInfoOf(psa)) old->Release();
  SetHiddenRecordInfo(psa, prinfo);
  return S_OK;
}

STDAPI SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid) {
  if (psa == nullptr || pguid == nullptr || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  std::memcpy(pguid, HiddenBytes(psa), sizeof(GUID));
  return S_OK;
}

STDAPI SafeArraySetIID(SAFEARRAY* psa, REFGUID guid) {
  if (psa == nullptr || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  std::memcpy(HiddenBytes(psa), &guid, sizeof(GUID));
  return S_OK;
}

STDAPI SafeArrayLock(SAFEARRAY* psa) { return StepLockCount(psa, true); }

STDAPI SafeArrayUnlock(SAFEARRAY* psa) { return StepLockCount(psa, false); }

STDAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (psa == nullptr || ppvData == nullptr) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
  return hr;
}

STDAPI SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }
