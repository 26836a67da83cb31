// DM::IP<T>: the hub's smart pointer. It holds a pair: the typed interface and, until the
// typed interface could be had, the IUnknown it is to come from. Every hub interface that
// is kept or passed (by value, as the hub's operations take them) travels in one.
#pragma once

#include "platform.h"

namespace DM {

template <class T>
class IP {
 public:
  IP() = default;
  // Holds p as the typed pointer (one reference).
  IP(T* p) : m_typed(p) {  // NOLINT: implicit on purpose, hub calls take IP<T> by value
    if (m_typed) m_typed->AddRef();
  }
  IP(const IP& other) : m_typed(other.m_typed), m_raw(other.m_raw) {
    if (m_typed) m_typed->AddRef();
    if (m_raw) m_raw->AddRef();
  }
  ~IP() { clear(); }

  // Replaces the pair by p and tries to resolve it: when the query for T fails, p stays
  // held as the raw pointer and the typed pointer is null.
  IP& operator=(IUnknown* p) {
    if (p) p->AddRef();  // before releasing the old pair: p may be held only by it
    clear();
    m_raw = p;
    if (m_raw && SUCCEEDED(m_raw->QueryInterface(IidOf<T>(), reinterpret_cast<void**>(&m_typed)))) {
      m_raw->Release();
      m_raw = nullptr;
    }
    return *this;
  }
  IP& operator=(const IP& other) {
    if (this == &other) return *this;
    if (other.m_typed) other.m_typed->AddRef();
    if (other.m_raw) other.m_raw->AddRef();
    clear();
    m_typed = other.m_typed;
    m_raw = other.m_raw;
    return *this;
  }

  // Makes the typed pointer available: S_OK when it is, E_FAIL when nothing is held, else the
  // failure of the query (the raw pointer then stays held).
  HRESULT resolve() {
    if (m_typed) return S_OK;
    if (!m_raw) return E_FAIL;
    HRESULT hr = m_raw->QueryInterface(IidOf<T>(), reinterpret_cast<void**>(&m_typed));
    if (FAILED(hr)) {
      m_typed = nullptr;
      return hr;
    }
    m_raw->Release();
    m_raw = nullptr;
    return S_OK;
  }

  // Queries the held object for another interface: the typed pointer first, then the raw one.
  HRESULT query(REFIID riid, void** ppv) const {
    if (!m_typed && !m_raw) return E_FAIL;
    HRESULT hr = E_FAIL;
    if (m_typed) {
      hr = m_typed->QueryInterface(riid, ppv);
      if (SUCCEEDED(hr) || !m_raw) return hr;
    }
    return m_raw->QueryInterface(riid, ppv);
  }

  IP& clear() {
    if (m_typed) m_typed->Release();
    if (m_raw) m_raw->Release();
    m_typed = nullptr;
    m_raw = nullptr;
    return *this;
  }

  T* get() const { return m_typed; }
  IUnknown* raw() const { return m_raw; }
  T* operator->() const { return m_typed; }
  explicit operator bool() const { return m_typed != nullptr; }
  bool empty() const { return !m_typed && !m_raw; }

 private:
  T* m_typed = nullptr;
  IUnknown* m_raw = nullptr;
};

}  // namespace DM
