// Sleep, the tick counts and the process id.
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tav/win32.h"

// Maps the calls onto the scheduler, the steady clock and getpid.
EXTERN_C void WINAPI Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    // pause() returns after a signal handler has run, so only the loop makes the wait endless.
    for (;;) pause();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

EXTERN_C ULONGLONG WINAPI GetTickCount64() {
  using namespace std::chrono;
  return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
EXTERN_C DWORD WINAPI GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

EXTERN_C DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
