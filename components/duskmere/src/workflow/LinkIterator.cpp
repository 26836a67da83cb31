/*
 * Walks the links by an atomic index, which starts on the first link and stops at one past the
 * last.
 */
#include "LinkIterator.h"

#include "LinkEntry.h"

namespace duskmere::workflow {

STDMETHODIMP LinkIterator::IsValid() { return m_at.load() < m_links.size() ? S_OK : S_FALSE; }

STDMETHODIMP LinkIterator::Next() {
  size_t at = m_at.load();
  // A failed exchange reloads at. With 3 links, Next from index 2 stores 3 and returns S_FALSE.
  while (at < m_links.size() && !m_at.compare_exchange_weak(at, at + 1)) {
  }
  return at + 1 < m_links.size() ? S_OK : S_FALSE;
}

STDMETHODIMP LinkIterator::GetCurrent(DM::IP<DM::IDMLinkEntry>* entry) {
  if (!entry) return E_POINTER;
  entry->clear();
  const size_t at = m_at.load();
  if (at >= m_links.size()) return DISP_E_BADINDEX;
  *entry = MakeObject<LinkEntry>(*m_links[at]);
  return *entry ? S_OK : E_OUTOFMEMORY;
}

}  // namespace duskmere::workflow
