// CCachedTearOffObject<T> with CContainedObject<T>: a collection or face that its owner
// creates on the first request for one of its interfaces, keeps in a cache member and
// releases in its own FinalRelease. The collection's interfaces share the owner's count.
//
// The owner lists each interface answered through the cache in its COM map with
//   COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IX, CCachedTearOffObject<CX>, m_pX)
// so creation and FinalConstruct run under the owner's lock (the map's locked cache lookup),
// and a failed creation leaves m_pX null for the next request to try again.
#pragma once

#include "TearOffObject.h"

// The contained collection: its own map first (so IUnknown and IDispatch give its own dual
// interface), then the owner; counting is the owner's.
template <class T>
class CContainedObject final : public ATL::CComContainedObject<T> {
 public:
  using Owner = typename T::_OwnerClass;

  CContainedObject(IUnknown* outer, Owner* owner) : ATL::CComContainedObject<T>(outer) {
    this->m_pOwner = owner;  // not counted: the owner outlives its cached children
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    HRESULT hr = this->_InternalQueryInterface(riid, ppv);
    if (SUCCEEDED(hr) || !ppv) return hr;
    return this->OuterQueryInterface(riid, ppv);
  }
};

template <class T>
class CCachedTearOffObject final : public IUnknown,
                                   public ATL::CComObjectRootEx<ATL::CComMultiThreadModelNoCS> {
 public:
  using Owner = typename T::_OwnerClass;

  // The creator of the owner's cache record: owner is the owner object, ppv its cache member.
  static HRESULT CreateInstance(void* owner, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    Owner* typedOwner = static_cast<Owner*>(owner);
    CCachedTearOffObject* cached = nullptr;
    try {
      cached = new (std::nothrow) CCachedTearOffObject(typedOwner->GetControllingUnknown(), typedOwner);
    } catch (...) {
      cached = nullptr;
    }
    if (!cached) return E_OUTOFMEMORY;
    HRESULT hr = tav::detail::ConstructChild<T>(cached->m_contained);
    if (hr == S_OK) {
      hr = cached->QueryInterface(riid, ppv);
      if (hr == S_OK) return S_OK;
    }
    cached->Destroy();
    return hr;
  }

  // IUnknown is the cached object itself; every other interface comes from the
  // collection's own map, never from the owner.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InternalAddRef(); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG refs = InternalRelease();
    if (refs == 0) Destroy();
    return refs;
  }

 private:
  CCachedTearOffObject(IUnknown* outer, Owner* owner) : m_contained(outer, owner) {}

  void Destroy() {
    m_dwRef = ATL::kDestructionGuard;
    m_contained.FinalRelease();
    delete this;
  }

  CContainedObject<T> m_contained;
};
