// Posting and sending messages to windows. A message sent to a window of another thread
// waits in that thread's queue until the thread answers it; meanwhile the sender answers
// messages sent to its own windows, so two threads sending to each other do not deadlock.
#include "kernel/KernelObject.h"
#include "sync/Deadline.h"
#include "sync/MessageQueue.h"
#include "sync/Window.h"
#include "tav/win32.h"

namespace tav::sync {
namespace {

bool SendToOwner(const Window& window, const std::shared_ptr<SentMessage>& sent, UINT flags, DWORD timeoutMs,
                 LRESULT* result) {
  auto target = QueueOf(window.Owner());
  if (!target || !target->Send(sent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  MessageQueue* own = (flags & SMTO_BLOCK) ? nullptr : &CurrentQueue();
  const Deadline deadline(timeoutMs);
  for (;;) {
    DWORD waited = kernel::Wait(0, nullptr, false, deadline.Remaining(),
                                [&] { return sent->done || (own && own->HasSentLocked()); });
    {
      std::lock_guard lock(kernel::WaitLock());
      if (sent->done) {
        if (sent->answered) {
          *result = sent->result;
          return true;
        }
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // the owner ended before it answered
        return false;
      }
    }
    if (waited == WAIT_TIMEOUT) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    own->AnswerSent();
  }
}

bool Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeoutMs, LRESULT* result) {
  auto window = WindowOf(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (window->Owner() == GetCurrentThreadId()) {
    *result = CallWindow(hwnd, message, wParam, lParam);
    return true;
  }
  return SendToOwner(*window, std::make_shared<SentMessage>(SentMessage{hwnd, message, wParam, lParam}), flags,
                     timeoutMs, result);
}

}  // namespace
}  // namespace tav::sync

using namespace tav::sync;

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == nullptr) return CurrentQueue().Post(nullptr, Msg, wParam, lParam) ? TRUE : FALSE;
  auto window = WindowOf(hWnd);
  auto queue = window ? QueueOf(window->Owner()) : nullptr;
  if (queue && queue->Post(hWnd, Msg, wParam, lParam)) return TRUE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  Deliver(hWnd, Msg, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
  return result;
}

LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                                   DWORD_PTR* lpdwResult) {
  LRESULT result = 0;
  if (!Deliver(hWnd, Msg, wParam, lParam, fuFlags, uTimeout, &result)) return 0;
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(result);
  return 1;
}
