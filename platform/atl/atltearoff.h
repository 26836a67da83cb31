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
    this->m_dwRef = kDestructionGuard;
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
class CComCachedTearOffObject
    : public IUnknown,
      public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
  typedef typename contained::_OwnerClass _OwnerClass;

 public:
  typedef contained _BaseClass;

  // pv is the owner; the contained object's outer unknown is the owner's controlling
  // unknown, and its owner pointer is not counted (the owner holds this object).
  explicit CComCachedTearOffObject(void* pv)
      : m_contained(static_cast<_OwnerClass*>(pv)->GetControllingUnknown()) {
    m_contained.m_pOwner = static_cast<_OwnerClass*>(pv);
  }
  virtual ~CComCachedTearOffObject() {
    this->m_dwRef = kDestructionGuard;
    FinalRelease();
  }

  HRESULT _AtlInitialConstruct() { return m_contained._AtlInitialConstruct(); }
  HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
  HRESULT _AtlFinalConstruct() { return m_contained._AtlFinalConstruct(); }
  void FinalRelease() { m_contained.FinalRelease(); }

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  // IID_IUnknown gives this object (held by the owner); the other identifiers come from
  // the contained object's own map.
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (InlineIsEqualUnknown(iid)) {
      *ppvObject = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(iid, ppvObject);
  }
  HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) { return QueryInterface(iid, ppvObject); }

  CComContainedObject<contained> m_contained;
};

ATL_END_NAMESPACE
