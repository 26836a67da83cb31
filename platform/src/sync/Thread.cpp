// Threads: CreateThread, thread ids, exit codes. A thread handle names a Thread object that
// is signalled once the thread has ended, after its thread-local state was torn down.
#include <pthread.h>

#include <atomic>
#include <memory>

#include "kernel/KernelObject.h"
#include "tav/sync.h"
#include "tav/win32.h"

namespace tav::sync {
namespace {

// Shared by the handle table and the running thread, so closing the handle early leaves the thread
// an object to report its end to.
class Thread final : public kernel::Object {
 public:
  explicit Thread(DWORD id) : id_(id) {}

  bool IsWaitable() const override { return true; }
  // Takes no lock itself, unlike ExitCode(), so the caller must hold WaitLock().
  bool IsSignaled() const override { return ended_; }
  DWORD Id() const { return id_; }
  DWORD ExitCode() const {
    std::lock_guard lock(kernel::WaitLock());
    return exitCode_;
  }
  // The code and the flag change under one lock, so whoever sees the thread as ended also reads
  // its final exit code. Waiters are notified after the lock is dropped.
  void End(DWORD exitCode) {
    {
      std::lock_guard lock(kernel::WaitLock());
      exitCode_ = exitCode;
      ended_ = true;
    }
    kernel::SignalChanged();
  }

 private:
  const DWORD id_;
  DWORD exitCode_ = STILL_ACTIVE;  // guarded by WaitLock()
  bool ended_ = false;             // guarded by WaitLock()
};

std::atomic<DWORD> g_lastThreadId{0x3FC};
// Zero means that no id has been given yet; GetCurrentThreadId then assigns one, which covers
// threads not started by CreateThread.
thread_local DWORD t_threadId = 0;

// fetch_add returns the old value, so 4 is added again: the first id is 0x3FC + 4 = 0x400, the
// next 0x404.
DWORD NewThreadId() { return g_lastThreadId.fetch_add(4) + 4; }

// The first thread-local object of a created thread: destroyed last, so the handle is
// signalled only after every other thread-local object of the thread is gone.
struct ExitSignal {
  std::shared_ptr<Thread> thread;
  DWORD exitCode = 0;
  ~ExitSignal() {
    if (thread) thread->End(exitCode);
  }
};

struct StartInfo {
  std::shared_ptr<Thread> thread;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
};

void* ThreadMain(void* argument) {
  std::unique_ptr<StartInfo> start(static_cast<StartInfo*>(argument));
  // Set before the routine runs, so GetCurrentThreadId inside the thread agrees with the id that
  // CreateThread reports.
  t_threadId = start->thread->Id();
  static thread_local ExitSignal exitSignal;
  exitSignal.thread = std::move(start->thread);
  // Kept here until the thread-local objects are torn down; up to then GetExitCodeThread still
  // reports STILL_ACTIVE.
  exitSignal.exitCode = start->routine(start->parameter);
  return nullptr;
}

// On success the new thread owns `start`; on false it stays with the caller. The thread is
// detached because nothing joins it: waiters use the handle.
bool StartThread(StartInfo* start, SIZE_T stackSize) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  size_t defaultSize = 0;
  pthread_attr_getstacksize(&attributes, &defaultSize);
  // A request can only enlarge the stack: 0 or a size below the default keeps the default.
  if (stackSize > defaultSize) pthread_attr_setstacksize(&attributes, stackSize);
  pthread_t id;
  bool started = pthread_create(&id, &attributes, ThreadMain, start) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace
}  // namespace tav::sync

DWORD WINAPI GetCurrentThreadId() {
  using namespace tav::sync;
  if (t_threadId == 0) t_threadId = NewThreadId();
  return t_threadId;
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  using namespace tav::sync;
  if (lpStartAddress == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwCreationFlags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto thread = std::make_shared<Thread>(NewThreadId());
  // The handle exists before the thread starts, so a failed start has to take it out of the table
  // again.
  HANDLE handle = tav::kernel::Insert(thread);
  auto start = std::make_unique<StartInfo>(StartInfo{thread, lpStartAddress, lpParameter});
  if (!StartThread(start.get(), dwStackSize)) {
    tav::kernel::Remove(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  start.release();  // owned by the new thread now
  // Read from the local `thread`, because the new thread may already have deleted its StartInfo.
  if (lpThreadId) *lpThreadId = thread->Id();
  return handle;
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto thread = tav::kernel::FindAs<tav::sync::Thread>(hThread);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = thread->ExitCode();
  return TRUE;
}

DWORD WINAPI GetThreadId(HANDLE hThread) {
  auto thread = tav::kernel::FindAs<tav::sync::Thread>(hThread);
  if (thread) return thread->Id();
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}
