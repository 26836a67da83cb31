// A module with a DllMain, an exported function and embedded resources.
#include "dllmain_log.h"

extern "C" TAV_EXPORT int Win32TestModuleAnswer() { return 42; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) LogDllMain("attach", instance);
  if (reason == DLL_PROCESS_DETACH) LogDllMain("detach", instance);
  return TRUE;
}
TAV_DLLMAIN(DllMain)
