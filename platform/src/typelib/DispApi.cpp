// DispGetIDsOfNames, DispInvoke and the record-information entry points.
#include "RecordInfo.h"
#include "TypeInfo.h"
#include "TypeLib.h"

using namespace tav::typelib;

STDAPI DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
  // Only the type information is checked here; the other arguments pass to it as they are.
  if (ptinfo == nullptr) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

STDAPI DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                  VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
  if (ptinfo == nullptr) return E_INVALIDARG;
  return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}

STDAPI GetRecordInfoFromTypeInfo(ITypeInfo* pTypeInfo, IRecordInfo** ppRecInfo) {
  if (ppRecInfo == nullptr) return E_INVALIDARG;
  *ppRecInfo = nullptr;
  if (pTypeInfo == nullptr) return E_INVALIDARG;
  TypeInfo* info = nullptr;
  // Asks for the implementation class itself, so an ITypeInfo that does not answer to this
  // identifier is refused. Success adds a reference, which the Release below gives back on both
  // outcomes.
  if (FAILED(pTypeInfo->QueryInterface(kTypeInfoImplIid, reinterpret_cast<void**>(&info)))) return E_INVALIDARG;
  UINT index = 0;
  info->GetContainingTypeLib(nullptr, &index);
  HRESULT hr = E_INVALIDARG;
  // Records alone have record information; another kind leaves the output null and returns
  // E_INVALIDARG. The AddRef gives the caller its own reference.
  if (info->Attr().typekind == TKIND_RECORD) {
    *ppRecInfo = info->Lib().RecordOf(index);
    (*ppRecInfo)->AddRef();
    hr = S_OK;
  }
  info->Release();
  return hr;
}

STDAPI GetRecordInfoFromGuids(REFGUID rGuidTypeLib, ULONG uVerMajor, ULONG uVerMinor, LCID lcid,
                              REFGUID rGuidTypeInfo, IRecordInfo** ppRecInfo) {
  if (ppRecInfo == nullptr) return E_INVALIDARG;
  *ppRecInfo = nullptr;
  // The versions are narrowed to 16 bits below: without this test 0x10001 would ask for version 1.
  if (uVerMajor > 0xFFFF || uVerMinor > 0xFFFF) return E_INVALIDARG;
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadRegTypeLib(rGuidTypeLib, static_cast<WORD>(uVerMajor), static_cast<WORD>(uVerMinor), lcid, &lib);
  if (FAILED(hr)) return hr;
  ITypeInfo* info = nullptr;
  hr = lib->GetTypeInfoOfGuid(rGuidTypeInfo, &info);
  // Released before the result is tested, so the failure path does not leak the library.
  lib->Release();
  if (FAILED(hr)) return hr;
  hr = GetRecordInfoFromTypeInfo(info, ppRecInfo);
  info->Release();
  return hr;
}
