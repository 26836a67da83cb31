// In-process marshalling of interface pointers into memory streams, and advising a sink
// on an object's connection point.
#pragma once

#include "atl/atldef.h"

ATL_BEGIN_NAMESPACE

// Marshals pUnk for iid, in process and table-strong, into a new stream: the stream can
// be unmarshalled any number of times until AtlFreeMarshalStream.
inline HRESULT AtlMarshalPtrInProc(IUnknown* pUnk, const IID& iid, IStream** ppStream) {
  if (!ppStream) return E_POINTER;
  *ppStream = nullptr;
  if (!pUnk) return E_INVALIDARG;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, ppStream);
  if (FAILED(hr)) return hr;
  hr = CoMarshalInterface(*ppStream, iid, pUnk, MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLESTRONG);
  if (FAILED(hr)) {
    (*ppStream)->Release();
    *ppStream = nullptr;
  }
  return hr;
}

// Unmarshals the pointer from the start of the stream (the stream is rewound first).
inline HRESULT AtlUnmarshalPtr(IStream* pStream, const IID& iid, IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  if (!pStream) return E_INVALIDARG;
  LARGE_INTEGER start{};
  HRESULT hr = pStream->Seek(start, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(hr)) hr = CoUnmarshalInterface(pStream, iid, reinterpret_cast<void**>(ppUnk));
  return hr;
}

// Releases the marshalled reference and the stream.
inline HRESULT AtlFreeMarshalStream(IStream* pStream) {
  if (!pStream) return S_OK;
  LARGE_INTEGER start{};
  HRESULT hr = pStream->Seek(start, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(hr)) hr = CoReleaseMarshalData(pStream);
  pStream->Release();
  return hr;
}

// The connection point for iid of the object pUnkCP.
inline HRESULT _AtlFindConnectionPoint(IUnknown* pUnkCP, const IID& iid, IConnectionPoint** ppCP) {
  IConnectionPointContainer* pCPC = nullptr;
  HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pCPC));
  if (FAILED(hr)) return hr;
  hr = pCPC->FindConnectionPoint(iid, ppCP);
  pCPC->Release();
  return hr;
}

// Connects sink pUnk to pUnkCP's connection point for iid; the cookie goes to *pdw.
inline HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw) {
  if (!pUnkCP || !pdw) return E_INVALIDARG;
  IConnectionPoint* pCP = nullptr;
  HRESULT hr = _AtlFindConnectionPoint(pUnkCP, iid, &pCP);
  if (FAILED(hr)) return hr;
  hr = pCP->Advise(pUnk, pdw);
  pCP->Release();
  return hr;
}

inline HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw) {
  if (!pUnkCP) return E_INVALIDARG;
  IConnectionPoint* pCP = nullptr;
  HRESULT hr = _AtlFindConnectionPoint(pUnkCP, iid, &pCP);
  if (FAILED(hr)) return hr;
  hr = pCP->Unadvise(dw);
  pCP->Release();
  return hr;
}

ATL_END_NAMESPACE
