// Counted interface pointers: CComPtr<T> holds one reference on its interface,
// CComQIPtr<T> also accepts any interface and queries it for T.
#pragma once

#include <memory>

#include "atl/atldef.h"

ATL_BEGIN_NAMESPACE

template <class T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  CComPtr(std::nullptr_t) noexcept {}
  CComPtr(T* lp) noexcept : p(lp) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
  ~CComPtr() {
    if (p) p->Release();
  }

  CComPtr& operator=(T* lp) noexcept {
    if (lp != p) {
      if (lp) lp->AddRef();
      T* old = p;
      p = lp;
      if (old) old->Release();
    }
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      T* old = p;
      p = other.p;
      other.p = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  CComPtr& operator=(std::nullptr_t) noexcept {
    Release();
    return *this;
  }

  operator T*() const noexcept { return p; }
  T& operator*() const noexcept { return *p; }
  T* operator->() const noexcept { return p; }
  // For out parameters: the pointer must be empty, or its reference would leak.
  T** operator&() noexcept { return &p; }
  bool operator!() const noexcept { return p == nullptr; }
  bool operator==(T* other) const noexcept { return p == other; }
  bool operator==(std::nullptr_t) const noexcept { return p == nullptr; }
  bool operator<(T* other) const noexcept { return p < other; }

  void Release() noexcept {
    T* old = p;
    if (old) {
      p = nullptr;
      old->Release();
    }
  }
  // Takes over a reference without adding one.
  void Attach(T* p2) noexcept {
    if (p) p->Release();
    p = p2;
  }
  // Hands the reference to the caller.
  T* Detach() noexcept {
    T* pt = p;
    p = nullptr;
    return pt;
  }
  HRESULT CopyTo(T** ppT) const noexcept {
    if (!ppT) return E_POINTER;
    *ppT = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const noexcept {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!p) return E_POINTER;
    return p->QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(pp));
  }
  // True when both pointers reach the same object (compared through IUnknown).
  bool IsEqualObject(IUnknown* pOther) const noexcept {
    if (!p && !pOther) return true;
    if (!p || !pOther) return false;
    CComPtr<IUnknown> a, b;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    return a == b.p;
  }
  HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter = nullptr,
                           DWORD dwClsContext = CLSCTX_ALL) noexcept {
    Release();
    return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, IidOf<T>(), reinterpret_cast<void**>(&p));
  }

  T* p = nullptr;
};

// Queries whatever it is given for T (the identifier defaults to T's own).
template <class T, const IID* piid = &tav::InterfaceId<T>::value>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(std::nullptr_t) noexcept {}
  CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
  CComQIPtr(IUnknown* lp) noexcept { Query(lp); }
  template <class Q>
  CComQIPtr(const CComPtr<Q>& other) noexcept {
    Query(other.p);
  }

  CComQIPtr& operator=(T* lp) noexcept {
    CComPtr<T>::operator=(lp);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  CComQIPtr& operator=(IUnknown* lp) noexcept {
    T* q = nullptr;
    if (lp) lp->QueryInterface(*piid, reinterpret_cast<void**>(&q));
    this->Attach(q);
    return *this;
  }

 private:
  void Query(IUnknown* lp) noexcept {
    if (lp) lp->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
  }
};

// CComQIPtr<IUnknown> would be ambiguous between its two constructors; it is a plain
// CComPtr<IUnknown> (an IUnknown needs no query).
template <>
class CComQIPtr<IUnknown, &tav::InterfaceId<IUnknown>::value> : public CComPtr<IUnknown> {
 public:
  using CComPtr<IUnknown>::CComPtr;
  using CComPtr<IUnknown>::operator=;
};

ATL_END_NAMESPACE
