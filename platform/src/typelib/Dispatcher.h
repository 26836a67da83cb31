// Late binding over one view: names to dispatch identifiers, and an identifier with its
// invoke kind to the vtable function that Invoke calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FlatIndex.h"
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
  struct Entry {
    INVOKEKIND kind;
    std::unique_ptr<FuncPlan> plan;
  };
  struct Functions {
    MEMBERID memid;
    std::vector<Entry> entries;  // one per invoke kind
  };

  // A lookup keys the caller's text as it stands (NameKey) and compares it, folded on the
  // fly, with the names of that key alone: no copy of the text is made.
  const Member* FindName(std::u16string_view name) const;
  void AddName(const std::u16string& name, MEMBERID memid, const TypeInfo::Func* func);
  static uint64_t IdKey(MEMBERID memid) { return static_cast<uint32_t>(memid); }

  std::vector<Member> members_;
  std::vector<Functions> functions_;
  FlatIndex byName_;  // over members_
  FlatIndex byId_;    // over functions_
};

}  // namespace tav::typelib
