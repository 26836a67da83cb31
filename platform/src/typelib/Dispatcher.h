// Late binding over one view: names to dispatch identifiers, and an identifier with its
// invoke kind to the vtable function that Invoke calls.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Text.h"
#include "TypeInfo.h"

namespace tav::typelib {

class FuncPlan;

class Dispatcher {
 public:
  // `funcs` are the view's functions (for a vtable view, those of its bases too); they
  // are callable when the view is a vtable view.
  Dispatcher(TypeLib& lib, const std::vector<const TypeInfo::Func*>& funcs, const std::vector<VarData>& vars,
             bool callable);
  ~Dispatcher();

  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) const;
  HRESULT Invoke(void* instance, const IID& iid, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) const;

 private:
  struct Member {
    MEMBERID memid;
    const TypeInfo::Func* func;  // the first function of that name (for parameter names)
    std::u16string folded;       // the name folded to lower case
  };
  const Member* FindName(std::u16string_view name) const;
  void AddName(const std::u16string& name, MEMBERID memid, const TypeInfo::Func* func);
  struct Entry {
    INVOKEKIND kind;
    std::unique_ptr<FuncPlan> plan;
  };

  // Members by the hash of their folded name: a lookup folds the caller's text on the stack,
  // hashes it and compares it with the names of that hash alone.
  std::unordered_multimap<size_t, Member> byName_;
  std::unordered_map<MEMBERID, std::vector<Entry>> byId_;
};

}  // namespace tav::typelib
