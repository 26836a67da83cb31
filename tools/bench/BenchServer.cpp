// The in-process server the activation benchmark creates: one class of plain counted objects.
#include <atomic>

#include "platform.h"

namespace {

// Serves objects through one static class factory: DllGetClassObject hands out the factory,
// CreateInstance makes an object, and the object deletes itself at its last Release.
class Plain final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // static
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer != nullptr) return *ppv = nullptr, CLASS_E_NOAGGREGATION;
    Plain* object = new Plain;
    // The object starts with one reference. QueryInterface adds the caller's and Release drops the
    // first, so a refused interface leaves none and the object is deleted.
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

// The class identifier is ignored.
STDAPI DllGetClassObject(REFCLSID, REFIID riid, LPVOID* ppv) { return g_factory.QueryInterface(riid, ppv); }

// No count of live objects is kept, so the library must never report itself ready to unload.
STDAPI DllCanUnloadNow() { return S_FALSE; }
