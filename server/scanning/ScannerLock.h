// The process-wide scanner-selection lock held for a scope: every selection change and
// every engine request that depends on the selection runs under it.
#pragma once

#include "ScannerThreadPool.h"

class CScannerLock {
 public:
  CScannerLock() { EnterCriticalSection(CScannerThreadPool::SelectionLock()); }
  ~CScannerLock() { LeaveCriticalSection(CScannerThreadPool::SelectionLock()); }
  CScannerLock(const CScannerLock&) = delete;
  CScannerLock& operator=(const CScannerLock&) = delete;
};
