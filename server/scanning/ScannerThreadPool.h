// The scanner worker threads: one process-wide pool of threads, each in a single-threaded
// apartment with a message loop. A scanner call is handed to an idle thread as thread
// message 0x8064 carrying its call record (CThreadSwitchBase), and the caller waits on the
// thread's event until the worker has finished, or for an asynchronous worker until it has
// started. The pool grows when every thread is busy and is drained when the scanners
// collection goes away.
#pragma once

#include "platform.h"

// One pool thread.
struct ScannerThreadInfo {
  DWORD threadId;
  HANDLE thread;
  HANDLE event;  // manual reset: the ready signal, then each call's completion signal
  DWORD busy;
};

// The record that travels with a call; its Execute runs on the pool thread.
class CThreadSwitchBase {
 public:
  virtual void Execute() = 0;

  ScannerThreadInfo info{};
  HRESULT result = S_OK;

 protected:
  ~CThreadSwitchBase() = default;
};

class CScannerThreadPool {
 public:
  static constexpr UINT kCallMessage = WM_APP + 100;

  // An idle thread (the lowest id first) or a new one, marked busy with its event reset;
  // E_OUTOFMEMORY with info zeroed when none can be had.
  static HRESULT AcquireThread(ScannerThreadInfo& info);
  // Marks a pool thread idle; an id not in the pool is ignored.
  static void ReleaseThread(DWORD threadId);
  // Acquires a thread for record, posts it and waits for the thread's event; the result is
  // the record's. A post that fails releases the thread and fails the call.
  static HRESULT Run(CThreadSwitchBase& record);
  // Ends every pool thread and forgets it. The calling thread, when it is one of them, is
  // told to end but not waited for.
  static void Drain();

  // The process-wide scanner-selection lock.
  static CRITICAL_SECTION* SelectionLock();

 private:
  static DWORD WINAPI ThreadProc(LPVOID readyEvent);
  static void EndThread(const ScannerThreadInfo& info);
};
