/*
 * Builds two lookups from a view's functions and variables, then answers name and call requests
 * from them without changing them. GetIDsOfNames turns a member name into its identifier, and
 * Invoke takes such an identifier, picks the entry that fits the flags and hands the call to its
 * plan. Each index holds positions in its vector, so both are built last and the vectors must keep
 * their order afterwards.
 */
#include "Dispatcher.h"

#include <algorithm>

#include "FuncPlan.h"
#include "Text.h"

namespace tav::typelib {

Dispatcher::Dispatcher(TypeLib& lib, const std::vector<const TypeInfo::Func*>& funcs,
                       const std::vector<VarData>& vars, bool callable) {
  std::vector<uint64_t> ids;
  for (const TypeInfo::Func* f : funcs) {
    AddName(f->data->name, f->desc.memid, f);
    // Without `callable` names still resolve, but functions_ stays empty and Invoke answers
    // DISP_E_MEMBERNOTFOUND.
    if (!callable) continue;
    const MEMBERID memid = f->desc.memid;
    auto same = [memid](const Functions& known) { return known.memid == memid; };
    auto known = std::find_if(functions_.begin(), functions_.end(), same);
    if (known == functions_.end()) {
      functions_.push_back(Functions{memid, {}});
      ids.push_back(IdKey(memid));
      // push_back may have moved the elements, so the iterator is taken anew.
      known = functions_.end() - 1;
    }
    known->entries.push_back(Entry{f->desc.invkind, std::make_unique<FuncPlan>(lib, f->desc)});
  }
  // Added after the functions, so a function keeps a name that a variable shares.
  for (const VarData& v : vars) AddName(v.name, v.memid, nullptr);
  std::vector<uint64_t> names;
  names.reserve(members_.size());
  for (const Member& m : members_) names.push_back(NameKey(m.folded));
  byName_ = FlatIndex(names);
  byId_ = FlatIndex(ids);
}

// Defined here, where FuncPlan is complete, as the unique_ptr in Entry needs to delete it.
Dispatcher::~Dispatcher() = default;

// The first member of a name (in any case) is the one found; the index is built after.
void Dispatcher::AddName(const std::u16string& name, MEMBERID memid, const TypeInfo::Func* func) {
  std::u16string folded = Folded(name);
  for (const Member& m : members_)
    if (m.folded == folded) return;
  members_.push_back(Member{memid, func, std::move(folded)});
}

const Dispatcher::Member* Dispatcher::FindName(std::u16string_view name) const {
  const int found =
      byName_.Find(NameKey(name), [&](int i) { return EqualsFolded(name, members_[static_cast<size_t>(i)].folded); });
  return found < 0 ? nullptr : &members_[static_cast<size_t>(found)];
}

HRESULT Dispatcher::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) const {
  // Set first, so names that are not found keep DISPID_UNKNOWN.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const Member* member = FindName(TextOf(names[0]));
  if (member == nullptr) return DISP_E_UNKNOWNNAME;
  ids[0] = member->memid;
  HRESULT hr = S_OK;
  const TypeInfo::Func* f = member->func;
  // Further names are parameters, numbered from 0 as declared: for a function with parameters a
  // and b, asking for its name and "b" gives its memid and 1. An unknown one fails the call, yet
  // the rest are still filled in.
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
  const int found =
      byId_.Find(IdKey(memid), [&](int i) { return functions_[static_cast<size_t>(i)].memid == memid; });
  if (found < 0) return DISP_E_MEMBERNOTFOUND;
  for (const Entry& e : functions_[static_cast<size_t>(found)].entries) {
    // A put flag rules out methods and getters even if their flags are set too. DISPATCH_METHOD
    // with DISPATCH_PROPERTYGET accepts either kind, and the first fitting entry wins.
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
