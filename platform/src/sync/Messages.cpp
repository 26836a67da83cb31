// Thread message queue functions: peeking, getting, dispatching and posting messages.
#include "kernel/KernelObject.h"
#include "sync/MessageQueue.h"
#include "sync/WaitForHandles.h"
#include "sync/Window.h"
#include "tav/win32.h"

namespace tav::sync {
namespace {

// A PeekMessage/GetMessage window filter must be null, -1 (thread messages) or a window.
bool IsValidFilter(HWND hwnd) {
  // The null and -1 cases come first, so neither is looked up as a window.
  if (hwnd == nullptr || hwnd == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) || WindowOf(hwnd)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace
}  // namespace tav::sync

using namespace tav::sync;

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsValidFilter(hWnd)) return FALSE;
  MessageQueue& queue = CurrentQueue();
  // Sent messages are answered before the filter applies, so even a peek that finds nothing may
  // run window procedures.
  queue.AnswerSent();
  return queue.Take(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Errors return -1, not 0, because 0 means WM_QUIT; a loop that tests only for nonzero would
    // keep running on an error.
    return -1;
  }
  if (!IsValidFilter(hWnd)) return -1;
  MessageQueue& queue = CurrentQueue();
  for (;;) {
    queue.AnswerSent();
    if (queue.Take(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) return lpMsg->message == WM_QUIT ? 0 : 1;
    // Waking does not promise a message: a sent one also ends the wait, and the loop then answers
    // it and waits again if nothing matches. The condition covers all that Take() can return, so
    // no matching message is slept through.
    tav::kernel::Wait(0, nullptr, false, INFINITE,
                      [&] { return queue.HasMatchLocked(hWnd, wMsgFilterMin, wMsgFilterMax); });
  }
}

// No keyboard input exists, so there is never a character message to make.
BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg || !lpMsg->hwnd) return 0;  // thread messages have no window procedure
  auto window = WindowOf(lpMsg->hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A window procedure runs only on the thread that owns the window, so another thread's message
  // is refused, not forwarded.
  if (window->Owner() != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return CallWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto queue = QueueOf(idThread);
  // Post can fail even after the lookup succeeds, when the thread ends in between; both cases
  // report an invalid thread id. The shared pointer keeps the queue valid meanwhile. A thread that
  // has not yet created its queue is refused too.
  if (queue && queue->Post(nullptr, Msg, wParam, lParam)) return TRUE;
  SetLastError(ERROR_INVALID_THREAD_ID);
  return FALSE;
}

void WINAPI PostQuitMessage(int nExitCode) { CurrentQueue().PostQuit(nExitCode); }

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                         DWORD dwWakeMask, DWORD dwFlags) {
  // Creating the queue here lets other threads post to this one while it waits.
  MessageQueue& queue = CurrentQueue();
  DWORD result = WaitForHandles(nCount, pHandles, (dwFlags & MWMO_WAITALL) != 0, dwMilliseconds,
                                [&] { return queue.HasInputLocked(dwWakeMask); });
  // Message input is reported as the index just past the handles: with two handles, 0 and 1 name
  // them and 2 means input. The messages stay queued for the caller to take.
  return result == tav::kernel::kWoken ? WAIT_OBJECT_0 + nCount : result;
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                       DWORD dwWakeMask) {
  // The wait-all argument becomes a flag, and the order of the timeout and wake mask stays the
  // same.
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask, fWaitAll ? MWMO_WAITALL : 0);
}
