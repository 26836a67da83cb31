// The scanner worker threads.
#include "ScannerThreadPool.h"

#include <map>
#include <vector>

namespace {

// The pool and its two process-wide locks, made when the module is loaded and freed when
// it is unloaded.
struct Pool {
  Pool() {
    InitializeCriticalSectionAndSpinCount(&threadsLock, 0);
    InitializeCriticalSectionAndSpinCount(&selectionLock, 0);
  }
  ~Pool() {
    JoinOrphans();  // their code is this module's: they end before it goes
    DeleteCriticalSection(&selectionLock);
    DeleteCriticalSection(&threadsLock);
  }

  // Waits for the threads told to end while they ran the drain themselves (never for the
  // calling thread).
  void JoinOrphans() {
    std::vector<ScannerThreadInfo> ending;
    EnterCriticalSection(&threadsLock);
    for (auto it = orphans.begin(); it != orphans.end();) {
      if (it->threadId == GetCurrentThreadId()) {
        ++it;
        continue;
      }
      ending.push_back(*it);
      it = orphans.erase(it);
    }
    LeaveCriticalSection(&threadsLock);
    for (const ScannerThreadInfo& orphan : ending) {
      WaitForSingleObject(orphan.thread, INFINITE);
      CloseHandle(orphan.thread);
      CloseHandle(orphan.event);  // used by the thread until its last call returned
    }
  }

  CRITICAL_SECTION threadsLock;
  CRITICAL_SECTION selectionLock;
  std::map<DWORD, ScannerThreadInfo> threads;  // by thread id, ascending
  // Threads ending on their own, with their handles, until they are waited for.
  std::vector<ScannerThreadInfo> orphans;
};

Pool g_pool;

class ThreadsLock {
 public:
  ThreadsLock() { EnterCriticalSection(&g_pool.threadsLock); }
  ~ThreadsLock() { LeaveCriticalSection(&g_pool.threadsLock); }
  ThreadsLock(const ThreadsLock&) = delete;
  ThreadsLock& operator=(const ThreadsLock&) = delete;
};

}  // namespace

CRITICAL_SECTION* CScannerThreadPool::SelectionLock() { return &g_pool.selectionLock; }

HRESULT CScannerThreadPool::AcquireThread(ScannerThreadInfo& info) {
  info = {};
  {
    ThreadsLock lock;
    for (auto& [id, entry] : g_pool.threads) {
      if (entry.busy) continue;
      entry.busy = 1;
      info = entry;
      break;
    }
    if (!info.threadId) {
      // Every thread is busy: a new one, ready once its message queue exists.
      info.busy = 1;
      info.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (info.event) info.thread = CreateThread(nullptr, 0, &ThreadProc, info.event, 0, &info.threadId);
      bool inserted = false;
      if (info.event && info.thread) {
        try {
          inserted = g_pool.threads.emplace(info.threadId, info).second;
        } catch (...) {
          inserted = false;
        }
      }
      if (inserted) {
        WaitForSingleObject(info.event, INFINITE);
      } else {
        if (info.thread) {
          PostThreadMessageW(info.threadId, WM_QUIT, 0, 0);
          WaitForSingleObject(info.thread, INFINITE);
          CloseHandle(info.thread);
        }
        if (info.event) CloseHandle(info.event);
        info = {};
        return E_OUTOFMEMORY;
      }
    }
  }
  ResetEvent(info.event);
  return S_OK;
}

void CScannerThreadPool::ReleaseThread(DWORD threadId) {
  ThreadsLock lock;
  auto found = g_pool.threads.find(threadId);
  if (found != g_pool.threads.end()) found->second.busy = 0;
}

HRESULT CScannerThreadPool::Run(CThreadSwitchBase& record) {
  record.result = AcquireThread(record.info);
  if (FAILED(record.result)) return record.result;
  if (!PostThreadMessageW(record.info.threadId, kCallMessage, 0, reinterpret_cast<LPARAM>(&record))) {
    const DWORD error = GetLastError();
    ReleaseThread(record.info.threadId);
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  WaitForSingleObject(record.info.event, INFINITE);
  return record.result;
}

DWORD WINAPI CScannerThreadPool::ThreadProc(LPVOID readyEvent) {
  CoInitialize(nullptr);
  MSG msg{};
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's message queue
  SetEvent(static_cast<HANDLE>(readyEvent));
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kCallMessage && !msg.hwnd) {
      reinterpret_cast<CThreadSwitchBase*>(msg.lParam)->Execute();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  CoUninitialize();
  return 0;
}

void CScannerThreadPool::EndThread(const ScannerThreadInfo& info) {
  if (info.thread) {
    PostThreadMessageW(info.threadId, WM_QUIT, 0, 0);
    if (info.threadId == GetCurrentThreadId()) {
      // The last reference went on this pool thread: it ends once its call returns, and
      // the next drain or the module's unloading waits for it and closes its handles.
      ThreadsLock lock;
      g_pool.orphans.push_back(info);
      return;
    }
    WaitForSingleObject(info.thread, INFINITE);
    CloseHandle(info.thread);
  }
  if (info.event) CloseHandle(info.event);
}

void CScannerThreadPool::Drain() {
  g_pool.JoinOrphans();
  while (true) {
    ScannerThreadInfo info{};
    {
      ThreadsLock lock;
      if (g_pool.threads.empty()) return;
      info = g_pool.threads.begin()->second;
      g_pool.threads.erase(g_pool.threads.begin());
    }
    EndThread(info);
  }
}
