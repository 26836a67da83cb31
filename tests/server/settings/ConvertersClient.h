// The converters as a late-bound client reaches them: an initialised engine, its
// Converters collection as IDispatch, and calls by name through IDispatch.
#pragma once

#include <string>
#include <vector>

#include "DMConverters.h"
#include "EngineClient.h"
#include "atl/atl.h"

namespace converters_client {

using namespace engine_test;

// One late-bound call: the member's DISPID by name, then Invoke with the arguments in
// their natural order. The result is S_OK or the failure; out receives the result value.
inline HRESULT Invoke(IDispatch* object, const char16_t* name, WORD flags, std::vector<VARIANT> args,
                      VARIANT* out = nullptr) {
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  if (flags == DISPATCH_PROPERTYPUT) params.rgdispidNamedArgs = &put, params.cNamedArgs = 1;
  VARIANT result;
  VariantInit(&result);
  hr = object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, out ? out : &result, nullptr, nullptr);
  VariantClear(&result);
  return hr;
}

inline VARIANT Long(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}
// A text argument; the caller's CComVariant keeps it alive.
inline VARIANT TextArg(const ATL::CComBSTR& text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = text.m_str;
  return v;
}

class ConvertersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CreateEngine(&engine), S_OK);
    ASSERT_EQ(InitEngine(engine, u"Maker", u"Product"), S_OK);
    ASSERT_EQ(engine->get_Converters(&typed), S_OK);
    ASSERT_EQ(typed->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&converters)), S_OK);
  }
  void TearDown() override {
    if (typed) typed->Release();
    if (converters) converters->Release();
    if (engine) engine->Release();
    CoUninitialize();
  }

  // A property of the object, read late-bound.
  ATL::CComVariant Get(IDispatch* object, const char16_t* name, std::vector<VARIANT> args = {}) {
    ATL::CComVariant value;
    EXPECT_EQ(Invoke(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), &value), S_OK)
        << tav::ToUtf8(name);
    return value;
  }
  ATL::CComPtr<IDispatch> Object(IDispatch* object, const char16_t* name, std::vector<VARIANT> args = {}) {
    ATL::CComVariant value = Get(object, name, std::move(args));
    ATL::CComPtr<IDispatch> result;
    if (value.vt == VT_DISPATCH) result = value.pdispVal;
    return result;
  }
  std::u16string Text(IDispatch* object, const char16_t* name) {
    ATL::CComVariant value = Get(object, name);
    return value.vt == VT_BSTR && value.bstrVal ? std::u16string(value.bstrVal) : std::u16string();
  }
  ATL::CComPtr<IDispatch> Converter(const char16_t* name) {
    ATL::CComBSTR text(name);
    return Object(converters, u"Item", {TextArg(text)});
  }
  // The names of the collection's converters, through _NewEnum.
  std::vector<std::u16string> Names() {
    ATL::CComPtr<IUnknown> all;
    EXPECT_EQ(typed->get__NewEnum(&all), S_OK);
    ATL::CComPtr<IEnumVARIANT> walk;
    all->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk));
    std::vector<std::u16string> names;
    for (ATL::CComVariant item; walk->Next(1, &item, nullptr) == S_OK; item.Clear())
      names.push_back(Text(item.pdispVal, u"Name"));
    return names;
  }

  IEngine* engine = nullptr;
  IDispatch* converters = nullptr;
  IConverters* typed = nullptr;
};

}  // namespace converters_client
