// Helpers of the typelib tests: an owning VARIANT, calls through IDispatch::Invoke, and
// the test library.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "WidgetLib.h"
#include "platform.h"

// A VARIANT that owns its value.
struct Var : VARIANT {
  Var() { VariantInit(this); }
  Var(LONG v) : Var() { Set(VT_I4).lVal = v; }
  Var(double v) : Var() { Set(VT_R8).dblVal = v; }
  Var(const char16_t* s) : Var() { Set(VT_BSTR).bstrVal = SysAllocString(s); }
  Var(const Var& other) : Var() { VariantCopy(this, &other); }
  Var& operator=(const Var& other) {
    if (this != &other) {
      VariantClear(this);
      VariantCopy(this, &other);
    }
    return *this;
  }
  ~Var() { VariantClear(this); }

  VARIANT& Set(VARTYPE type) {
    VariantClear(this);
    vt = type;
    return *this;
  }
  // An omitted optional argument.
  static Var Missing() {
    Var v;
    v.Set(VT_ERROR).scode = DISP_E_PARAMNOTFOUND;
    return v;
  }
  // A reference to the caller's variable (nothing owned).
  static Var Ref(VARTYPE type, void* p) {
    Var v;
    v.Set(VT_BYREF | type).byref = p;
    return v;
  }
  static Var Object(IDispatch* d) {
    Var v;
    v.Set(VT_DISPATCH).pdispVal = d;
    if (d) d->AddRef();
    return v;
  }
};

inline std::u16string Text(BSTR b) { return b == nullptr ? std::u16string() : std::u16string(b, SysStringLen(b)); }

struct CallResult {
  HRESULT hr = E_UNEXPECTED;
  Var result;
  UINT argErr = 0xFFFFFFFFu;
  EXCEPINFO excep{};
  CallResult() = default;
  CallResult(const CallResult&) = delete;
  CallResult(CallResult&& o) noexcept : hr(o.hr), result(o.result), argErr(o.argErr), excep(o.excep) { o.excep = {}; }
  ~CallResult() {
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
  }
};

// Calls a member by identifier; `args` in declaration order, `named` pairs of parameter
// identifier and value after them. A property put names its value DISPID_PROPERTYPUT.
inline CallResult CallById(IDispatch* object, DISPID id, WORD flags, std::vector<Var> args,
                           std::vector<std::pair<DISPID, Var>> named = {}, bool withExcepInfo = true) {
  std::vector<VARIANTARG> rgvarg;
  std::vector<DISPID> ids;
  for (auto& [dispid, value] : named) {
    rgvarg.push_back(value);
    ids.push_back(dispid);
  }
  size_t positional = args.size();
  if ((flags & DISPATCH_PROPERTYPUT) && named.empty() && !args.empty()) {
    rgvarg.push_back(args.back());
    ids.push_back(DISPID_PROPERTYPUT);
    --positional;
  }
  while (positional > 0) rgvarg.push_back(args[--positional]);
  DISPPARAMS params{rgvarg.data(), ids.data(), static_cast<UINT>(rgvarg.size()), static_cast<UINT>(ids.size())};
  CallResult r;
  r.hr = object->Invoke(id, IID_NULL, 0, flags, &params, &r.result, withExcepInfo ? &r.excep : nullptr, &r.argErr);
  return r;
}

inline DISPID IdOf(IDispatch* object, const char16_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << "name not found";
  return id;
}

inline CallResult CallByName(IDispatch* object, const char16_t* name, WORD flags, std::vector<Var> args) {
  return CallById(object, IdOf(object, name), flags, std::move(args));
}

// The test library, loaded from the file idlc wrote (the caller releases it).
inline ITypeLib* LoadWidgetLib() {
  ITypeLib* lib = nullptr;
  std::u16string path;
  for (const char* p = TAV_WIDGET_TLB; *p; ++p) path += static_cast<char16_t>(*p);
  EXPECT_EQ(LoadTypeLib(path.c_str(), &lib), S_OK);
  return lib;
}

inline ITypeInfo* TypeInfoOf(ITypeLib* lib, REFGUID guid) {
  ITypeInfo* info = nullptr;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(guid, &info), S_OK);
  return info;
}
