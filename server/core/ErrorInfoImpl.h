// COM error information for every class of the server. A class derives from
// CErrorInfoImpl<&CLSID_X, &IID_IX> right after its dual interface, lists
// ISupportErrorInfo in its COM map and ends every method with Error(hr)
// (TAV_RETURN does): a failing result installs an error object for the calling
// thread whose GUID is the class's interface, whose source is the ProgID
// registered for the class (empty for classes without one) and whose
// description is the engine's text for the code. The result itself never
// changes.
#pragma once

#include "platform.h"

// The engine's user-interface text for a result code, as a new BSTR (empty for
// a code the engine does not know; null only when no memory was had). When name
// is non-null it receives the code's symbolic name, a new BSTR, or null when
// the engine has none.
BSTR GetEngineErrorText(HRESULT code, BSTR* name = nullptr);

namespace tav {
// Installs the error information of a failing hr for a class; returns hr
// unchanged.
HRESULT ReportEngineError(REFCLSID clsid, REFIID iid, HRESULT hr);
}  // namespace tav

template <const CLSID* pclsid, const IID* piid>
class CErrorInfoImpl : public ISupportErrorInfo {
 public:
  // Only the class's own interface reports through error information.
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }

  HRESULT Error(HRESULT hr) const { return hr < 0 ? tav::ReportEngineError(*pclsid, *piid, hr) : hr; }
};
