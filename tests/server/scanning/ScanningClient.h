// What the scanning tests share: late-bound calls through IDispatch with their
// arguments written as values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/EngineClient.h"

namespace scanning_test {

// A VARIANT that clears itself.
struct Variant : VARIANT {
  Variant() { VariantInit(this); }
  // Frees the string, releases the object or destroys the array inside, so results of calls need
  // no clean-up by the tests.
  ~Variant() { VariantClear(this); }
  // Braced argument lists are copied into a vector, so each copy needs a string or reference of
  // its own. VariantCopy clears its target first, hence the VariantInit.
  Variant(const Variant& other) {
    VariantInit(this);
    VariantCopy(this, &other);
  }
  Variant& operator=(const Variant&) = delete;
  HRESULT ChangeType(VARTYPE type) { return VariantChangeType(this, this, 0, type); }
};

// One argument of a late-bound call, written as a value.
struct Arg {
  Variant value;
  // These constructors are implicit so that a list such as {Arg(file), 6, false} converts by
  // itself, each value with its own VARIANT type.
  Arg(LONG v) { value.vt = VT_I4, value.lVal = v; }  // NOLINT
  Arg(bool v) { value.vt = VT_BOOL, value.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }
  Arg(const char16_t* v) { value.vt = VT_BSTR, value.bstrVal = SysAllocString(v); }
  Arg(const std::u16string& v) : Arg(v.c_str()) {}
  Arg(IDispatch* v) {
    value.vt = VT_DISPATCH, value.pdispVal = v;
    // VariantClear will release the object once, which this reference pays for.
    if (v) v->AddRef();
  }
  // By reference: the called method writes into the caller's variable, which must outlive the
  // call. Clearing such a VARIANT frees nothing.
  Arg(VARIANT_BOOL* v) { value.vt = VT_BOOL | VT_BYREF, value.pboolVal = v; }
  Arg(LONG* v) { value.vt = VT_I4 | VT_BYREF, value.plVal = v; }
};

// Looks the name up, then invokes it, as a script would. An unknown name returns its error before
// anything is called.
inline HRESULT Call(IDispatch* object, const char16_t* name, WORD flags, std::vector<Arg> args, VARIANT* result = nullptr) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed;
  // DISPPARAMS wants the last argument first, so (a, b, c) is passed as c, b, a.
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->value);  // shallow: args own them
  // A property put must name its value argument DISPID_PROPERTYPUT; other calls pass no named
  // arguments.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, static_cast<UINT>(reversed.size()),
                    flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  // Takes a result the caller did not ask for and frees it, so a returned object does not leak.
  Variant ignored;
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? result : &ignored, nullptr,
                        nullptr);
}
inline HRESULT Method(IDispatch* o, const char16_t* name, std::vector<Arg> args = {}, VARIANT* result = nullptr) {
  return Call(o, name, DISPATCH_METHOD, std::move(args), result);
}
inline HRESULT Put(IDispatch* o, const char16_t* name, Arg value) { return Call(o, name, DISPATCH_PROPERTYPUT, {value}); }
inline Variant Get(IDispatch* o, const char16_t* name, std::vector<Arg> args = {}, HRESULT expected = S_OK) {
  Variant result;
  // A test that expects a failure passes its code; the Variant returned is then normally empty.
  EXPECT_EQ(Call(o, name, DISPATCH_PROPERTYGET, std::move(args), &result), expected) << tav::ToUtf8(name);
  return result;
}
inline LONG GetLong(IDispatch* o, const char16_t* name) {
  Variant v = Get(o, name);
  // Accepts whatever numeric type the property has by converting it to a LONG.
  EXPECT_EQ(v.ChangeType(VT_I4), S_OK);
  return v.lVal;
}
inline std::u16string GetText(IDispatch* o, const char16_t* name) {
  Variant v = Get(o, name);
  return v.vt == VT_BSTR && v.bstrVal ? std::u16string(v.bstrVal) : std::u16string();
}
// An object property as a new reference (null on failure).
inline IDispatch* GetObject(IDispatch* o, const char16_t* name, std::vector<Arg> args = {}, HRESULT expected = S_OK) {
  Variant v = Get(o, name, std::move(args), expected);
  if (v.vt != VT_DISPATCH || !v.pdispVal) return nullptr;
  // v gives up its own reference on return, so the caller needs one more and must release it.
  v.pdispVal->AddRef();
  return v.pdispVal;
}

}  // namespace scanning_test
