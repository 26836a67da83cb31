// The scanner-selection guard.
#include "ScannerSelection.h"

#include "Quenbase.h"

// Ties a scanner's selection to a scope, with m_status telling the destructor whether there is a
// selection to undo.
CScannerSelection::CScannerSelection(const std::string& name, LONG session, CRITICAL_SECTION* lock)
    : m_session(session), m_lock(lock) {
  if (m_lock) EnterCriticalSection(m_lock);
  LPCSTR previous = nullptr;
  m_status = kRecGetScannerSelectedA(m_session, &previous);
  if (FAILED(m_status)) return;
  // Copied before the next call, because the text belongs to the engine and that call replaces the
  // selection.
  m_previous = previous ? previous : "";
  m_status = kRecSetScannerSelectedA(m_session, name.c_str(), 0);
}

CScannerSelection::~CScannerSelection() {
  if (SUCCEEDED(m_status)) kRecSetScannerSelectedA(m_session, m_previous.c_str(), 0);
  if (m_lock) LeaveCriticalSection(m_lock);
}
