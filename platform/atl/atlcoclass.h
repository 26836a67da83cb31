// CComCoClass<T, &CLSID>: what makes T a creatable class: its class identifier, its class
// factory and creator (aggregatable by default), and the error helpers that report
// through the thread's error information with the class's CLSID as source.
#pragma once

#include "atl/atlerror.h"
#include "atl/atlfactory.h"

ATL_BEGIN_NAMESPACE

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
 public:
  DECLARE_CLASSFACTORY()
  DECLARE_AGGREGATABLE(T)
  typedef T _CoClass;

  static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
  static LPCOLESTR WINAPI GetObjectDescription() { return nullptr; }

  static HRESULT WINAPI Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
    return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
  }
  static HRESULT WINAPI Error(LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                              const IID& iid = GUID_NULL, HRESULT hRes = 0) {
    return AtlReportError(GetObjectCLSID(), lpszDesc, dwHelpID, lpszHelpFile, iid, hRes);
  }
  static HRESULT WINAPI Error(LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
    return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
  }

  // A new object, aggregated in punkOuter when given.
  template <class Q>
  static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp) {
    return T::_CreatorClass::CreateInstance(punkOuter, IidOf<Q>(), reinterpret_cast<void**>(pp));
  }
  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    return CreateInstance(nullptr, pp);
  }
};

ATL_END_NAMESPACE
