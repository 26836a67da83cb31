// Tear-offs: objects that carry one or a few interfaces of an owner and are made only when
// asked for. A tear-off class derives from CComTearOffObjectBase<Owner>.
//
// CComTearOffObject<T>: a new object for each request (COM_INTERFACE_ENTRY_TEAR_OFF), with
// a count of its own and a reference on its owner; any QueryInterface goes to the owner.
// CComCachedTearOffObject<T>: made once (COM_INTERFACE_ENTRY_CACHED_TEAR_OFF) and kept by
// the owner; it holds T as a contained object whose counts are the owner's.
#pragma once

#include "atl/atlobject.h"

ATL_BEGIN_NAMESPACE

template <class Owner, class ThreadModel = CComObjectThreadModel>
class CComTearOffObjectBase : public CComObjectRootEx<ThreadModel> {
 public:
  typedef Owner _OwnerClass;
  Owner* m_pOwner = nullptr;
};

template <class Base>
class CComTearOffObject : public Base {
 public:
  typedef typename Base::_OwnerClass _OwnerClass;

  // pv is the owner (the object whose interface map made the request).
  explicit CComTearOffObject(void* pv) {
    this->m_pOwner = static_cast<_OwnerClass*>(pv);
    this->m_pOwner->GetUnknown()->AddRef();
  }
  virtual ~CComTearOffObject() {
    InterlockedExchange(&this->m_dwRef, kDestructionGuard);  // atomic: another thread may still count references while FinalRelease waits for it
    this->FinalRelease();
    this->m_pOwner->GetUnknown()->Release();
  }

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  // The owner's identity: every identifier is asked of the owner.
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->m_pOwner->GetUnknown()->QueryInterface(iid, ppvObject);
  }
};

template <class contained>
class CComCachedTearOffObject : public _CComInnerUnknown<contained> {
  typedef typename contained::_OwnerClass _OwnerClass;

 public:
  // pv is the owner; the contained object's outer unknown is the owner's controlling
  // unknown, and its owner pointer is not counted (the owner holds this object).
  // IID_IUnknown gives this object (held by the owner).
  explicit CComCachedTearOffObject(void* pv)
      : _CComInnerUnknown<contained>(static_cast<_OwnerClass*>(pv)->GetControllingUnknown()) {
    this->m_contained.m_pOwner = static_cast<_OwnerClass*>(pv);
  }
  virtual ~CComCachedTearOffObject() {
    InterlockedExchange(&this->m_dwRef, kDestructionGuard);  // atomic: another thread may still count references while FinalRelease waits for it
    this->FinalRelease();
  }
};

ATL_END_NAMESPACE
