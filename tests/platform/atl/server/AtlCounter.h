// An aggregatable counter with a dual interface.
#pragma once

#include "AtlTestServer.h"
#include "atl/atl.h"

// Keeps one count per object, starting at zero, and offers it through IAtlCounter to direct
// callers and through IDispatch to callers that go by name. The COM map decides which interfaces a
// client can obtain, while the base classes supply error information and class information from
// the type library.
class CAtlCounter : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                    public ATL::CComCoClass<CAtlCounter, &CLSID_AtlCounter>,
                    public ATL::IDispatchImpl<IAtlCounter, &IID_IAtlCounter, &LIBID_AtlTestServer, 1, 0>,
                    public ATL::ISupportErrorInfoImpl<&IID_IAtlCounter>,
                    public ATL::IProvideClassInfo2Impl<&CLSID_AtlCounter, &DIID_DAtlCounterEvents,
                                                       &LIBID_AtlTestServer, 1, 0> {
 public:
  DECLARE_REGISTRY_RESOURCEID(102)

  BEGIN_COM_MAP(CAtlCounter)
  COM_INTERFACE_ENTRY(IAtlCounter)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IProvideClassInfo)
  COM_INTERFACE_ENTRY(IProvideClassInfo2)
  END_COM_MAP()

  BEGIN_CATEGORY_MAP(CAtlCounter)
  END_CATEGORY_MAP()

  STDMETHOD(get_Count)(LONG* value) override {
    if (!value) return E_POINTER;
    *value = m_count;
    return S_OK;
  }
  // A negative count is refused with error information.
  STDMETHOD(put_Count)(LONG value) override {
    // Tested before the store, so a refused call leaves the old count in place.
    if (value < 0) return Error(u"Count must not be negative", IID_IAtlCounter, E_INVALIDARG);
    m_count = value;
    return S_OK;
  }
  STDMETHOD(Add)(LONG amount, LONG times, LONG* total) override {
    // Checked first, so a call without a result pointer adds nothing.
    if (!total) return E_POINTER;
    m_count += amount * times;
    *total = m_count;
    return S_OK;
  }

 private:
  LONG m_count = 0;
};
