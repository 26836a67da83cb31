// Enumerators. Copy policies say how an item is copied out and freed: _Copy<T> (plain
// values, VARIANT, CONNECTDATA, LPOLESTR) and _CopyInterface<T> (counted pointers).
// CComEnum enumerates an array (its own copy, one it takes over, or one its owner keeps
// alive); CComEnumOnSTL enumerates a standard container kept alive by an owner.
//
// Next(celt, rgelt, pceltFetched): E_POINTER for a null rgelt or for celt > 1 without
// pceltFetched; copies up to celt items and returns S_FALSE when fewer were left. A copy
// that fails frees the items copied by that call and returns the failure. Skip(0) is
// S_OK; skipping past the end stops there with S_FALSE. A clone starts at the source's
// position and holds the source (or its owner) alive.
#pragma once

#include "atl/atlcomptr.h"
#include "atl/atlcreator.h"

ATL_BEGIN_NAMESPACE

template <class T>
class _Copy {
 public:
  static HRESULT copy(T* p1, const T* p2) {
    *p1 = *p2;
    return S_OK;
  }
  static void init(T*) {}
  static void destroy(T*) {}
};

template <>
class _Copy<VARIANT> {
 public:
  static HRESULT copy(VARIANT* p1, const VARIANT* p2) {
    p1->vt = VT_EMPTY;
    return VariantCopy(p1, p2);
  }
  static void init(VARIANT* p) { VariantInit(p); }
  static void destroy(VARIANT* p) { VariantClear(p); }
};

template <>
class _Copy<CONNECTDATA> {
 public:
  static HRESULT copy(CONNECTDATA* p1, const CONNECTDATA* p2) {
    *p1 = *p2;
    if (p1->pUnk) p1->pUnk->AddRef();
    return S_OK;
  }
  static void init(CONNECTDATA*) {}
  static void destroy(CONNECTDATA* p) {
    if (p->pUnk) p->pUnk->Release();
  }
};

template <>
class _Copy<LPOLESTR> {
 public:
  static HRESULT copy(LPOLESTR* p1, const LPOLESTR* p2) {
    *p1 = nullptr;
    if (!*p2) return S_OK;
    size_t n = 0;
    while ((*p2)[n]) ++n;
    *p1 = static_cast<LPOLESTR>(CoTaskMemAlloc((n + 1) * sizeof(OLECHAR)));
    if (!*p1) return E_OUTOFMEMORY;
    std::copy_n(*p2, n + 1, *p1);
    return S_OK;
  }
  static void init(LPOLESTR* p) { *p = nullptr; }
  static void destroy(LPOLESTR* p) { CoTaskMemFree(*p); }
};

template <class T>
class _CopyInterface {
 public:
  static HRESULT copy(T** p1, T* const* p2) {
    *p1 = *p2;
    if (*p1) (*p1)->AddRef();
    return S_OK;
  }
  static void init(T**) {}
  static void destroy(T** p) {
    if (*p) (*p)->Release();
  }
};

// How Init treats the array it is given.
enum CComEnumFlags {
  AtlFlagNoCopy = 0,         // the owner (pUnk) keeps the array alive
  AtlFlagTakeOwnership = 2,  // the enumerator frees it (allocated with new[])
  AtlFlagCopy = 3,           // the enumerator makes its own copy
};

template <class Base, const IID* piid, class T, class Copy, class ThreadModel>
class CComEnum;

template <class Base, const IID* piid, class T, class Copy>
class CComEnumImpl : public Base {
 public:
  CComEnumImpl() = default;
  virtual ~CComEnumImpl() { FreeItems(); }

  STDMETHOD(Next)(ULONG celt, T* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    if (!rgelt || (celt > 1 && !pceltFetched)) return E_POINTER;
    if (!m_bInit) return E_FAIL;
    const ULONG left = static_cast<ULONG>(m_end - m_iter);
    const ULONG n = celt < left ? celt : left;
    for (ULONG i = 0; i < n; ++i) {
      HRESULT hr = Copy::copy(rgelt + i, m_iter);
      if (FAILED(hr)) {
        for (ULONG k = 0; k < i; ++k) Copy::destroy(rgelt + k);
        return hr;
      }
      ++m_iter;
    }
    if (pceltFetched) *pceltFetched = n;
    return n < celt ? S_FALSE : S_OK;
  }
  STDMETHOD(Skip)(ULONG celt) override {
    if (!m_bInit) return E_FAIL;
    const ULONG left = static_cast<ULONG>(m_end - m_iter);
    const ULONG n = celt < left ? celt : left;
    m_iter += n;
    return n < celt ? S_FALSE : S_OK;
  }
  STDMETHOD(Reset)() override {
    if (!m_bInit) return E_FAIL;
    m_iter = m_begin;
    return S_OK;
  }
  STDMETHOD(Clone)(Base** ppEnum) override;

  // [begin, end) with the flags above; pUnk is held for as long as the enumerator lives.
  HRESULT Init(T* begin, T* end, IUnknown* pUnk, CComEnumFlags flags = AtlFlagNoCopy) {
    FreeItems();
    if (end < begin) return E_INVALIDARG;
    if (flags == AtlFlagCopy) {
      const size_t n = static_cast<size_t>(end - begin);
      T* copy = new (std::nothrow) T[n ? n : 1];
      if (!copy) return E_OUTOFMEMORY;
      for (size_t i = 0; i < n; ++i) {
        Copy::init(copy + i);
        HRESULT hr = Copy::copy(copy + i, begin + i);
        if (FAILED(hr)) {
          for (size_t k = 0; k < i; ++k) Copy::destroy(copy + k);
          delete[] copy;
          return hr;
        }
      }
      begin = copy;
      end = copy + n;
    }
    m_begin = m_iter = begin;
    m_end = end;
    m_bOwn = flags != AtlFlagNoCopy;
    m_spUnk = pUnk;
    m_bInit = true;
    return S_OK;
  }

  CComPtr<IUnknown> m_spUnk;
  T* m_begin = nullptr;
  T* m_end = nullptr;
  T* m_iter = nullptr;

 private:
  void FreeItems() {
    if (m_bOwn) {
      for (T* p = m_begin; p != m_end; ++p) Copy::destroy(p);
      delete[] m_begin;
    }
    m_begin = m_end = m_iter = nullptr;
    m_bOwn = false;
    m_bInit = false;
  }

  bool m_bOwn = false;
  bool m_bInit = false;
};

template <class Base, const IID* piid, class T, class Copy, class ThreadModel = CComObjectThreadModel>
class CComEnum : public CComEnumImpl<Base, piid, T, Copy>, public CComObjectRootEx<ThreadModel> {
 public:
  typedef CComEnum<Base, piid, T, Copy, ThreadModel> _CComEnum;
  typedef CComEnumImpl<Base, piid, T, Copy> _CComEnumBase;
  BEGIN_COM_MAP(_CComEnum)
  COM_INTERFACE_ENTRY_IID(*piid, _CComEnumBase)
  END_COM_MAP()
};

// The clone reads the same items: it holds the source when the source owns them, else
// the source's owner.
template <class Base, const IID* piid, class T, class Copy>
STDMETHODIMP CComEnumImpl<Base, piid, T, Copy>::Clone(Base** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  if (!m_bInit) return E_FAIL;
  typedef CComObject<CComEnum<Base, piid, T, Copy>> _class;
  _class* p = nullptr;
  HRESULT hr = _class::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  IUnknown* holder = m_bOwn ? static_cast<IUnknown*>(static_cast<Base*>(this)) : m_spUnk.p;
  hr = p->Init(m_begin, m_end, holder, AtlFlagNoCopy);
  if (SUCCEEDED(hr)) {
    p->m_iter = m_iter;
    hr = p->_InternalQueryInterface(*piid, reinterpret_cast<void**>(ppEnum));
  }
  if (FAILED(hr)) delete p;
  return hr;
}

template <class Base, const IID* piid, class T, class Copy, class CollType, class ThreadModel>
class CComEnumOnSTL;

// Enumerates a container (std::vector and the like) that pUnkForRelease keeps alive.
template <class Base, const IID* piid, class T, class Copy, class CollType>
class IEnumOnSTLImpl : public Base {
 public:
  virtual ~IEnumOnSTLImpl() = default;

  HRESULT Init(IUnknown* pUnkForRelease, CollType& collection) {
    m_spUnk = pUnkForRelease;
    m_pcollection = &collection;
    m_iter = m_pcollection->begin();
    return S_OK;
  }

  STDMETHOD(Next)(ULONG celt, T* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    if (!rgelt || (celt > 1 && !pceltFetched)) return E_POINTER;
    if (!m_pcollection) return E_FAIL;
    ULONG n = 0;
    for (; n < celt && m_iter != m_pcollection->end(); ++n, ++m_iter) {
      HRESULT hr = Copy::copy(rgelt + n, &*m_iter);
      if (FAILED(hr)) {
        for (ULONG k = 0; k < n; ++k) Copy::destroy(rgelt + k);
        return hr;
      }
    }
    if (pceltFetched) *pceltFetched = n;
    return n < celt ? S_FALSE : S_OK;
  }
  STDMETHOD(Skip)(ULONG celt) override {
    if (!m_pcollection) return E_FAIL;
    for (; celt > 0; --celt, ++m_iter)
      if (m_iter == m_pcollection->end()) return S_FALSE;
    return S_OK;
  }
  STDMETHOD(Reset)() override {
    if (!m_pcollection) return E_FAIL;
    m_iter = m_pcollection->begin();
    return S_OK;
  }
  // The clone reads this enumerator's container and holds this enumerator.
  STDMETHOD(Clone)(Base** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    if (!m_pcollection) return E_FAIL;
    typedef CComObject<CComEnumOnSTL<Base, piid, T, Copy, CollType, CComObjectThreadModel>> _class;
    _class* p = nullptr;
    HRESULT hr = _class::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    p->Init(static_cast<Base*>(this), *m_pcollection);
    p->m_iter = m_iter;
    hr = p->_InternalQueryInterface(*piid, reinterpret_cast<void**>(ppEnum));
    if (FAILED(hr)) delete p;
    return hr;
  }

  CComPtr<IUnknown> m_spUnk;
  CollType* m_pcollection = nullptr;
  typename CollType::iterator m_iter{};
};

template <class Base, const IID* piid, class T, class Copy, class CollType, class ThreadModel = CComObjectThreadModel>
class CComEnumOnSTL : public IEnumOnSTLImpl<Base, piid, T, Copy, CollType>, public CComObjectRootEx<ThreadModel> {
 public:
  typedef CComEnumOnSTL<Base, piid, T, Copy, CollType, ThreadModel> _CComEnum;
  typedef IEnumOnSTLImpl<Base, piid, T, Copy, CollType> _CComEnumBase;
  BEGIN_COM_MAP(_CComEnum)
  COM_INTERFACE_ENTRY_IID(*piid, _CComEnumBase)
  END_COM_MAP()
};

ATL_END_NAMESPACE
