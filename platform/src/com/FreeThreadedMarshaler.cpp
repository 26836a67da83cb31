/*
 * Marshals an interface by writing its pointer to the stream and unmarshals by reading the pointer
 * back and querying it. Inner counts the marshaler's own life, while the IMarshal side passes
 * identity and counting to the controlling unknown, which is Inner itself when there is no outer
 * object. The reference taken in MarshalInterface is given back by Unmarshal for normal data, or
 * by ReleaseData for table-strong data and for normal data that was not unmarshalled.
 */
#include "com/FreeThreadedMarshaler.h"

#include "com/StreamIo.h"
#include "tav/com.h"

namespace tav::com {
namespace {

// The marshalled data: the flags, then the pointer, which holds a reference unless the
// flags are table-weak.
struct Data {
  DWORD flags;
  DWORD reserved;
  UINT64 pointer;
};

// With MSHLFLAGS_NOPING alone (4), 4 & 2 and 4 & 3 are both 0, so the data holds a reference and
// is also normal. Table-strong data (1) holds a reference but is not normal.
bool HoldsReference(DWORD flags) { return (flags & MSHLFLAGS_TABLEWEAK) == 0; }

// Normal data (whatever other flags, such as MSHLFLAGS_NOPING, it carries) is used up by
// its one unmarshal.
bool IsNormal(DWORD flags) { return (flags & (MSHLFLAGS_TABLESTRONG | MSHLFLAGS_TABLEWEAK)) == 0; }

}  // namespace

IUnknown* FreeThreadedMarshaler::Create(IUnknown* outer) { return &(new FreeThreadedMarshaler(outer))->inner_; }

STDMETHODIMP FreeThreadedMarshaler::Inner::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  if (riid == IID_IMarshal) {
    IMarshal* marshal = owner;
    marshal->AddRef();  // counted on the controlling unknown
    *ppv = marshal;
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) FreeThreadedMarshaler::Inner::AddRef() { return ++refs; }

STDMETHODIMP_(ULONG) FreeThreadedMarshaler::Inner::Release() {
  ULONG left = --refs;
  // Inner is a member of the marshaler and goes with it, so only the local count may be used after
  // this.
  if (left == 0) delete owner;
  return left;
}

STDMETHODIMP FreeThreadedMarshaler::GetUnmarshalClass(REFIID, void*, DWORD dwDestContext, void*, DWORD,
                                                      CLSID* pCid) {
  if (!pCid) return E_POINTER;
  // The data is a bare pointer, which means nothing in another process.
  if (dwDestContext != MSHCTX_INPROC) return E_NOTIMPL;
  *pCid = CLSID_InProcFreeMarshaler;
  return S_OK;
}

STDMETHODIMP FreeThreadedMarshaler::GetMarshalSizeMax(REFIID, void*, DWORD dwDestContext, void*, DWORD,
                                                      DWORD* pSize) {
  if (!pSize) return E_POINTER;
  if (dwDestContext != MSHCTX_INPROC) return E_NOTIMPL;
  *pSize = sizeof(Data);
  return S_OK;
}

STDMETHODIMP FreeThreadedMarshaler::MarshalInterface(IStream* pStm, REFIID riid, void* pv, DWORD dwDestContext, void*,
                                                     DWORD mshlflags) {
  if (!pStm || !pv) return E_INVALIDARG;
  if (dwDestContext != MSHCTX_INPROC) return E_NOTIMPL;
  IUnknown* object = nullptr;
  HRESULT hr = static_cast<IUnknown*>(pv)->QueryInterface(riid, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  Data data{mshlflags, 0, reinterpret_cast<UINT64>(object)};
  hr = WriteValue(pStm, data);
  // Table-weak data keeps the pointer without a reference, so the object must outlive the data by
  // other means.
  if (FAILED(hr) || !HoldsReference(mshlflags)) object->Release();
  return hr;
}

HRESULT FreeThreadedMarshaler::Unmarshal(IStream* stream, REFIID riid, void** ppv) {
  Data data;
  HRESULT hr = ReadValue(stream, &data);
  if (FAILED(hr)) return hr;
  auto* object = reinterpret_cast<IUnknown*>(data.pointer);
  if (!object) return E_UNEXPECTED;
  hr = object->QueryInterface(riid, ppv);
  // Given up even when the query failed: normal data is spent by the attempt, and the same bytes
  // must not be unmarshalled or released again.
  if (IsNormal(data.flags)) object->Release();
  return hr;
}

HRESULT FreeThreadedMarshaler::ReleaseData(IStream* stream) {
  Data data;
  HRESULT hr = ReadValue(stream, &data);
  if (FAILED(hr)) return hr;
  auto* object = reinterpret_cast<IUnknown*>(data.pointer);
  if (object && HoldsReference(data.flags)) object->Release();
  return S_OK;
}

STDMETHODIMP FreeThreadedMarshaler::UnmarshalInterface(IStream* pStm, REFIID riid, void** ppv) {
  if (!pStm || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  return Unmarshal(pStm, riid, ppv);
}

STDMETHODIMP FreeThreadedMarshaler::ReleaseMarshalData(IStream* pStm) {
  if (!pStm) return E_INVALIDARG;
  return ReleaseData(pStm);
}

STDMETHODIMP FreeThreadedMarshaler::DisconnectObject(DWORD) { return S_OK; }

}  // namespace tav::com

HRESULT CoCreateFreeThreadedMarshaler(LPUNKNOWN punkOuter, LPUNKNOWN* ppunkMarshal) {
  if (!ppunkMarshal) return E_INVALIDARG;
  *ppunkMarshal = tav::com::FreeThreadedMarshaler::Create(punkOuter);
  return S_OK;
}

