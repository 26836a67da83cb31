// A library in the hub's place that hands every call to the real hub, except that its
// component service refuses new environments on request, so that a test can watch a
// document whose hub environment cannot be made.
#include <dlfcn.h>

#include <atomic>

#include "Duskmere.h"

namespace {

// Stands between a client and the real hub library: the exported entry point loads that library,
// asks it for the hub object and returns a forwarding object around it. The forwarder also wraps
// the component service it hands out, so that requests to create a CLSID_Duskmere instance pass a
// check of one process-wide result. While that result is a failure code, such a request gets it as
// its answer; otherwise the real service creates the object.
std::atomic<HRESULT> g_environmentFailure{S_OK};

template <class I>
class Wrapper : public I {
 public:
  explicit Wrapper(I* inner) : m_inner(inner) { m_inner->AddRef(); }
  virtual ~Wrapper() { m_inner->Release(); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IidOf<I>()) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    return m_inner->QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }

 protected:
  I* const m_inner;

 private:
  // Starts at 1 for the creator, who must release once after handing the object on.
  std::atomic<ULONG> m_refs{1};
};

class Service final : public Wrapper<DM::IDMDLMManager> {
 public:
  using Wrapper::Wrapper;
  STDMETHODIMP CreateInstance(REFCLSID clsid, REFIID riid, void** ppv) override {
    if (clsid == DM::CLSID_Duskmere && FAILED(g_environmentFailure.load())) {
      if (ppv) *ppv = nullptr;
      return g_environmentFailure.load();
    }
    return m_inner->CreateInstance(clsid, riid, ppv);
  }
  STDMETHODIMP IsLoaded(const char* module) override { return m_inner->IsLoaded(module); }
  STDMETHODIMP QueryObject(REFCLSID component, REFCLSID objectClass, LONG* number) override {
    return m_inner->QueryObject(component, objectClass, number);
  }
  STDMETHODIMP GetModuleCount(LONG* count) override { return m_inner->GetModuleCount(count); }
  STDMETHODIMP GetModuleClasses(LONG module, DM::IP<DM::ICVVector>* classes) override {
    return m_inner->GetModuleClasses(module, classes);
  }
};

class Hub final : public Wrapper<DM::IDuskmere> {
 public:
  using Wrapper::Wrapper;
  STDMETHODIMP Init(const OLECHAR* folder) override { return m_inner->Init(folder); }
  STDMETHODIMP Uninit() override { return m_inner->Uninit(); }
  STDMETHODIMP GetEventManager(DM::IP<DM::IDMEventManager>* manager) override {
    return m_inner->GetEventManager(manager);
  }
  STDMETHODIMP GetDLMManager(DM::IP<DM::IDMDLMManager>* manager) override {
    if (!manager) return E_POINTER;
    DM::IP<DM::IDMDLMManager> real;
    const HRESULT hr = m_inner->GetDLMManager(&real);
    if (FAILED(hr) || !real) return hr;
    Service* service = new Service(real.get());
    *manager = DM::IP<DM::IDMDLMManager>(service);
    service->Release();
    return S_OK;
  }
  STDMETHODIMP GetParams(DM::IP<DM::IParams>* params) override { return m_inner->GetParams(params); }
};

}  // namespace

STDAPI TAV_EXPORT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  // The library is opened once, on the first call, and its handle is kept for the life of the
  // process.
  static void* const real = dlopen(REAL_HUB, RTLD_NOW);
  using Entry = HRESULT (*)(REFCLSID, REFIID, void**);
  auto entry = real ? reinterpret_cast<Entry>(dlsym(real, "DllGetClassObject")) : nullptr;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!entry) return E_FAIL;
  DM::IDuskmere* inner = nullptr;
  HRESULT hr = entry(clsid, DM::IID_IDuskmere, reinterpret_cast<void**>(&inner));
  if (FAILED(hr)) return hr;
  Hub* hub = new Hub(inner);
  inner->Release();
  // On success the caller gets its own reference. If the interface is refused, the Release below
  // drops the last one, and the wrapper deletes itself and lets go of the inner hub.
  hr = hub->QueryInterface(riid, ppv);
  hub->Release();
  return hr;
}

STDAPI TAV_EXPORT DllCanUnloadNow() { return S_FALSE; }

// The test's control: the result a new environment fails with (S_OK: none fails).
EXTERN_C TAV_EXPORT void FailingHubFailEnvironments(HRESULT failure) { g_environmentFailure = failure; }
