// One vtable function made callable from DISPPARAMS: its parameters classified and its
// call prepared once (a register call when the signature allows, else libffi's call
// interface), then bound and called on each Invoke.
#pragma once

#include <ffi.h>

#include <vector>

#include "RegisterCall.h"
#include "Shape.h"

namespace tav::typelib {

class FuncPlan {
 public:
  FuncPlan(const TypeLib& lib, const FUNCDESC& desc);

  // Arguments arrive in reverse order in rgvarg, named ones first; DISPID_PROPERTYPUT
  // names the value of a property put. Omitted optional arguments take their default, or
  // arrive as VT_ERROR/DISP_E_PARAMNOTFOUND in a VARIANT parameter. A failing argument's
  // index in rgvarg is stored in *argErr. A failing result with error information of an
  // object that supports it for `iid` becomes DISP_E_EXCEPTION with *excepInfo filled.
  HRESULT Invoke(void* instance, const IID& iid, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                 UINT* argErr) const;

 private:
  struct Param {
    Shape shape;             // of the value, or of the pointed-to value when byPointer
    bool byPointer = false;  // the function takes a pointer to the value
    USHORT flags = 0;
    const VARIANT* defaultValue = nullptr;
  };
  struct Slot;

  HRESULT MapArguments(const DISPPARAMS& params, int* source, UINT* argErr) const;
  HRESULT Bind(const Param& p, VARIANT* arg, Slot& slot) const;
  HRESULT BindValue(const Param& p, VARIANT* arg, Slot& slot) const;
  HRESULT BindPointer(const Param& p, VARIANT* arg, Slot& slot) const;
  void StoreReturn(const void* value, VARIANT* out) const;

  std::vector<Param> params_;
  std::vector<int> supplied_;  // parameters the caller supplies, in declaration order
  int retval_ = -1;
  int lcid_ = -1;
  Shape ret_;
  bool returnsHresult_ = false;
  bool callable_ = true;
  INVOKEKIND invkind_;
  size_t slot_;
  std::vector<ffi_type*> argTypes_;
  ffi_cif cif_{};
  RegisterCall registerCall_{{}, nullptr};
};

}  // namespace tav::typelib
