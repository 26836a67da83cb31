// The class library's test server: its module, object map and DLL entry points.
#include "AtlCounter.h"
#include "AtlGreeter.h"

namespace {

// Joins the counter and the greeter into one DLL. The exported functions forward to a single
// module object, which finds the classes through the object map and adds its own replacements when
// registry scripts run.
class CAtlTestServerModule : public ATL::CAtlDllModuleT<CAtlTestServerModule> {
 public:
  DECLARE_LIBID(LIBID_AtlTestServer)
  DECLARE_REGISTRY_APPID_RESOURCEID(101, u"{5B1E0A01-0000-4000-8000-00000000D200}")

  // %LIBID% and %APPID% for every script of the module.
  HRESULT AddReplacements(ATL::IRegistrarBase* pRegistrar) {
    OLECHAR libid[TAV_GUID_STRING_CHARS];
    StringFromGUID2(LIBID_AtlTestServer, libid, TAV_GUID_STRING_CHARS);
    HRESULT hr = pRegistrar->AddReplacement(u"LIBID", libid);
    // Runs only if the first replacement was accepted, so the first failure is the one returned.
    if (SUCCEEDED(hr)) hr = pRegistrar->AddReplacement(u"APPID", GetAppId());
    return hr;
  }
};

CAtlTestServerModule _AtlModule;

}  // namespace

// Only classes listed here can be created from this module or registered by it.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_AtlCounter, CAtlCounter)
OBJECT_ENTRY(CLSID_AtlGreeter, CAtlGreeter)
END_OBJECT_MAP()

EXTERN_C TAV_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
// A class that is not in the map yields CLASS_E_CLASSNOTAVAILABLE.
EXTERN_C TAV_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}
EXTERN_C TAV_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
EXTERN_C TAV_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
