// WaitForSingleObject and WaitForMultipleObjects. On a single-threaded apartment's thread a
// wait without a time limit keeps dispatching the thread's window messages, so calls into the
// apartment (events fired back to a waiting caller) cannot deadlock it.
#include "sync/ModalWait.h"
#include "sync/WaitForHandles.h"
#include "tav/sync.h"
#include "tav/win32.h"

namespace {

DWORD Wait(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs) {
  if (timeoutMs == INFINITE && tav::sync::WaitsDispatch())
    return tav::sync::ModalWait(count, handles, waitAll, timeoutMs, {});
  return tav::sync::WaitForHandles(count, handles, waitAll, timeoutMs, {});
}

}  // namespace

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) { return Wait(1, &hHandle, false, dwMilliseconds); }

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return Wait(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds);
}
