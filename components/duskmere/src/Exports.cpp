// The module's entry points. DllGetClassObject for CLSID_Duskmere answers a new environment
// for any of its interfaces, or a class factory that makes environments for IClassFactory.
#include "ComObject.h"
#include "Environment.h"

namespace duskmere {

std::atomic<long>& LiveObjects() {
  static std::atomic<long> count{0};
  return count;
}

namespace {

class EnvironmentFactory final : public TComObject<IClassFactory> {
 public:
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return Environment::Create(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      ++LiveObjects();
    else
      --LiveObjects();
    return S_OK;
  }
};

}  // namespace
}  // namespace duskmere

STDAPI TAV_EXPORT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != DM::CLSID_Duskmere) return CLASS_E_CLASSNOTAVAILABLE;
  if (riid != IID_IClassFactory) return duskmere::Environment::Create(riid, ppv);
  auto* factory = new (std::nothrow) duskmere::EnvironmentFactory();
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(riid, ppv);
}

STDAPI TAV_EXPORT DllCanUnloadNow() { return duskmere::LiveObjects() == 0 ? S_OK : S_FALSE; }
