// What the language tests share: an initialised engine of their own, and calls by name
// through IDispatch as a late-bound client makes them.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "EngineClient.h"
#include "atl/atl.h"

namespace languages_test {

using namespace engine_test;
using ATL::CComPtr;
using ATL::CComVariant;

// Calls a member by name; args in the order the member declares them.
inline HRESULT Call(IDispatch* object, const OLECHAR* name, WORD kind, std::initializer_list<CComVariant> args,
                    VARIANT* result = nullptr) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<CComVariant> reversed(args.begin(), args.end());
  std::reverse(reversed.begin(), reversed.end());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reinterpret_cast<VARIANT*>(reversed.data()), nullptr, static_cast<UINT>(reversed.size()), 0};
  if (kind == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr, nullptr);
}
inline CComVariant Get(IDispatch* object, const OLECHAR* name, std::initializer_list<CComVariant> args = {}) {
  CComVariant result;
  EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYGET, args, &result), S_OK) << tav::ToUtf8(name);
  return result;
}
inline CComPtr<IDispatch> GetObject(IDispatch* object, const OLECHAR* name, std::initializer_list<CComVariant> args = {}) {
  CComVariant value = Get(object, name, args);
  CComPtr<IDispatch> result;
  if (value.vt == VT_DISPATCH) result = value.pdispVal;
  return result;
}

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CreateEngine(&engine), S_OK);
    ASSERT_EQ(InitEngine(engine, u"Maker", u"Product"), S_OK);
  }
  void TearDown() override {
    if (engine) engine->Release();
    CoUninitialize();
  }
  // A collection of the engine, early bound.
  template <class I>
  CComPtr<I> Collection(HRESULT (IEngine::*get)(I**)) {
    CComPtr<I> typed;
    EXPECT_EQ((engine->*get)(&typed), S_OK);
    return typed;
  }
  IEngine* engine = nullptr;
};

inline std::u16string Text(BSTR text) {
  std::u16string value = text ? text : u"";
  SysFreeString(text);
  return value;
}

// The interface the calling thread's error information names (GUID_NULL when none).
inline GUID TakeErrorGuid() {
  IErrorInfo* info = nullptr;
  GUID guid = GUID_NULL;
  if (GetErrorInfo(0, &info) != S_OK || !info) return guid;
  info->GetGUID(&guid);
  info->Release();
  return guid;
}

}  // namespace languages_test
