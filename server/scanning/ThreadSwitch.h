// CThreadSwitch<T>: the call record of a switched method of T (CScanner or CScanners). The
// wrapper builds it on its stack with the worker and the packed arguments and runs it; the
// pool thread calls the worker with (arguments, count, the thread's event). The record is
// valid only until that event is signalled.
#pragma once

#include "ScannerThreadPool.h"

template <class T>
class CThreadSwitch final : public CThreadSwitchBase {
 public:
  using Worker = HRESULT (T::*)(VARIANT* args, int count, HANDLE done);

  CThreadSwitch(T* object, Worker worker, VARIANT* args, int count)
      : m_object(object), m_worker(worker), m_args(args), m_count(count) {}

  HRESULT Run() { return CScannerThreadPool::Run(*this); }

  void Execute() override {
    const DWORD threadId = info.threadId;
    const HANDLE done = info.event;
    const HRESULT hr = (m_object->*m_worker)(m_args, m_count, done);
    // An asynchronous worker has signalled already: its caller may be gone with this record.
    if (WaitForSingleObject(done, 0) == WAIT_TIMEOUT) {
      result = hr;
      SetEvent(done);
    }
    CScannerThreadPool::ReleaseThread(threadId);
  }

 private:
  T* const m_object;
  const Worker m_worker;
  VARIANT* const m_args;
  const int m_count;
};
