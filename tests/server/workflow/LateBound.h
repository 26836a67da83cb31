// Late-bound calls as an automation client makes them: by name through IDispatch, a
// failure reported as an exception turned back into its code.
#pragma once

#include <atomic>
#include <vector>

#include "EngineClient.h"
#include "atl/atl.h"

namespace late_bound {

// With exception, the raw result of Invoke (DISP_E_EXCEPTION for a failure) and the
// exception for the caller to free; without, the failure's own code.
inline HRESULT Invoke(IDispatch* object, const OLECHAR* name, WORD kind, std::vector<ATL::CComVariant> args,
                      ATL::CComVariant* result, EXCEPINFO* exception = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID named = DISPID_PROPERTYPUT;
  const bool put = kind == DISPATCH_PROPERTYPUT;
  DISPPARAMS params = {reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
  ATL::CComVariant ignored;
  EXCEPINFO own{};
  if (result) result->Clear();
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result ? result : &ignored,
                      exception ? exception : &own, nullptr);
  if (exception) return hr;
  if (hr == DISP_E_EXCEPTION) hr = own.scode;
  SysFreeString(own.bstrSource);
  SysFreeString(own.bstrDescription);
  SysFreeString(own.bstrHelpFile);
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

// The counting and interface lookup of a test's event sink for the event interface I.
template <class I, const IID* iid>
class Sink : public I {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != *iid) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<I*>(this);
    this->AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  virtual ~Sink() = default;
  std::atomic<ULONG> refs{1};
};

}  // namespace late_bound
