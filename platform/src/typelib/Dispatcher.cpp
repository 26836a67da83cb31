#include "Dispatcher.h"

#include "FuncPlan.h"
#include "Text.h"

namespace tav::typelib {

Dispatcher::Dispatcher(TypeLib& lib, const std::vector<const TypeInfo::Func*>& funcs,
                       const std::vector<VarData>& vars, bool callable) {
  for (const TypeInfo::Func* f : funcs) {
    AddName(f->data->name, f->desc.memid, f);
    if (callable) byId_[f->desc.memid].push_back(Entry{f->desc.invkind, std::make_unique<FuncPlan>(lib, f->desc)});
  }
  for (const VarData& v : vars) AddName(v.name, v.memid, nullptr);
}

Dispatcher::~Dispatcher() = default;

// The first member of a name (in any case) is the one found.
void Dispatcher::AddName(const std::u16string& name, MEMBERID memid, const TypeInfo::Func* func) {
  if (FindName(name) != nullptr) return;
  std::u16string folded = Folded(name);
  const size_t hash = HashUnits(folded.data(), folded.size());
  byName_.emplace(hash, Member{memid, func, std::move(folded)});
}

const Dispatcher::Member* Dispatcher::FindName(std::u16string_view name) const {
  constexpr size_t kOnStack = 64;
  char16_t stack[kOnStack];
  std::u16string longName;  // only for names longer than any the stack holds
  char16_t* folded = stack;
  if (name.size() > kOnStack) {
    longName.resize(name.size());
    folded = longName.data();
  }
  FoldInto(name, folded);
  const std::u16string_view key(folded, name.size());
  auto [it, end] = byName_.equal_range(HashUnits(folded, name.size()));
  for (; it != end; ++it)
    if (it->second.folded == key) return &it->second;
  return nullptr;
}

HRESULT Dispatcher::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) const {
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const Member* member = FindName(TextOf(names[0]));
  if (member == nullptr) return DISP_E_UNKNOWNNAME;
  ids[0] = member->memid;
  HRESULT hr = S_OK;
  const TypeInfo::Func* f = member->func;
  for (UINT i = 1; i < count; ++i) {
    const std::u16string_view wanted = TextOf(names[i]);
    for (size_t p = 0; f != nullptr && p < f->data->params.size(); ++p) {
      if (EqualFolded(f->data->params[p].name, wanted)) {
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
