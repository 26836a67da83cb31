// The checked wait behind every public wait function.
#pragma once

#include <functional>

#include "tav/types.h"

namespace tav::sync {

// Checks the count (at most MAXIMUM_WAIT_OBJECTS; wait-all handles distinct) and waits as
// kernel::Wait does. WAIT_FAILED sets ERROR_INVALID_PARAMETER or ERROR_INVALID_HANDLE.
DWORD WaitForHandles(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs,
                     const std::function<bool()>& wake);

}  // namespace tav::sync
