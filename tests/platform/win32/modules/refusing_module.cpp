// A module whose DllMain refuses the attach. Its entry has the same name as the other
// test module's, which must not matter.
#include "dllmain_log.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) LogDllMain("attach", instance);
  if (reason == DLL_PROCESS_DETACH) LogDllMain("detach", instance);
  return reason != DLL_PROCESS_ATTACH;
}
TAV_DLLMAIN(DllMain)
