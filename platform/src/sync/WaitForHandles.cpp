/*
 * Rejects bad argument lists before they reach kernel::Wait and sets the error code for either
 * kind of failure.
 */
#include "sync/WaitForHandles.h"

#include "kernel/KernelObject.h"
#include "tav/sync.h"
#include "tav/win32.h"

namespace tav::sync {
namespace {

bool HasDuplicate(DWORD count, const HANDLE* handles) {
  for (DWORD i = 1; i < count; ++i)
    for (DWORD j = 0; j < i; ++j)
      if (handles[i] == handles[j]) return true;
  return false;
}

}  // namespace

DWORD WaitForHandles(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs,
                     const std::function<bool()>& wake) {
  // The count and the null test come first, so HasDuplicate does not read a null or overlong
  // array. A count of 0 passes, even with a null array.
  if (count > MAXIMUM_WAIT_OBJECTS || (count != 0 && handles == nullptr) || (waitAll && HasDuplicate(count, handles))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  DWORD result = kernel::Wait(count, handles, waitAll, timeoutMs, wake);
  if (result == WAIT_FAILED) SetLastError(ERROR_INVALID_HANDLE);
  return result;
}

}  // namespace tav::sync
