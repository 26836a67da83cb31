// A greeter served by a singleton class factory: one object for the process.
#pragma once

#include "AtlTestServer.h"
#include "atl/atl.h"

// Builds a greeting for each caller and keeps no state between calls, which suits the one object
// that all clients share.
class CAtlGreeter : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                    public ATL::CComCoClass<CAtlGreeter, &CLSID_AtlGreeter>,
                    public ATL::IDispatchImpl<IAtlGreeter, &IID_IAtlGreeter, &LIBID_AtlTestServer, 1, 0> {
 public:
  DECLARE_REGISTRY_RESOURCEID(103)
  DECLARE_CLASSFACTORY_SINGLETON(CAtlGreeter)

  BEGIN_COM_MAP(CAtlGreeter)
  COM_INTERFACE_ENTRY(IAtlGreeter)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  STDMETHOD(Greet)(BSTR who, BSTR* text) override {
    if (!text) return E_POINTER;
    ATL::CComBSTR greeting(u"Hello, ");
    HRESULT hr = greeting.AppendBSTR(who);
    // Detach passes ownership of the string to the caller; on failure greeting still frees it.
    if (SUCCEEDED(hr)) *text = greeting.Detach();
    return hr;
  }
};
