// Automation: IDispatchImpl answers IDispatch for a dual interface from its type
// information; IProvideClassInfo2Impl answers the class information of a coclass.
#pragma once

#include "atl/atltypelib.h"

ATL_BEGIN_NAMESPACE

// T is the dual interface; its type information is fetched once and kept.
template <class T, const IID* piid = &tav::InterfaceId<T>::value, const GUID* plibid = &CAtlModule::m_libid,
          WORD wMajor = 1, WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
 public:
  typedef tihclass _tihclass;

  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override {
    return _tih.GetTypeInfo(itinfo, lcid, pptinfo);
  }
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override {
    return _tih.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
  }
  STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                    VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override {
    return _tih.Invoke(static_cast<T*>(this), dispidMember, riid, lcid, wFlags, pdispparams, pvarResult, pexcepinfo,
                       puArgErr);
  }

 protected:
  static inline tihclass _tih{piid, plibid, wMajor, wMinor};
};

// GetClassInfo gives the coclass's type information; GetGUID the default source
// (outgoing) dispatch interface *psrcid.
template <const CLSID* pcoclsid, const IID* psrcid, const GUID* plibid = &CAtlModule::m_libid, WORD wMajor = 1,
          WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class IProvideClassInfo2Impl : public IProvideClassInfo2 {
 public:
  STDMETHOD(GetClassInfo)(ITypeInfo** pptinfo) override { return _tih.GetTypeInfo(0, LANG_NEUTRAL, pptinfo); }
  STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID* pGUID) override {
    if (!pGUID) return E_POINTER;
    if (dwGuidKind == GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
      *pGUID = *psrcid;
      return S_OK;
    }
    *pGUID = GUID_NULL;
    return E_INVALIDARG;
  }

 protected:
  static inline tihclass _tih{pcoclsid, plibid, wMajor, wMinor};
};

ATL_END_NAMESPACE
