#include "Dispatcher.h"

#include "FuncPlan.h"
#include "Text.h"

namespace tav::typelib {

Dispatcher::Dispatcher(TypeLib& lib, const std::vector<const TypeInfo::Func*>& funcs,
                       const std::vector<VarData>& vars, bool callable) {
  for (const TypeInfo::Func* f : funcs) {
    byName_.emplace(Folded(f->data->name), Member{f->desc.memid, f});
    if (callable) byId_[f->desc.memid].push_back(Entry{f->desc.invkind, std::make_unique<FuncPlan>(lib, f->desc)});
  }
  for (const VarData& v : vars) byName_.emplace(Folded(v.name), Member{v.memid, nullptr});
}

Dispatcher::~Dispatcher() = default;

HRESULT Dispatcher::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) const {
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  auto it = byName_.find(Folded(TextOf(names[0])));
  if (it == byName_.end()) return DISP_E_UNKNOWNNAME;
  ids[0] = it->second.memid;
  HRESULT hr = S_OK;
  const TypeInfo::Func* f = it->second.func;
  for (UINT i = 1; i < count; ++i) {
    const std::u16string wanted = Folded(TextOf(names[i]));
    for (size_t p = 0; f != nullptr && p < f->data->params.size(); ++p) {
      if (Folded(f->data->params[p].name) == wanted) {
        ids[i] = static_cast<MEMBERID>(p);
        break;
      }
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT Dispatcher::Invoke(void* instance, const IID& iid, MEMBERID memid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) const {
  auto it = byId_.find(memid);
  if (it == byId_.end()) return DISP_E_MEMBERNOTFOUND;
  for (const Entry& e : it->second) {
    const bool match = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
                           ? ((e.kind == INVOKE_PROPERTYPUT && (flags & DISPATCH_PROPERTYPUT)) ||
                              (e.kind == INVOKE_PROPERTYPUTREF && (flags & DISPATCH_PROPERTYPUTREF)))
                           : ((e.kind == INVOKE_FUNC && (flags & DISPATCH_METHOD)) ||
                              (e.kind == INVOKE_PROPERTYGET && (flags & DISPATCH_PROPERTYGET)));
    if (match) return e.plan->Invoke(instance, iid, params, result, excepInfo, argErr);
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace tav::typelib
