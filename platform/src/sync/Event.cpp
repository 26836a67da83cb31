// Manual- and auto-reset events.
#include "kernel/KernelObject.h"
#include "tav/sync.h"
#include "tav/win32.h"

namespace tav::sync {
namespace {

class Event final : public kernel::Object {
 public:
  Event(bool manualReset, bool signaled) : manualReset_(manualReset), signaled_(signaled) {}

  bool IsWaitable() const override { return true; }
  bool IsSignaled() const override { return signaled_; }
  // An auto-reset event is cleared by the wait it satisfies, so the next wait blocks until another
  // SetEvent. There is no count: two SetEvent calls before any wait leave a single signal.
  void OnWaitSatisfied() override {
    if (!manualReset_) signaled_ = false;
  }
  void SetSignaled(bool signaled) {
    {
      std::lock_guard lock(kernel::WaitLock());
      signaled_ = signaled;
    }
    // Only setting can let a wait finish, so a reset announces nothing.
    if (signaled) kernel::SignalChanged();
  }

 private:
  const bool manualReset_;
  bool signaled_;  // guarded by WaitLock()
};

BOOL SetState(HANDLE handle, bool signaled) {
  // A handle that does not lead to an event fails here as an invalid handle.
  auto event = kernel::FindAs<Event>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->SetSignaled(signaled);
  return TRUE;
}

}  // namespace
}  // namespace tav::sync

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  // Named events are refused outright, since an unnamed one returned instead would not be shared
  // by name.
  if (lpName != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return tav::kernel::Insert(std::make_shared<tav::sync::Event>(bManualReset != FALSE, bInitialState != FALSE));
}

BOOL WINAPI SetEvent(HANDLE hEvent) { return tav::sync::SetState(hEvent, true); }

BOOL WINAPI ResetEvent(HANDLE hEvent) { return tav::sync::SetState(hEvent, false); }
