// CScannerSelection: a worker's scope in which one scanner is the selected scanner of its
// session. It takes the lock (when given), remembers the session's selection and selects
// the scanner; on leaving it selects the remembered scanner again (when the selection
// succeeded) and leaves the lock. A worker checks Status() first and makes no engine
// request when it failed.
#pragma once

#include <string>

#include "platform.h"

class CScannerSelection {
 public:
  CScannerSelection(const std::string& name, LONG session, CRITICAL_SECTION* lock);
  ~CScannerSelection();
  CScannerSelection(const CScannerSelection&) = delete;
  CScannerSelection& operator=(const CScannerSelection&) = delete;

  HRESULT Status() const { return m_status; }

 private:
  const LONG m_session;
  CRITICAL_SECTION* const m_lock;
  std::string m_previous;
  HRESULT m_status = S_OK;
};
