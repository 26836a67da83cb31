/*
 * Closes a handle of any kind by dropping the table's reference; the object lives on while others
 * hold it.
 */
#include "kernel/KernelObject.h"
#include "tav/sync.h"
#include "tav/win32.h"

BOOL WINAPI CloseHandle(HANDLE hObject) {
  if (tav::kernel::Remove(hObject)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
