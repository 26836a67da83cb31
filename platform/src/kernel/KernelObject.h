// The kernel-object table: every HANDLE (event, thread, file, ...) is a key into it.
// Waitable objects keep their signalled state under one process-wide wait lock, and
// every wait sleeps on one condition variable that SignalChanged wakes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "tav/types.h"

namespace tav::kernel {

// Base of every object a HANDLE names.
class Object {
 public:
  virtual ~Object() = default;
  // Waitable objects override these; both are called with WaitLock() held.
  virtual bool IsSignaled() const { return false; }
  virtual void OnWaitSatisfied() {}  // e.g. an auto-reset event resets itself
  virtual bool IsWaitable() const { return false; }
};

// A new handle value for the object (never null, never INVALID_HANDLE_VALUE).
HANDLE Insert(std::shared_ptr<Object> object);
// The object a handle names; null when the handle is not live.
std::shared_ptr<Object> Find(HANDLE handle);
template <class T>
std::shared_ptr<T> FindAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(Find(handle));
}
// Drops the table's reference (CloseHandle's work); false for an unknown handle.
bool Remove(HANDLE handle);

// Guards the signalled state of every waitable object.
std::mutex& WaitLock();
// Wakes every waiter; call after changing state under WaitLock().
void SignalChanged();

// Spins, without any lock, until ready() or for a few tens of microseconds, and tells
// whether it became ready; at once false on a machine of one processor. A thread about to
// sleep for an answer that another thread is working out spins first: an answer that comes
// meanwhile costs no sleep and wake-up (two context switches, several microseconds each).
bool SpinBriefly(const std::function<bool()>& ready);

// Waits on waitable objects. `wake` (may be empty) is tested under WaitLock() and ends the
// wait early, returning kWoken. Returns WAIT_OBJECT_0 + lowest signalled index,
// WAIT_TIMEOUT, or WAIT_FAILED (a bad handle or count; the caller sets the last error).
inline constexpr DWORD kWoken = 0xFFFFFFFEu;
DWORD Wait(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs, const std::function<bool()>& wake);

}  // namespace tav::kernel
