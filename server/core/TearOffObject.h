// CTearOffObject<T>: a child object of the system with a reference count and a lock of its
// own and a counted reference to its owner. An owner creates a new one on every call with
// CreateInstance; an interface the child does not answer itself goes to its owner, so a
// child answers every interface of its chain of owners while keeping its own identity.
//
// T derives from ATL::CComTearOffObjectBase<Owner, ATL::CComMultiThreadModel> and lists its
// own interfaces in its COM map (its dual interface first). A class that must look its map
// up under its own lock declares LockedInternalQueryInterface(riid, ppv).
#pragma once

#include <new>

#include "atl/atl.h"

namespace tav::detail {

// The lookup of riid in T's own map, under T's lock where T asks for it.
template <class T>
HRESULT OwnMapQueryInterface(T& object, REFIID riid, void** ppv) {
  if constexpr (requires { object.LockedInternalQueryInterface(riid, ppv); })
    return object.LockedInternalQueryInterface(riid, ppv);
  else
    return object._InternalQueryInterface(riid, ppv);
}

// Initialises the object's critical section, then runs FinalConstruct; any success is S_OK.
template <class T>
HRESULT ConstructChild(T& object) {
  HRESULT hr = object._AtlInitialConstruct();
  if (SUCCEEDED(hr)) hr = object.FinalConstruct();
  return SUCCEEDED(hr) ? S_OK : hr;
}

}  // namespace tav::detail

template <class T>
class CTearOffObject final : public T {
 public:
  using Owner = typename T::_OwnerClass;

  // Creates a child of owner and answers its interface riid (from the child's own map only).
  // Every failure leaves *ppv null and destroys the half-made child, so the owner is back at
  // its former count.
  static HRESULT CreateInstance(Owner* owner, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    CTearOffObject* child = nullptr;
    try {
      child = new (std::nothrow) CTearOffObject(owner);
    } catch (...) {
      child = nullptr;
    }
    if (!child) return E_OUTOFMEMORY;
    child->InternalAddRef();  // keeps the child alive through FinalConstruct
    HRESULT hr = tav::detail::ConstructChild<T>(*child);
    child->InternalRelease();
    if (hr == S_OK) {
      hr = tav::detail::OwnMapQueryInterface<T>(*child, riid, ppv);
      if (hr == S_OK) return S_OK;
    }
    delete child;
    return hr;
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    HRESULT hr = tav::detail::OwnMapQueryInterface<T>(*this, riid, ppv);
    if (SUCCEEDED(hr) || !ppv) return hr;
    return this->m_pOwner->GetUnknown()->QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return this->InternalAddRef(); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG refs = this->InternalRelease();
    if (refs == 0) delete this;
    return refs;
  }

  // Runs FinalRelease and releases the owner before T's own destructor.
  ~CTearOffObject() {
    this->m_dwRef = ATL::kDestructionGuard;
    this->FinalRelease();
    this->m_pOwner->GetUnknown()->Release();
  }

 private:
  explicit CTearOffObject(Owner* owner) {
    this->m_pOwner = owner;
    owner->GetUnknown()->AddRef();
  }
};
