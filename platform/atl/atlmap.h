// The interface map: one table per class, walked by AtlInternalQueryInterface.
//
// Each entry is {IID pointer, data, function}. A "simple" entry (function
// _ATL_SIMPLEMAPENTRY) holds the offset of an interface within the object; any other
// entry calls its function with the object, the requested IID, the out pointer and the
// entry's data. An entry whose IID pointer is null is "blind": it is tried for every IID
// and the walk goes on when it fails. The table ends with an all-null entry.
#pragma once

#include "atl/atldef.h"

ATL_BEGIN_NAMESPACE

struct _ATL_INTMAP_ENTRY {
  const IID* piid;
  DWORD_PTR dw;
  _ATL_CREATORARGFUNC* pFunc;
};

#define _ATL_SIMPLEMAPENTRY (reinterpret_cast<ATL::_ATL_CREATORARGFUNC*>(1))

// Data of a tear-off entry: the creator of the tear-off object.
struct _ATL_CREATORDATA {
  _ATL_CREATORFUNC* pFunc;
};

// Data of a cached entry: where the owner keeps the cached object's IUnknown, and the
// creator that makes it on first request.
struct _ATL_CACHEDATA {
  IUnknown** (*pSlot)(void* pOwner);
  _ATL_CREATORFUNC* pFunc;
};

// Data of a chain entry: the base class's view of the object and the base's own map.
struct _ATL_CHAINDATA {
  void* (*pCast)(void* pThis);
  const _ATL_INTMAP_ENTRY* (*pFunc)();
};

// The offset of base class Base within Derived (no virtual bases). Computed on a
// well-aligned stand-in address: only the pointer adjustment is used.
template <class Base, class Derived>
DWORD_PTR _AtlOffsetOfClass() {
  constexpr DWORD_PTR kStandIn = 0x10000;
  return reinterpret_cast<DWORD_PTR>(static_cast<Base*>(reinterpret_cast<Derived*>(kStandIn))) - kStandIn;
}
// The offset of interface I reached through base Via (for an I that several bases share).
template <class I, class Via, class Derived>
DWORD_PTR _AtlOffsetOfClass2() {
  constexpr DWORD_PTR kStandIn = 0x10000;
  return reinterpret_cast<DWORD_PTR>(
             static_cast<I*>(static_cast<Via*>(reinterpret_cast<Derived*>(kStandIn)))) -
         kStandIn;
}

template <class Creator>
struct _CComCreatorData {
  static constexpr _ATL_CREATORDATA data = {Creator::CreateInstance};
};

template <class Creator, class Owner, IUnknown* Owner::*Member>
struct _CComCacheData {
  static IUnknown** Slot(void* pOwner) { return &(static_cast<Owner*>(pOwner)->*Member); }
  static constexpr _ATL_CACHEDATA data = {&Slot, Creator::CreateInstance};
};

template <class Base, class Derived>
struct _CComChainData {
  static void* Cast(void* pThis) { return static_cast<Base*>(static_cast<Derived*>(pThis)); }
  static constexpr _ATL_CHAINDATA data = {&Cast, &Base::_GetEntries};
};

// Answers iid from the table. IID_IUnknown is answered by the first entry, which must be
// a simple one. On failure *ppvObject is null and no count has changed.
inline HRESULT WINAPI AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (!pThis || !pEntries) return E_INVALIDARG;
  if (InlineIsEqualUnknown(iid)) {
    IUnknown* pUnk = reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(pThis) + pEntries->dw);
    pUnk->AddRef();
    *ppvObject = pUnk;
    return S_OK;
  }
  for (; pEntries->pFunc; ++pEntries) {
    const bool blind = pEntries->piid == nullptr;
    if (!blind && *pEntries->piid != iid) continue;
    if (pEntries->pFunc == _ATL_SIMPLEMAPENTRY) {
      IUnknown* pUnk = reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(pThis) + pEntries->dw);
      pUnk->AddRef();
      *ppvObject = pUnk;
      return S_OK;
    }
    HRESULT hr = pEntries->pFunc(pThis, iid, ppvObject, pEntries->dw);
    if (hr == S_OK) return S_OK;
    if (*ppvObject) {
      // A function that did not answer must not leave a pointer behind.
      *ppvObject = nullptr;
    }
    if (!blind && FAILED(hr)) return hr;
  }
  return E_NOINTERFACE;
}

// Forwards to an aggregated object's inner unknown held in member Member.
template <class Owner, auto Member>
HRESULT WINAPI _AtlDelegate(void* pv, REFIID iid, void** ppvObject, DWORD_PTR) {
  IUnknown* pInner = static_cast<Owner*>(pv)->*Member;
  if (!pInner) return E_NOINTERFACE;
  return pInner->QueryInterface(iid, ppvObject);
}

ATL_END_NAMESPACE

// ---------------------------------------------------------------------------
// Map macros. BEGIN_COM_MAP(x) opens the table inside class x; END_COM_MAP() closes it
// and declares IUnknown's methods on x, so calls through x are not ambiguous. The walk
// goes through the static InternalQueryInterface(pThis, entries, iid, ppv), which a class
// may redefine (for instance to hold its lock for some identifiers).

#define BEGIN_COM_MAP(x)                                                                           \
 public:                                                                                           \
  typedef x _ComMapClass;                                                                          \
  static HRESULT WINAPI _Cache(void* pv, REFIID iid, void** ppvObject, DWORD_PTR dw) {             \
    typename _ComMapClass::ObjectLock lock(static_cast<_ComMapClass*>(pv));                        \
    return ATL::CComObjectRootBase::_Cache(pv, iid, ppvObject, dw);                                \
  }                                                                                                \
  IUnknown* _GetRawUnknown() {                                                                     \
    return reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(this) + _GetEntries()->dw);      \
  }                                                                                                \
  IUnknown* GetUnknown() { return _GetRawUnknown(); }                                              \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {                                  \
    return this->InternalQueryInterface(this, _GetEntries(), iid, ppvObject);                      \
  }                                                                                                \
  static const ATL::_ATL_INTMAP_ENTRY* WINAPI _GetEntries() {                                      \
    static const ATL::_ATL_INTMAP_ENTRY _entries[] = {

#define END_COM_MAP()                                          \
  { nullptr, 0, nullptr }                                      \
  }                                                            \
  ;                                                            \
  return _entries;                                             \
  }                                                            \
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;                \
  virtual ULONG STDMETHODCALLTYPE Release() = 0;               \
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) = 0;

// The interface x at its own place in the object; its IID from IidOf<x>().
#define COM_INTERFACE_ENTRY(x) {&IidOf<x>(), ATL::_AtlOffsetOfClass<x, _ComMapClass>(), _ATL_SIMPLEMAPENTRY},
// The interface x answered for identifier iid.
#define COM_INTERFACE_ENTRY_IID(iid, x) {&(iid), ATL::_AtlOffsetOfClass<x, _ComMapClass>(), _ATL_SIMPLEMAPENTRY},
// The interface x as reached through base x2 (for an x that several bases derive from,
// e.g. IDispatch through one particular dual interface).
#define COM_INTERFACE_ENTRY2(x, x2) \
  {&IidOf<x>(), ATL::_AtlOffsetOfClass2<x, x2, _ComMapClass>(), _ATL_SIMPLEMAPENTRY},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2) \
  {&(iid), ATL::_AtlOffsetOfClass2<x, x2, _ComMapClass>(), _ATL_SIMPLEMAPENTRY},
// iid answered by the aggregated object whose inner unknown is member punk.
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, punk) \
  {&(iid), 0, &ATL::_AtlDelegate<_ComMapClass, &_ComMapClass::punk>},
// Every identifier not answered before is asked of the aggregated object.
#define COM_INTERFACE_ENTRY_AGGREGATE_BLIND(punk) \
  {nullptr, 0, &ATL::_AtlDelegate<_ComMapClass, &_ComMapClass::punk>},
// A new tear-off object of class x (derived from CComTearOffObjectBase) on every request.
#define COM_INTERFACE_ENTRY_TEAR_OFF(iid, x)                                                       \
  {&(iid), reinterpret_cast<DWORD_PTR>(                                                            \
               &ATL::_CComCreatorData<ATL::CComCreator<ATL::CComTearOffObject<x>>>::data),       \
   ATL::CComObjectRootBase::_Creator},
// A tear-off of class x made on first request under the owner's lock and kept in member
// punk (an IUnknown*, null until then) until the owner releases it.
#define COM_INTERFACE_ENTRY_CACHED_TEAR_OFF(iid, x, punk) \
  COM_INTERFACE_ENTRY_CACHE_CREATOR(iid, ATL::CComCreator<ATL::CComCachedTearOffObject<x>>, punk)
// As above with a creator class of one's own (a static CreateInstance(void* owner, REFIID,
// void**) that stores the new object's IUnknown).
#define COM_INTERFACE_ENTRY_CACHE_CREATOR(iid, creator, punk)                                      \
  {&(iid),                                                                                         \
   reinterpret_cast<DWORD_PTR>(&ATL::_CComCacheData<creator, _ComMapClass, &_ComMapClass::punk>::data), \
   _Cache},
// The base class's map, tried for every identifier not answered before.
#define COM_INTERFACE_ENTRY_CHAIN(classname) \
  {nullptr, reinterpret_cast<DWORD_PTR>(&ATL::_CComChainData<classname, _ComMapClass>::data), ATL::CComObjectRootBase::_Chain},
// A function of one's own: HRESULT WINAPI func(void* pv, REFIID, void**, DWORD_PTR dw).
#define COM_INTERFACE_ENTRY_FUNC(iid, dw, func) {&(iid), static_cast<DWORD_PTR>(dw), func},
// A function tried for every identifier not answered before (a fall-through, e.g. to an
// owner); the walk goes on when it fails.
#define COM_INTERFACE_ENTRY_FUNC_BLIND(dw, func) {nullptr, static_cast<DWORD_PTR>(dw), func},
// Refuses interface x without looking further.
#define COM_INTERFACE_ENTRY_NOINTERFACE(x) {&IidOf<x>(), 0, ATL::CComObjectRootBase::_NoInterface},
