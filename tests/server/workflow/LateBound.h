// Late-bound calls as an automation client makes them: by name through IDispatch, a
// failure reported as an exception turned back into its code.
#pragma once

#include <vector>

#include "EngineClient.h"
#include "atl/atl.h"

namespace late_bound {

inline HRESULT Invoke(IDispatch* object, const OLECHAR* name, WORD kind, std::vector<ATL::CComVariant> args,
                      ATL::CComVariant* result) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID named = DISPID_PROPERTYPUT;
  const bool put = kind == DISPATCH_PROPERTYPUT;
  DISPPARAMS params = {reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
  ATL::CComVariant ignored;
  EXCEPINFO exception{};
  if (result) result->Clear();
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result ? result : &ignored, &exception, nullptr);
  if (hr == DISP_E_EXCEPTION) hr = exception.scode;
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return hr;
}

// A method or a property read.
inline HRESULT Call(IDispatch* object, const OLECHAR* name, std::vector<ATL::CComVariant> args,
                    ATL::CComVariant* result = nullptr) {
  return Invoke(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), result);
}

// A property write (the value last).
inline HRESULT Put(IDispatch* object, const OLECHAR* name, std::vector<ATL::CComVariant> args) {
  return Invoke(object, name, DISPATCH_PROPERTYPUT, std::move(args), nullptr);
}

inline ATL::CComPtr<IDispatch> Object(const ATL::CComVariant& value) {
  EXPECT_EQ(value.vt, VT_DISPATCH);
  return value.vt == VT_DISPATCH ? ATL::CComPtr<IDispatch>(value.pdispVal) : ATL::CComPtr<IDispatch>();
}

}  // namespace late_bound
