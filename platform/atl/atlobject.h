// Object shells: the most derived classes that give a class of the library its IUnknown.
// CComObject counts its own references and locks the module while it lives;
// CComObjectNoLock does not lock the module; CComObjectCached locks it only while more
// than one reference is held (the holder of the first one is the module itself);
// CComObjectGlobal and CComObjectStack are never deleted through Release.
//
// Every shell tears its object down the same way: the count is set to the destruction
// guard, FinalRelease runs, then the destructors.
#pragma once

#include "atl/atlmodulebase.h"
#include "atl/atlroot.h"

ATL_BEGIN_NAMESPACE

// Builds an object the way every creator does: FinalConstruct guarded by
// InternalFinalConstructAddRef/Release after the object's critical section is set up.
template <class T>
HRESULT _AtlFinishConstruct(T* p) {
  p->InternalFinalConstructAddRef();
  HRESULT hr = p->_AtlInitialConstruct();
  if (SUCCEEDED(hr)) hr = p->FinalConstruct();
  if (SUCCEEDED(hr)) hr = p->_AtlFinalConstruct();
  p->InternalFinalConstructRelease();
  return hr;
}

// Allocates a shell; allocation failures and exceptions from constructors become null.
template <class T>
T* _AtlNewObject(void* pv) noexcept {
  try {
    return new T(pv);
  } catch (...) {
    return nullptr;
  }
}

// The shells' own CreateInstance: a new T with argument pv and count 0 in *pp. A failing
// FinalConstruct destroys the half-made object and returns its failure.
template <class T>
HRESULT _AtlCreateShell(void* pv, T** pp) {
  T* p = _AtlNewObject<T>(pv);
  if (!p) return E_OUTOFMEMORY;
  p->SetVoid(nullptr);
  HRESULT hr = _AtlFinishConstruct(p);
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  *pp = p;
  return S_OK;
}

template <class Base>
class CComObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObject(void* = nullptr) { _AtlModuleLock(); }
  virtual ~CComObject() {
    InterlockedExchange(&this->m_dwRef, kDestructionGuard);  // atomic: another thread may still count references while FinalRelease waits for it
    this->FinalRelease();
    _AtlModuleUnlock();
  }

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(pp));
  }

  // A new object with count 0 (the caller's first AddRef or QueryInterface makes it 1).
  // A failing FinalConstruct destroys the half-made object and returns its failure.
  static HRESULT WINAPI CreateInstance(CComObject<Base>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    return _AtlCreateShell(nullptr, pp);
  }
};

template <class Base>
class CComObjectNoLock : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectNoLock(void* = nullptr) {}
  virtual ~CComObjectNoLock() {
    InterlockedExchange(&this->m_dwRef, kDestructionGuard);  // atomic: another thread may still count references while FinalRelease waits for it
    this->FinalRelease();
  }

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
};

template <class Base>
class CComObjectCached : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectCached(void* = nullptr) {}
  virtual ~CComObjectCached() {
    InterlockedExchange(&this->m_dwRef, kDestructionGuard);  // atomic: another thread may still count references while FinalRelease waits for it
    this->FinalRelease();
  }

  HRESULT _AtlInitialConstruct() {
    HRESULT hr = m_csCached.Init();
    if (SUCCEEDED(hr)) hr = Base::_AtlInitialConstruct();
    return hr;
  }

  // The count and the module lock change together, so that a reference rising to 2 and
  // one falling to 1 on two threads leave the module lock balanced.
  STDMETHOD_(ULONG, AddRef)() override {
    CComCritSecLock<CComSafeDeleteCriticalSection> lock(m_csCached);
    ULONG l = this->InternalAddRef();
    if (l == 2) _AtlModuleLock();
    return l;
  }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l;
    {
      CComCritSecLock<CComSafeDeleteCriticalSection> lock(m_csCached);
      l = this->InternalRelease();
      if (l == 1) _AtlModuleUnlock();
    }
    if (l == 0) delete this;
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }

 private:
  CComSafeDeleteCriticalSection m_csCached;
};

// An object with static storage: references lock the module, the last one does not
// delete it.
template <class Base>
class CComObjectGlobal : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComObjectGlobal(void* = nullptr) { m_hResFinalConstruct = _AtlFinishConstruct(this); }
  virtual ~CComObjectGlobal() {
    InterlockedExchange(&this->m_dwRef, kDestructionGuard);  // atomic: another thread may still count references while FinalRelease waits for it
    this->FinalRelease();
  }

  STDMETHOD_(ULONG, AddRef)() override {
    ULONG l = this->InternalAddRef();
    _AtlModuleLock();
    return l;
  }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    _AtlModuleUnlock();
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }

  HRESULT m_hResFinalConstruct;
};

// An object on the stack: counts do nothing, the scope ends its life.
template <class Base>
class CComObjectStack : public Base {
 public:
  typedef Base _BaseClass;
  CComObjectStack(void* = nullptr) { m_hResFinalConstruct = _AtlFinishConstruct(this); }
  virtual ~CComObjectStack() {
    InterlockedExchange(&this->m_dwRef, kDestructionGuard);  // atomic: another thread may still count references while FinalRelease waits for it
    this->FinalRelease();
  }
  CComObjectStack(const CComObjectStack&) = delete;
  CComObjectStack& operator=(const CComObjectStack&) = delete;

  STDMETHOD_(ULONG, AddRef)() override { return 0; }
  STDMETHOD_(ULONG, Release)() override { return 0; }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }

  HRESULT m_hResFinalConstruct;
};

// The object inside an aggregate: its IUnknown methods are the outer unknown's, which is
// kept (uncounted) where a plain object keeps its count.
template <class Base>
class CComContainedObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }

  STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
  STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->OuterQueryInterface(iid, ppvObject);
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(pp));
  }
  // Overrides the class's virtual GetControllingUnknown when it declares one.
  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// The inner unknown of CComAggObject, CComPolyObject and CComCachedTearOffObject: a count
// and an identity of its own around the object, held as a contained object whose outer
// unknown is pv. The most derived shell tears the object down in its destructor.
template <class contained>
class _CComInnerUnknown : public IUnknown,
                          public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
  typedef CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> _Root;

 public:
  typedef contained _BaseClass;
  explicit _CComInnerUnknown(void* pv) : m_contained(pv) {}
  virtual ~_CComInnerUnknown() = default;

  HRESULT _AtlInitialConstruct() {
    HRESULT hr = m_contained._AtlInitialConstruct();
    if (SUCCEEDED(hr)) hr = _Root::_AtlInitialConstruct();
    return hr;
  }
  HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
  HRESULT _AtlFinalConstruct() { return m_contained._AtlFinalConstruct(); }
  void FinalRelease() { m_contained.FinalRelease(); }

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  // IID_IUnknown gives this inner unknown; every other identifier comes from the
  // contained object's map.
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

// An aggregatable object made with an outer unknown: this shell is the inner unknown
// and holds the object as a contained object.
template <class contained>
class CComAggObject : public _CComInnerUnknown<contained> {
 public:
  explicit CComAggObject(void* pv) : _CComInnerUnknown<contained>(pv) { _AtlModuleLock(); }
  virtual ~CComAggObject() {
    InterlockedExchange(&this->m_dwRef, kDestructionGuard);  // atomic: another thread may still count references while FinalRelease waits for it
    this->FinalRelease();
    _AtlModuleUnlock();
  }

  // The count of the inner unknown guards FinalConstruct.
  void InternalFinalConstructAddRef() { this->InternalAddRef(); }
  void InternalFinalConstructRelease() { this->InternalRelease(); }

  static HRESULT WINAPI CreateInstance(LPUNKNOWN pUnkOuter, CComAggObject<contained>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!pUnkOuter) return E_INVALIDARG;
    return _AtlCreateShell(pUnkOuter, pp);
  }
};

// Either an aggregated object (with an outer unknown) or a plain one (without: the shell
// is then its own outer unknown).
template <class contained>
class CComPolyObject : public _CComInnerUnknown<contained> {
 public:
  explicit CComPolyObject(void* pv) : _CComInnerUnknown<contained>(pv) {
    if (!pv) this->m_contained.m_pOuterUnknown = static_cast<IUnknown*>(this);
    _AtlModuleLock();
  }
  virtual ~CComPolyObject() {
    InterlockedExchange(&this->m_dwRef, kDestructionGuard);  // atomic: another thread may still count references while FinalRelease waits for it
    this->FinalRelease();
    _AtlModuleUnlock();
  }

  void InternalFinalConstructAddRef() { this->InternalAddRef(); }
  void InternalFinalConstructRelease() { this->InternalRelease(); }
};

ATL_END_NAMESPACE
