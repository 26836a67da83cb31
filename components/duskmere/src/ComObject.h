// The hub's objects are plain COM objects with one interface each: TComObject supplies
// IUnknown for that interface, with an interlocked count that starts at 0, and counts the
// live objects of the module for DllCanUnloadNow.
#pragma once

#include <atomic>
#include <new>

#include "Duskmere.h"

namespace duskmere {

// Number of live hub objects.
std::atomic<long>& LiveObjects();

template <class I>
class TComObject : public I {
 public:
  TComObject() { ++LiveObjects(); }
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;
  virtual ~TComObject() { --LiveObjects(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IidOf<I>()) {
      *ppv = static_cast<I*>(this);
      this->AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    long refs = --m_refs;
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

 private:
  std::atomic<long> m_refs{0};
};

// Makes a new object of class C and answers it as a smart pointer (empty when out of memory).
template <class C, class I = typename C::Interface, class... Args>
DM::IP<I> MakeObject(Args&&... args) {
  return DM::IP<I>(new (std::nothrow) C(std::forward<Args>(args)...));
}

}  // namespace duskmere
