// Critical sections over recursive pthread mutexes. The owner and recursion count are kept
// for callers that inspect them; only the owner changes them, and the owner is read
// atomically because any thread may ask whether it is the owner.
#include <sys/syscall.h>
#include <unistd.h>

#include "tav/win32.h"

namespace {

DWORD CurrentThread() {
  // Asks the kernel once per thread. Thread ids are never 0, so 0 can mean that nobody owns the
  // section.
  thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

BOOL Initialize(LPCRITICAL_SECTION section, DWORD spinCount) {
  if (section == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pthread_mutexattr_t attributes;
  int error = pthread_mutexattr_init(&attributes);
  if (error == 0) {
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    error = pthread_mutex_init(&section->Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  // The pthread functions return their error code instead of setting errno.
  if (error != 0) {
    SetLastError(tav::Win32ErrorFromErrno(error));
    return FALSE;
  }
  section->RecursionCount = 0;
  section->OwningThread = 0;
  // Stored only; no way of entering the section here reads it.
  section->SpinCount = spinCount;
  return TRUE;
}

void Entered(LPCRITICAL_SECTION section) {
  // Runs with the mutex held, so the count needs no atomic access. The owner is stored on the
  // outermost entry alone; nested entries just raise the count.
  if (++section->RecursionCount == 1) __atomic_store_n(&section->OwningThread, CurrentThread(), __ATOMIC_RELAXED);
}

}  // namespace

EXTERN_C void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  Initialize(lpCriticalSection, 0);
}

EXTERN_C BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                           DWORD dwSpinCount) {
  return Initialize(lpCriticalSection, dwSpinCount);
}

EXTERN_C BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount,
                                                 DWORD Flags) {
  // CRITICAL_SECTION_NO_DEBUG_INFO is accepted and has no effect; any other flag fails.
  if ((Flags & ~CRITICAL_SECTION_NO_DEBUG_INFO) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Initialize(lpCriticalSection, dwSpinCount);
}

EXTERN_C void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_lock(&lpCriticalSection->Mutex);
  Entered(lpCriticalSection);
}

EXTERN_C BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // Fails when another thread holds the section. The owner gets in again because the mutex is
  // recursive.
  if (pthread_mutex_trylock(&lpCriticalSection->Mutex) != 0) return FALSE;
  Entered(lpCriticalSection);
  return TRUE;
}

// A leave by a thread that does not own the section is ignored.
EXTERN_C void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // A relaxed load is enough: a thread's own id gets here only by its own store, so another thread
  // cannot mistake itself for the owner.
  if (__atomic_load_n(&lpCriticalSection->OwningThread, __ATOMIC_RELAXED) != CurrentThread()) return;
  // The owner is cleared before the unlock, as the next thread may store its own id right after
  // it. After two enters, the first leave takes the count to 1 and keeps the owner, the second
  // clears it.
  if (--lpCriticalSection->RecursionCount == 0) __atomic_store_n(&lpCriticalSection->OwningThread, 0, __ATOMIC_RELAXED);
  pthread_mutex_unlock(&lpCriticalSection->Mutex);
}

EXTERN_C void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (lpCriticalSection == nullptr) return;
  pthread_mutex_destroy(&lpCriticalSection->Mutex);
  // With owner 0, a later leave returns before it touches the destroyed mutex.
  lpCriticalSection->RecursionCount = 0;
  lpCriticalSection->OwningThread = 0;
}
