// The module's exports and its DllMain: the tracing library is started when the
// module is loaded and stopped when it is unloaded.
#include "FuncTrace.h"
#include "TavrelixModule.h"

EXTERN_C TAV_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

EXTERN_C TAV_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

EXTERN_C TAV_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() { return _AtlModule.DllRegisterServer(); }

EXTERN_C TAV_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      MorliskInit("morlisk_log.ini");
      TAV_RECORD(morlisk::kInformation, "Tavrelix has been loaded.");
      return _AtlModule.InitFailed() ? FALSE : TRUE;
    case DLL_PROCESS_DETACH:
      TAV_RECORD(morlisk::kInformation, "Tavrelix has been unloaded.");
      MorliskRelease();
      return TRUE;
    default:
      return TRUE;
  }
}
TAV_DLLMAIN(DllMain)
