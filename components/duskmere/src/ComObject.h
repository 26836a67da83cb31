// The hub's objects are plain COM objects: TComObject supplies IUnknown for the interfaces it
// is given (the first one is the object's identity), with an interlocked count that starts at
// 0, and counts the live objects of the module for DllCanUnloadNow.
#pragma once

#include <atomic>
#include <new>

#include "Duskmere.h"

namespace duskmere {

// Number of live hub objects.
std::atomic<long>& LiveObjects();

template <class I, class... More>
class TComObject : public I, public More... {
 public:
  TComObject() { ++LiveObjects(); }
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;
  virtual ~TComObject() { --LiveObjects(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IidOf<I>())
      *ppv = static_cast<I*>(this);
    else
      ((*ppv == nullptr && riid == IidOf<More>() ? (*ppv = static_cast<More*>(this), 0) : 0), ...);
    if (!*ppv) *ppv = Extra(riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    long refs = --m_refs;
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  // Adds a reference unless the object is already being destroyed (count 0): the way a weak
  // link to the object becomes a strong one.
  bool TryAddRef() {
    long refs = m_refs.load();
    while (refs > 0)
      if (m_refs.compare_exchange_weak(refs, refs + 1)) return true;
    return false;
  }

 protected:
  // Further interfaces a class answers conditionally (null: none).
  virtual void* Extra(REFIID) { return nullptr; }

 private:
  std::atomic<long> m_refs{0};
};

// Makes a new object of class C and answers it as a smart pointer (empty when out of memory).
template <class C, class I = typename C::Interface, class... Args>
DM::IP<I> MakeObject(Args&&... args) {
  return DM::IP<I>(static_cast<I*>(new (std::nothrow) C(std::forward<Args>(args)...)));
}

}  // namespace duskmere
