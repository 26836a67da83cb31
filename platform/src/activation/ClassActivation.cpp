// CoGetClassObject and CoCreateInstance for in-process servers.
#include <new>

#include "activation/ClassesKey.h"
#include "activation/ServerModules.h"

using namespace tav::activation;

namespace {

// The module registered for the class: the default value of
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, an absolute path.
HRESULT InprocServerPath(REFCLSID rclsid, std::u16string& path) {
  const LONG error = ReadClassesText(u"CLSID\\" + GuidText(rclsid) + u"\\InprocServer32", path);
  if (error != ERROR_SUCCESS) return ClassesError(error);
  // A value that exists but is empty names no module, so the class counts as unregistered.
  return path.empty() ? REGDB_E_CLASSNOTREG : S_OK;
}

// Runs use(DllGetClassObject) of the class's server, holding the module loaded meanwhile.
template <class F>
HRESULT WithServer(REFCLSID rclsid, DWORD dwClsContext, F&& use) {
  try {
    // Only the in-process bit matters; other context bits set beside it are ignored.
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::u16string path;
    HRESULT hr = InprocServerPath(rclsid, path);
    if (FAILED(hr)) return hr;
    // Its destructor lowers the module's call count after use() has returned, and until then
    // FreeUnused skips the module.
    ServerModules::Call call;
    hr = ServerModules::Instance().Begin(path, call);
    if (FAILED(hr)) return hr;
    return use(call.GetClassObject());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO*, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  const HRESULT hr = WithServer(rclsid, dwClsContext, [&](LPFNGETCLASSOBJECT getClassObject) {
    return getClassObject(rclsid, riid, ppv);
  });
  // The server may have written a pointer before failing, so the caller's null is restored.
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

STDAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const HRESULT hr = WithServer(rclsid, dwClsContext, [&](LPFNGETCLASSOBJECT getClassObject) {
    IClassFactory* factory = nullptr;
    HRESULT result = getClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result)) return result;
    // Guards the call below against a server that reports success yet hands back no factory.
    if (!factory) return E_NOINTERFACE;
    result = factory->CreateInstance(pUnkOuter, riid, ppv);
    // Released inside the lambda, while the call count still keeps the factory's code loaded. The
    // new object has no such hold afterwards: only the module's DllCanUnloadNow answer protects
    // it.
    factory->Release();
    return result;
  });
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

STDAPI_(void) CoFreeUnusedLibraries() { ServerModules::Instance().FreeUnused(); }

// Both arguments are ignored, so a requested delay has no effect.
STDAPI_(void) CoFreeUnusedLibrariesEx(DWORD, DWORD) { ServerModules::Instance().FreeUnused(); }
