// Connection points. An object that raises events derives from
// IConnectionPointContainerImpl<T> and from one IConnectionPointImpl<T, &IID_Events> per
// event interface, and lists them in its connection-point map:
//   BEGIN_CONNECTION_POINT_MAP(CEngine)
//     CONNECTION_POINT_ENTRY(IID_IEngineEvents)
//   END_CONNECTION_POINT_MAP()
// The IID object named in the entry must be the one given to IConnectionPointImpl.
//
// A connection point lives inside its owner: its AddRef and Release are the owner's, its
// lock is the owner's critical section, and it answers QueryInterface for
// IConnectionPoint and IUnknown with itself.
#pragma once

#include <climits>
#include <cstdlib>
#include <cstring>

#include "atl/atlenum.h"

ATL_BEGIN_NAMESPACE

// The sinks of a connection point: slots of counted pointers, an empty slot null. A
// cookie is the 1-based slot number. The array starts with 4 slots and doubles when full;
// it never shrinks, and a removed sink's slot is reused.
class CComDynamicUnkArray {
 public:
  CComDynamicUnkArray() = default;
  ~CComDynamicUnkArray() { std::free(m_ppUnk); }
  CComDynamicUnkArray(const CComDynamicUnkArray&) = delete;
  CComDynamicUnkArray& operator=(const CComDynamicUnkArray&) = delete;

  // Stores pUnk (the caller's reference) in the first empty slot: its cookie, or 0 when
  // the array cannot grow (no memory, or a doubled size past INT_MAX).
  DWORD Add(IUnknown* pUnk) {
    for (int i = 0; i < m_nSize; ++i) {
      if (!m_ppUnk[i]) {
        m_ppUnk[i] = pUnk;
        return static_cast<DWORD>(i + 1);
      }
    }
    if (m_nSize > INT_MAX / 2) return 0;
    const int newSize = m_nSize == 0 ? 4 : m_nSize * 2;
    void* grown = std::realloc(m_ppUnk, static_cast<size_t>(newSize) * sizeof(IUnknown*));
    if (!grown) return 0;
    m_ppUnk = static_cast<IUnknown**>(grown);
    std::memset(m_ppUnk + m_nSize, 0, static_cast<size_t>(newSize - m_nSize) * sizeof(IUnknown*));
    const int slot = m_nSize;
    m_ppUnk[slot] = pUnk;
    m_nSize = newSize;
    return static_cast<DWORD>(slot + 1);
  }
  // Empties the slot of dwCookie (the caller releases the pointer); FALSE when the cookie
  // names no filled slot.
  BOOL Remove(DWORD dwCookie) {
    if (!GetUnknown(dwCookie)) return FALSE;
    m_ppUnk[dwCookie - 1] = nullptr;
    return TRUE;
  }
  IUnknown* GetUnknown(DWORD dwCookie) const {
    if (dwCookie == 0 || dwCookie > static_cast<DWORD>(m_nSize)) return nullptr;
    return m_ppUnk[dwCookie - 1];
  }
  // The cookie of the slot pp points to.
  DWORD GetCookie(IUnknown** pp) const { return static_cast<DWORD>(pp - m_ppUnk) + 1; }
  IUnknown* GetAt(int nIndex) const { return (nIndex >= 0 && nIndex < m_nSize) ? m_ppUnk[nIndex] : nullptr; }
  int GetSize() const { return m_nSize; }
  IUnknown** begin() { return m_ppUnk; }
  IUnknown** end() { return m_ppUnk + m_nSize; }

 private:
  IUnknown** m_ppUnk = nullptr;
  int m_nSize = 0;
};

// The base through which a container finds its connection point for *piid.
template <const IID* piid>
class _ICPLocator {
 public:
  virtual IConnectionPoint* _LocCP() = 0;

 protected:
  ~_ICPLocator() = default;
};

typedef CComEnum<IEnumConnections, &tav::InterfaceId<IEnumConnections>::value, CONNECTDATA, _Copy<CONNECTDATA>>
    CComEnumConnections;
typedef CComEnum<IEnumConnectionPoints, &tav::InterfaceId<IEnumConnectionPoints>::value, IConnectionPoint*,
                 _CopyInterface<IConnectionPoint>>
    CComEnumConnectionPoints;

template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImpl : public _ICPLocator<piid> {
 public:
  IConnectionPointImpl() : m_point(this) {}
  // Releases every connected sink.
  virtual ~IConnectionPointImpl() {
    for (IUnknown** pp = m_vec.begin(); pp != m_vec.end(); ++pp) {
      if (*pp) {
        IUnknown* p = *pp;
        *pp = nullptr;
        p->Release();
      }
    }
  }
  IConnectionPointImpl(const IConnectionPointImpl&) = delete;
  IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;

  IConnectionPoint* _LocCP() override { return &m_point; }

  // The operations of IConnectionPoint; a derived connection point may replace them.
  virtual HRESULT GetConnectionInterface(IID* piid2) {
    if (!piid2) return E_POINTER;
    *piid2 = *piid;
    return S_OK;
  }
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (!ppCPC) return E_POINTER;
    *ppCPC = nullptr;
    return Owner()->GetUnknown()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
  }
  // Queries the sink for the event interface (CONNECT_E_CANNOTCONNECT when it has none)
  // and keeps that pointer in the first free slot; the slot number is the cookie.
  virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (pdwCookie) *pdwCookie = 0;
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    IID iid;
    GetConnectionInterface(&iid);
    IUnknown* p = nullptr;
    HRESULT hr = pUnkSink->QueryInterface(iid, reinterpret_cast<void**>(&p));
    if (hr == E_NOINTERFACE) return CONNECT_E_CANNOTCONNECT;
    if (FAILED(hr)) return hr;
    T* pT = Owner();
    pT->Lock();
    DWORD cookie = m_vec.Add(p);
    pT->Unlock();
    if (!cookie) {
      p->Release();
      return CONNECT_E_ADVISELIMIT;
    }
    *pdwCookie = cookie;
    return S_OK;
  }
  // Frees the cookie's slot and releases its sink outside the lock.
  virtual HRESULT Unadvise(DWORD dwCookie) {
    T* pT = Owner();
    pT->Lock();
    IUnknown* p = m_vec.GetUnknown(dwCookie);
    if (p) m_vec.Remove(dwCookie);
    pT->Unlock();
    if (!p) return CONNECT_E_NOCONNECTION;
    p->Release();
    return S_OK;
  }
  // A snapshot of the connections: each sink (counted) with its cookie, in slot order.
  virtual HRESULT EnumConnections(IEnumConnections** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CComEnumConnections>* pEnum = nullptr;
    if (FAILED(CComObject<CComEnumConnections>::CreateInstance(&pEnum))) return E_OUTOFMEMORY;
    T* pT = Owner();
    pT->Lock();
    const int slots = m_vec.GetSize();
    CONNECTDATA* pcd = new (std::nothrow) CONNECTDATA[slots > 0 ? slots : 1];
    int count = 0;
    if (pcd) {
      for (IUnknown** pp = m_vec.begin(); pp != m_vec.end(); ++pp) {
        if (!*pp) continue;
        (*pp)->AddRef();
        pcd[count].pUnk = *pp;
        pcd[count].dwCookie = m_vec.GetCookie(pp);
        ++count;
      }
    }
    pT->Unlock();
    if (!pcd) {
      delete pEnum;
      return E_OUTOFMEMORY;
    }
    HRESULT hr = pEnum->Init(pcd, pcd + count, nullptr, AtlFlagTakeOwnership);
    if (FAILED(hr)) {
      for (int i = 0; i < count; ++i) pcd[i].pUnk->Release();
      delete[] pcd;
    } else {
      hr = pEnum->_InternalQueryInterface(IID_IEnumConnections, reinterpret_cast<void**>(ppEnum));
    }
    if (FAILED(hr)) delete pEnum;
    return hr;
  }

  CDV m_vec;

 private:
  T* Owner() { return static_cast<T*>(this); }

  // The IConnectionPoint the owner hands out: its own identity, the owner's counts.
  class Point : public IConnectionPoint {
   public:
    explicit Point(IConnectionPointImpl* impl) : m_impl(impl) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
      if (!ppvObject) return E_POINTER;
      *ppvObject = nullptr;
      if (iid != IID_IConnectionPoint && iid != IID_IUnknown) return E_NOINTERFACE;
      *ppvObject = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return m_impl->Owner()->GetUnknown()->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_impl->Owner()->GetUnknown()->Release(); }
    STDMETHOD(GetConnectionInterface)(IID* piid2) override { return m_impl->GetConnectionInterface(piid2); }
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) override {
      return m_impl->GetConnectionPointContainer(ppCPC);
    }
    STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) override { return m_impl->Advise(pUnkSink, pdwCookie); }
    STDMETHOD(Unadvise)(DWORD dwCookie) override { return m_impl->Unadvise(dwCookie); }
    STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) override { return m_impl->EnumConnections(ppEnum); }

   private:
    IConnectionPointImpl* m_impl;
  };

  Point m_point;
};

// One entry of a connection-point map: finds the connection point in the owner.
struct _ATL_CONNMAP_ENTRY {
  IConnectionPoint* (*pfnGet)(void* pOwner);
};

template <class T, const IID* piid>
IConnectionPoint* _AtlConnectionPointOf(void* pOwner) {
  return static_cast<_ICPLocator<piid>*>(static_cast<T*>(pOwner))->_LocCP();
}

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  // The points of the connection-point map, in map order.
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CComEnumConnectionPoints>* pEnum = nullptr;
    if (FAILED(CComObject<CComEnumConnectionPoints>::CreateInstance(&pEnum))) return E_OUTOFMEMORY;
    int count = 0;
    const _ATL_CONNMAP_ENTRY* entries = T::GetConnMap(&count);
    IConnectionPoint** points = new (std::nothrow) IConnectionPoint*[count > 0 ? count : 1];
    if (!points) {
      delete pEnum;
      return E_OUTOFMEMORY;
    }
    for (int i = 0; i < count; ++i) {
      points[i] = entries[i].pfnGet(static_cast<T*>(this));
      points[i]->AddRef();
    }
    HRESULT hr = pEnum->Init(points, points + count, nullptr, AtlFlagTakeOwnership);
    if (FAILED(hr)) {
      for (int i = 0; i < count; ++i) points[i]->Release();
      delete[] points;
    } else {
      hr = pEnum->_InternalQueryInterface(IID_IEnumConnectionPoints, reinterpret_cast<void**>(ppEnum));
    }
    if (FAILED(hr)) delete pEnum;
    return hr;
  }
  // The point whose connection interface is riid; CONNECT_E_NOCONNECTION when none is.
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) override {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    int count = 0;
    const _ATL_CONNMAP_ENTRY* entries = T::GetConnMap(&count);
    for (int i = 0; i < count; ++i) {
      IConnectionPoint* pCP = entries[i].pfnGet(static_cast<T*>(this));
      IID iid;
      if (SUCCEEDED(pCP->GetConnectionInterface(&iid)) && iid == riid) {
        pCP->AddRef();
        *ppCP = pCP;
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
};

ATL_END_NAMESPACE

#define BEGIN_CONNECTION_POINT_MAP(x)                                        \
  typedef x _atl_conn_classtype;                                             \
  static const ATL::_ATL_CONNMAP_ENTRY* GetConnMap(int* pnEntries) {         \
    static const ATL::_ATL_CONNMAP_ENTRY _entries[] = {
#define CONNECTION_POINT_ENTRY(iid) {&ATL::_AtlConnectionPointOf<_atl_conn_classtype, &(iid)>},
#define END_CONNECTION_POINT_MAP()                                                    \
  { nullptr }                                                                         \
  }                                                                                   \
  ;                                                                                   \
  if (pnEntries) *pnEntries = static_cast<int>(sizeof(_entries) / sizeof(_entries[0])) - 1; \
  return _entries;                                                                    \
  }
