// ITypeInfo: one view of a type of a library. A dual interface has two views, as
// automation expects: the library shows its dispatch view (TKIND_DISPATCH, every member of
// the interface and its bases, [out, retval] turned into the result), and implemented
// type -1 of that view is the vtable view (TKIND_INTERFACE, the interface's own members).
#pragma once

#include <atomic>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LibData.h"

namespace tav::typelib {

class Dispatcher;
class TypeLib;

// Answered by QueryInterface of this implementation only: gives the TypeInfo itself.
inline constexpr GUID kTypeInfoImplIid = tav::MakeGuid("5A3C1E07-77B2-4D1C-9A61-0E5D2B8F4C11");

class TypeInfo final : public ITypeInfo {
 public:
  enum class View { kPlain, kDispatchOfDual, kVtableOfDual };

  TypeInfo(TypeLib* lib, UINT index, View view);
  ~TypeInfo();
  // Builds the descriptions; called once every description of the library exists.
  void Build();

  // IUnknown (counted on the library)
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // ITypeInfo
  STDMETHODIMP GetTypeAttr(TYPEATTR** ppTypeAttr) override;
  STDMETHODIMP GetTypeComp(ITypeComp** ppTComp) override;
  STDMETHODIMP GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
  STDMETHODIMP GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
  STDMETHODIMP GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
  STDMETHODIMP GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
  STDMETHODIMP GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
  STDMETHODIMP GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
  STDMETHODIMP Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  STDMETHODIMP GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) override;
  STDMETHODIMP GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                           WORD* pwOrdinal) override;
  STDMETHODIMP GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
  STDMETHODIMP AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) override;
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) override;
  STDMETHODIMP GetMops(MEMBERID memid, BSTR* pBstrMops) override;
  STDMETHODIMP GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
  STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR* pTypeAttr) override;
  STDMETHODIMP_(void) ReleaseFuncDesc(FUNCDESC* pFuncDesc) override;
  STDMETHODIMP_(void) ReleaseVarDesc(VARDESC* pVarDesc) override;

  // A member function of the view, with its names.
  struct Func {
    FUNCDESC desc;
    std::vector<ELEMDESC> params;
    const FuncData* data;
  };

  TypeLib& Lib() const { return *lib_; }
  const TypeData& Data() const;
  const TYPEATTR& Attr() const { return attr_; }
  const std::vector<Func>& Funcs() const { return funcs_; }
  const std::vector<VARDESC>& Vars() const { return vars_; }
  // Whether an interface pointer of this type is an IDispatch.
  bool IsDispatch() const { return isDispatch_; }
  // The functions callable through this view: those of the bases first, then its own.
  void CollectCallable(std::vector<const Func*>& out) const;

 private:
  Func MakeFunc(const FuncData& f, bool dispatchForm) const;
  Dispatcher& GetDispatcher();

  TypeLib* lib_;
  UINT index_;
  View view_;
  TYPEATTR attr_{};
  bool isDispatch_ = false;
  std::vector<Func> funcs_;
  std::vector<VARDESC> vars_;
  std::once_flag dispatcherOnce_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::atomic<Dispatcher*> dispatcherReady_{nullptr};  // dispatcher_ once it is built
};

}  // namespace tav::typelib
