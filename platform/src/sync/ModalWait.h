// The wait of a single-threaded apartment's thread: it keeps the thread's windows working.
#pragma once

#include <functional>

#include "tav/types.h"

namespace tav::sync {

// Waits as WaitForHandles does while answering messages sent to the calling thread's windows
// and dispatching messages posted to them; thread messages (no window) stay queued for the
// thread's own message loop. `done` (may be empty) is tested under kernel::WaitLock() and
// ends the wait with kernel::kWoken.
DWORD ModalWait(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs, const std::function<bool()>& done);

// Whether WaitForSingleObject and WaitForMultipleObjects without a time limit wait as
// ModalWait on the calling thread (set while the thread is in a single-threaded apartment).
void SetWaitsDispatch(bool dispatch);
bool WaitsDispatch();

}  // namespace tav::sync
