/*
 * Presents one type of a library as an ITypeInfo. Build turns the stored TypeData into ready
 * TYPEATTR, FUNCDESC and VARDESC values and the getters hand out copies of them, so Build has to
 * run first. A dual interface has two views that share an index: the dispatch view lists its
 * functions as a dispatch client sees them and passes GetIDsOfNames and Invoke on to the vtable
 * view, which answers through a Dispatcher made on first use. The object has no reference count of
 * its own; lib_ keeps the count, along with data that the copies still point into.
 */
#include "TypeInfo.h"

#include <cstring>

#include "Dispatcher.h"
#include "Text.h"
#include "TypeLib.h"
#include "tav/activation.h"

namespace tav::typelib {

namespace {

constexpr WORD kDispatchVft = 7 * sizeof(void*);

// A flat copy: pointers inside the value still lead to the original storage. The extra bytes
// follow the value uninitialised, for the caller to fill.
template <class T>
T* TaskCopy(const T& value, size_t extra = 0) {
  void* block = CoTaskMemAlloc(sizeof(T) + extra);
  if (block != nullptr) std::memcpy(block, &value, sizeof(T));
  return static_cast<T*>(block);
}

// The type a reference of `owner` names; a reference into the standard library moves
// `owner` there.
const TypeData* Referenced(HREFTYPE href, const TypeLib*& owner) {
  if (href & kStdHref) {
    owner = TypeLib::Standard();
    href &= ~kStdHref;
  }
  return href < owner->Data().types.size() ? &owner->Data().types[href] : nullptr;
}

}  // namespace

TypeInfo::TypeInfo(TypeLib* lib, UINT index, View view) : lib_(lib), index_(index), view_(view) {}

TypeInfo::~TypeInfo() = default;

const TypeData& TypeInfo::Data() const { return lib_->Data().types[index_]; }

void TypeInfo::Build() {
  const TypeData& t = Data();
  attr_.guid = t.guid;
  attr_.lcid = lib_->Data().lcid;
  attr_.memidConstructor = MEMBERID_NIL;
  attr_.memidDestructor = MEMBERID_NIL;
  attr_.cbSizeInstance = t.size;
  attr_.typekind = t.kind;
  attr_.cImplTypes = static_cast<WORD>(t.impls.size());
  attr_.cbSizeVft = t.vft;
  attr_.cbAlignment = t.alignment;
  attr_.wTypeFlags = t.flags;
  attr_.wMajorVerNum = t.majorVersion;
  attr_.wMinorVerNum = t.minorVersion;
  attr_.tdescAlias.vt = VT_EMPTY;

  // An interface pointer is an IDispatch when the base chain reaches IDispatch.
  const TypeLib* owner = lib_;
  const TypeData* cur = &t;
  // Follows the first base of each interface until IDispatch is met or the chain ends; other kinds
  // are not followed. IStream passes ISequentialStream and IUnknown and leaves the flag false.
  while (cur != nullptr && !isDispatch_) {
    isDispatch_ = cur->kind == TKIND_DISPATCH || cur->guid == IID_IDispatch;
    cur = cur->impls.empty() || cur->kind != TKIND_INTERFACE ? nullptr : Referenced(cur->impls[0].href, owner);
  }

  // The dispatch view derives straight from IDispatch, whatever the interface's real base, so it
  // has one implemented type and a vtable of IDispatch's seven entries, 7 * 8 = 56 bytes with
  // 64-bit pointers.
  if (view_ == View::kDispatchOfDual) {
    attr_.typekind = TKIND_DISPATCH;
    attr_.wTypeFlags |= TYPEFLAG_FDISPATCHABLE;
    attr_.cbSizeVft = kDispatchVft;
    attr_.cImplTypes = 1;
    std::vector<const TypeData*> chain;  // this interface, then its bases in this library
    for (const TypeData* c = &t; c != nullptr; ) {
      chain.push_back(c);
      const HREFTYPE base = c->impls[0].href;
      c = base & kStdHref ? nullptr : &lib_->Data().types[base];
    }
    // Walked backwards so that base functions come first: for B on A on IDispatch the chain is B,
    // A, and A's functions are listed before B's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      for (const FuncData& f : (*it)->funcs) funcs_.push_back(MakeFunc(f, true));
  } else {
    for (const FuncData& f : t.funcs) funcs_.push_back(MakeFunc(f, false));
  }
  // Taken once funcs_ has its final size, as adding to the vector could move the Func objects. It
  // must not change later either, because the Dispatcher is given pointers to its elements.
  for (Func& f : funcs_) f.desc.lprgelemdescParam = f.params.empty() ? nullptr : f.params.data();
  attr_.cFuncs = static_cast<WORD>(funcs_.size());

  for (const VarData& v : t.vars) {
    VARDESC d{};
    d.memid = v.memid;
    // lpvarValue and oInst share a union in VARDESC, so the kind decides how payload is read: as
    // the key of a stored value for a constant, as the instance offset otherwise.
    if (v.kind == VAR_CONST) d.lpvarValue = &lib_->Value(v.payload)->varDefaultValue;
    else d.oInst = v.payload;
    d.elemdescVar.tdesc = lib_->Desc(v.desc);
    d.wVarFlags = v.flags;
    d.varkind = v.kind;
    vars_.push_back(d);
  }
  attr_.cVars = static_cast<WORD>(vars_.size());
}

TypeInfo::Func TypeInfo::MakeFunc(const FuncData& f, bool dispatchForm) const {
  Func fn{};
  fn.data = &f;
  FUNCDESC& d = fn.desc;
  d.memid = f.memid;
  d.funckind = dispatchForm ? FUNC_DISPATCH : f.funckind;
  d.invkind = f.invkind;
  d.callconv = f.callconv;
  d.cParamsOpt = f.cParamsOpt;
  d.oVft = f.oVft;
  d.wFuncFlags = f.flags;
  d.elemdescFunc.tdesc = lib_->Desc(f.ret);
  for (const ParamData& p : f.params) {
    ELEMDESC e{};
    e.tdesc = lib_->Desc(p.desc);
    e.paramdesc.wParamFlags = p.flags;
    if (p.flags & PARAMFLAG_FHASDEFAULT) e.paramdesc.pparamdescex = lib_->Value(p.defaultValue);
    fn.params.push_back(e);
  }
  if (dispatchForm) {
    // As a dispatch client sees it: [out, retval] becomes the result, HRESULT disappears.
    if (!fn.params.empty() && (fn.params.back().paramdesc.wParamFlags & PARAMFLAG_FRETVAL) &&
        fn.params.back().tdesc.vt == VT_PTR) {
      // HRESULT Get([out, retval] BSTR* p) becomes BSTR Get(): the pointer's target is the result
      // type, and it is read before the parameter that holds it is dropped.
      d.elemdescFunc.tdesc = *fn.params.back().tdesc.lptdesc;
      fn.params.pop_back();
    } else if (d.elemdescFunc.tdesc.vt == VT_HRESULT) {
      d.elemdescFunc.tdesc.vt = VT_VOID;
    }
  }
  d.cParams = static_cast<SHORT>(fn.params.size());
  return fn;
}

// The recursion puts the functions of the bases first and this type's own last.
void TypeInfo::CollectCallable(std::vector<const Func*>& out) const {
  if (Data().kind == TKIND_INTERFACE && !Data().impls.empty()) {
    HREFTYPE base = Data().impls[0].href;
    // A dual base is asked for by its vtable view, since functions in dispatch form have lost
    // their HRESULT or retval parameter and no longer describe the real call.
    if (!(base & kStdHref) && lib_->Data().types[base].IsDual()) base |= kVtableViewHref;
    if (const TypeInfo* b = lib_->InfoOfHref(base)) b->CollectCallable(out);
  }
  for (const Func& f : funcs_) out.push_back(&f);
}

// Built on first use; later calls take the ready pointer alone.
Dispatcher& TypeInfo::GetDispatcher() {
  // This acquire load pairs with the release store below, so a non-null pointer read here leads to
  // a fully built Dispatcher. Threads that arrive while it is being built wait in call_once.
  if (Dispatcher* ready = dispatcherReady_.load(std::memory_order_acquire)) return *ready;
  std::call_once(dispatcherOnce_, [this] {
    std::vector<const Func*> funcs;
    // An interface needs its inherited functions too. Other kinds pass just their own, and their
    // Dispatcher serves name lookup alone, as Invoke does not reach it for them.
    const bool callable = attr_.typekind == TKIND_INTERFACE;
    if (callable) CollectCallable(funcs);
    else for (const Func& f : funcs_) funcs.push_back(&f);
    dispatcher_ = std::make_unique<Dispatcher>(*lib_, funcs, Data().vars, callable);
    dispatcherReady_.store(dispatcher_.get(), std::memory_order_release);
  });
  return *dispatcher_;
}

STDMETHODIMP TypeInfo::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeInfo || riid == kTypeInfoImplIid) {
    *ppv = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The count is the library's: one held type info keeps the whole library alive, and releasing it
// does not destroy this object by itself.
STDMETHODIMP_(ULONG) TypeInfo::AddRef() { return lib_->AddRef(); }
STDMETHODIMP_(ULONG) TypeInfo::Release() { return lib_->Release(); }

STDMETHODIMP TypeInfo::GetTypeAttr(TYPEATTR** ppTypeAttr) {
  if (ppTypeAttr == nullptr) return E_INVALIDARG;
  *ppTypeAttr = TaskCopy(attr_);
  return *ppTypeAttr == nullptr ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP TypeInfo::GetTypeComp(ITypeComp** ppTComp) {
  if (ppTComp != nullptr) *ppTComp = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TypeInfo::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) {
  if (ppFuncDesc == nullptr) return E_INVALIDARG;
  *ppFuncDesc = nullptr;
  if (index >= funcs_.size()) return TYPE_E_ELEMENTNOTFOUND;
  const Func& f = funcs_[index];
  const size_t paramBytes = f.params.size() * sizeof(ELEMDESC);
  // One block holds the FUNCDESC with its parameters right behind it, so ReleaseFuncDesc frees
  // both with one call. The copied pointer still names the array in funcs_ and is turned to the
  // new one; without parameters it is null already.
  FUNCDESC* copy = TaskCopy(f.desc, paramBytes);
  if (copy == nullptr) return E_OUTOFMEMORY;
  if (paramBytes != 0) {
    auto* params = reinterpret_cast<ELEMDESC*>(copy + 1);
    std::memcpy(static_cast<void*>(params), f.params.data(), paramBytes);
    copy->lprgelemdescParam = params;
  }
  *ppFuncDesc = copy;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetVarDesc(UINT index, VARDESC** ppVarDesc) {
  if (ppVarDesc == nullptr) return E_INVALIDARG;
  *ppVarDesc = nullptr;
  if (index >= vars_.size()) return TYPE_E_ELEMENTNOTFOUND;
  *ppVarDesc = TaskCopy(vars_[index]);
  return *ppVarDesc == nullptr ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP TypeInfo::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
  if (rgBstrNames == nullptr || pcNames == nullptr) return E_INVALIDARG;
  *pcNames = 0;
  std::vector<const std::u16string*> names;
  for (const Func& f : funcs_) {
    if (f.desc.memid != memid) continue;
    names.push_back(&f.data->name);
    // Bounded by f.params and not by f.data->params: in the dispatch view a retval parameter has
    // been dropped, and its name must not be returned.
    for (size_t i = 0; i < f.params.size(); ++i) names.push_back(&f.data->params[i].name);
    break;
  }
  if (names.empty()) {
    for (const VarData& v : Data().vars)
      if (v.memid == memid) {
        names.push_back(&v.name);
        break;
      }
  }
  if (names.empty()) return TYPE_E_ELEMENTNOTFOUND;
  UINT n = 0;
  // When cMaxNames is smaller than the list, the list is cut short and pcNames reports the number
  // written, not the number available.
  for (; n < cMaxNames && n < names.size(); ++n) {
    if (FAILED(StoreBstr(*names[n], &rgBstrNames[n]))) {
      while (n > 0) SysFreeString(rgBstrNames[--n]);
      return E_OUTOFMEMORY;
    }
  }
  *pcNames = n;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
  if (pRefType == nullptr) return E_INVALIDARG;
  if (view_ == View::kDispatchOfDual) {
    // Index -1 leads from the dispatch view to the vtable view of the same interface; index 0 is
    // IDispatch, entry 1 of the standard library.
    if (index == static_cast<UINT>(-1)) *pRefType = index_ | kVtableViewHref;
    else if (index == 0) *pRefType = kStdHref | 1;
    else return TYPE_E_ELEMENTNOTFOUND;
    return S_OK;
  }
  const TypeData& t = Data();
  if (index >= t.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  HREFTYPE href = t.impls[index].href;
  // The base of an interface is the vtable view of a dual base.
  if (t.kind == TKIND_INTERFACE && !(href & kStdHref) && lib_ != TypeLib::Standard() &&
      lib_->Data().types[href].IsDual())
    href |= kVtableViewHref;
  *pRefType = href;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
  if (pImplTypeFlags == nullptr) return E_INVALIDARG;
  // Checked against attr_ and not impls, as the dispatch view reports one base whatever the stored
  // list holds.
  if (index >= attr_.cImplTypes) return TYPE_E_ELEMENTNOTFOUND;
  *pImplTypeFlags = view_ == View::kDispatchOfDual ? 0 : Data().impls[index].flags;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) {
  if (rgszNames == nullptr || pMemId == nullptr || cNames == 0) return E_INVALIDARG;
  // The call lands on the other view, so it does not come back here, and both views share one
  // Dispatcher.
  if (view_ == View::kDispatchOfDual)
    return lib_->InfoOfHref(index_ | kVtableViewHref)->GetIDsOfNames(rgszNames, cNames, pMemId);
  return GetDispatcher().GetIDsOfNames(rgszNames, cNames, pMemId);
}

STDMETHODIMP TypeInfo::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                              VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  if (pvInstance == nullptr || pDispParams == nullptr) return E_INVALIDARG;
  // Must come before the TKIND_DISPATCH test, which this view would also pass: an object whose own
  // Invoke calls back into its type info would then recurse without end.
  if (view_ == View::kDispatchOfDual)
    return lib_->InfoOfHref(index_ | kVtableViewHref)
        ->Invoke(pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  if (attr_.typekind == TKIND_DISPATCH) {
    // A pure dispinterface has no vtable to call: the object dispatches itself.
    return static_cast<IDispatch*>(pvInstance)
        ->Invoke(memid, IID_NULL, LOCALE_USER_DEFAULT, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }
  if (attr_.typekind != TKIND_INTERFACE) return DISP_E_MEMBERNOTFOUND;
  return GetDispatcher().Invoke(pvInstance, attr_.guid, memid, wFlags, pDispParams, pVarResult, pExcepInfo,
                                puArgErr);
}

STDMETHODIMP TypeInfo::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                        DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
  const std::u16string* name = nullptr;
  const std::u16string* doc = nullptr;
  DWORD context = 0;
  const TypeData& t = Data();
  if (memid == MEMBERID_NIL) {
    name = &t.name;
    doc = &t.doc;
    context = t.helpContext;
  } else {
    for (const Func& f : funcs_)
      if (f.desc.memid == memid) {
        name = &f.data->name;
        doc = &f.data->doc;
        context = f.data->helpContext;
        break;
      }
    // Variables are searched when no function had the id, so a function wins over a variable.
    for (size_t i = 0; name == nullptr && i < t.vars.size(); ++i)
      if (t.vars[i].memid == memid) {
        name = &t.vars[i].name;
        doc = &t.vars[i].doc;
        context = t.vars[i].helpContext;
      }
    if (name == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  }
  return StoreDocumentation(*name, *doc, context, lib_->Data().helpFile, pBstrName, pBstrDocString, pdwHelpContext,
                            pBstrHelpFile);
}

STDMETHODIMP TypeInfo::GetDllEntry(MEMBERID, INVOKEKIND, BSTR* pBstrDllName, BSTR* pBstrName, WORD* pwOrdinal) {
  if (pBstrDllName) *pBstrDllName = nullptr;
  if (pBstrName) *pBstrName = nullptr;
  if (pwOrdinal) *pwOrdinal = 0;
  return TYPE_E_ELEMENTNOTFOUND;  // modules hold constants only
}

// CollectCallable uses the pointer from InfoOfHref without a Release, so the reference that the
// caller will give up is added here.
STDMETHODIMP TypeInfo::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
  if (ppTInfo == nullptr) return E_INVALIDARG;
  *ppTInfo = lib_->InfoOfHref(hRefType);
  if (*ppTInfo == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  (*ppTInfo)->AddRef();
  return S_OK;
}

STDMETHODIMP TypeInfo::AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) {
  if (ppv != nullptr) *ppv = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TypeInfo::CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) {
  if (ppvObj == nullptr) return E_INVALIDARG;
  *ppvObj = nullptr;
  if (attr_.typekind != TKIND_COCLASS) return TYPE_E_WRONGTYPEKIND;
  return CoCreateInstance(attr_.guid, pUnkOuter, CLSCTX_INPROC_SERVER, riid, ppvObj);
}

STDMETHODIMP TypeInfo::GetMops(MEMBERID, BSTR* pBstrMops) {
  if (pBstrMops == nullptr) return E_INVALIDARG;
  *pBstrMops = nullptr;
  return S_OK;
}

STDMETHODIMP TypeInfo::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
  if (ppTLib == nullptr && pIndex == nullptr) return E_INVALIDARG;
  if (ppTLib != nullptr) {
    *ppTLib = lib_;
    lib_->AddRef();
  }
  if (pIndex != nullptr) *pIndex = index_;
  return S_OK;
}

// Each getter allocates a single block, so one free is enough; what the block points to outside
// itself stays with the library.
STDMETHODIMP_(void) TypeInfo::ReleaseTypeAttr(TYPEATTR* pTypeAttr) { CoTaskMemFree(pTypeAttr); }
STDMETHODIMP_(void) TypeInfo::ReleaseFuncDesc(FUNCDESC* pFuncDesc) { CoTaskMemFree(pFuncDesc); }
STDMETHODIMP_(void) TypeInfo::ReleaseVarDesc(VARDESC* pVarDesc) { CoTaskMemFree(pVarDesc); }

}  // namespace tav::typelib
