/*
 * Waits in rounds: a signalled handle, the time limit, a failure or `done` ends the call, while a
 * pending message is handled and followed by another round.
 */
#include "sync/ModalWait.h"

#include "kernel/KernelObject.h"
#include "sync/Deadline.h"
#include "sync/MessageQueue.h"
#include "sync/WaitForHandles.h"
#include "sync/Window.h"

namespace tav::sync {
namespace {
thread_local bool t_waitsDispatch = false;
}  // namespace

void SetWaitsDispatch(bool dispatch) { t_waitsDispatch = dispatch; }

bool WaitsDispatch() { return t_waitsDispatch; }

DWORD ModalWait(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs, const std::function<bool()>& done) {
  MessageQueue& queue = CurrentQueue();
  // Made once outside the loop, so handling messages does not restart the time limit.
  const Deadline deadline(timeoutMs);
  for (;;) {
    // `done` and a pending message both end the wait with kWoken; this flag tells them apart.
    bool finished = false;
    DWORD result = WaitForHandles(count, handles, waitAll, deadline.Remaining(), [&] {
      finished = done && done();
      return finished || queue.HasSentLocked() || queue.HasWindowMessageLocked();
    });
    if (result != kernel::kWoken || finished) return result;
    // One posted message per round, so the handles are looked at again between messages.
    queue.AnswerSent();
    MSG msg;
    if (queue.TakeWindowMessage(&msg)) CallWindow(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  }
}

}  // namespace tav::sync
