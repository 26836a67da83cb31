// Object roots: the reference count (or, in a contained object, the outer unknown), the
// object's critical section, and the hooks every shell calls while it builds and tears
// down an object.
#pragma once

#include "atl/atlmap.h"
#include "atl/atlsync.h"

ATL_BEGIN_NAMESPACE

struct _ATL_CATMAP_ENTRY;

class CComObjectRootBase {
 public:
  CComObjectRootBase() : m_dwRef(0) {}

  // Hooks a class may redefine. FinalConstruct runs after construction (a failure
  // destroys the object), FinalRelease before destruction.
  HRESULT FinalConstruct() { return S_OK; }
  HRESULT _AtlFinalConstruct() { return S_OK; }
  void FinalRelease() {}
  void _AtlFinalRelease() {}
  // Raised by DECLARE_PROTECT_FINAL_CONSTRUCT to guard FinalConstruct; nothing by default.
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}
  // Receives the creator's argument (class factories take their creator function).
  void SetVoid(void*) {}
  static void WINAPI ObjectMain(bool) {}
  static const _ATL_CATMAP_ENTRY* GetCategoryMap() { return nullptr; }

  // The outer unknown of an aggregated (contained) object.
  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) {
    return m_pOuterUnknown->QueryInterface(iid, ppvObject);
  }

  static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                               void** ppvObject) {
    return AtlInternalQueryInterface(pThis, pEntries, iid, ppvObject);
  }

  // Interface-map functions shared by every class.
  static HRESULT WINAPI _Creator(void* pv, REFIID iid, void** ppvObject, DWORD_PTR dw) {
    return reinterpret_cast<const _ATL_CREATORDATA*>(dw)->pFunc(pv, iid, ppvObject);
  }
  static HRESULT WINAPI _Chain(void* pv, REFIID iid, void** ppvObject, DWORD_PTR dw) {
    const _ATL_CHAINDATA* pcd = reinterpret_cast<const _ATL_CHAINDATA*>(dw);
    return AtlInternalQueryInterface(pcd->pCast(pv), pcd->pFunc(), iid, ppvObject);
  }
  static HRESULT WINAPI _NoInterface(void*, REFIID, void**, DWORD_PTR) { return E_NOINTERFACE; }
  // The cached-entry lookup; each map's own _Cache calls it under the owner's lock.
  static HRESULT WINAPI _Cache(void* pv, REFIID iid, void** ppvObject, DWORD_PTR dw) {
    const _ATL_CACHEDATA* pcd = reinterpret_cast<const _ATL_CACHEDATA*>(dw);
    IUnknown** pp = pcd->pSlot(pv);
    HRESULT hr = E_NOINTERFACE;
    if (!*pp) hr = pcd->pFunc(pv, IID_IUnknown, reinterpret_cast<void**>(pp));
    if (*pp) hr = (*pp)->QueryInterface(iid, ppvObject);
    return hr;
  }

  union {
    LONG m_dwRef;
    IUnknown* m_pOuterUnknown;
  };
};

template <class ThreadModel>
class CComObjectRootEx;

// Holds an object's own lock for a scope.
template <class ThreadModel>
class CComObjectLockT {
 public:
  explicit CComObjectLockT(CComObjectRootEx<ThreadModel>* p) : m_p(p) {
    if (m_p) m_p->Lock();
  }
  ~CComObjectLockT() {
    if (m_p) m_p->Unlock();
  }
  CComObjectLockT(const CComObjectLockT&) = delete;
  CComObjectLockT& operator=(const CComObjectLockT&) = delete;

 private:
  CComObjectRootEx<ThreadModel>* m_p;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  typedef typename ThreadModel::AutoCriticalSection _CritSec;
  typedef typename ThreadModel::AutoDeleteCriticalSection _AutoDelCritSec;
  typedef CComObjectLockT<ThreadModel> ObjectLock;

  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }

  // Initialises the object's critical section; its failure fails the creation.
  HRESULT _AtlInitialConstruct() { return m_critsec.Init(); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

 private:
  _AutoDelCritSec m_critsec;
};

ATL_END_NAMESPACE

// The count is raised by one while FinalConstruct runs, so that an AddRef/Release pair
// made there (handing out and dropping an interface of the object) cannot destroy it.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                       \
  void InternalFinalConstructAddRef() { this->InternalAddRef(); } \
  void InternalFinalConstructRelease() { this->InternalRelease(); }

// A virtual GetControllingUnknown: the object itself, or the outer unknown when the
// object is contained in an aggregate (CComContainedObject overrides it).
#define DECLARE_GET_CONTROLLING_UNKNOWN() \
 public:                                  \
  virtual IUnknown* GetControllingUnknown() { return this->GetUnknown(); }
