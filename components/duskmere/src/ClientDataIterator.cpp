/*
 * Steps through a fixed list of shared item pointers, so items added or removed later do not alter
 * the walk. Next stops at the end, where CurrentItem answers DISP_E_BADINDEX.
 */
#include "ClientDataIterator.h"

#include "ClientData.h"

namespace duskmere {

STDMETHODIMP ClientDataIterator::First() {
  m_at = 0;
  return S_OK;
}

STDMETHODIMP ClientDataIterator::Next() {
  if (m_at < m_items.size()) ++m_at;
  return S_OK;
}

STDMETHODIMP ClientDataIterator::IsDone(LONG* done) {
  if (!done) return E_POINTER;
  *done = m_at >= m_items.size() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP ClientDataIterator::CurrentItem(DM::IP<DM::IDMClientData>* item) {
  if (!item) return E_POINTER;
  if (m_at >= m_items.size()) return DISP_E_BADINDEX;
  // Each call makes a fresh stream, starting at position 0.
  DM::IP<DM::IDMClientData> made = MakeObject<ClientData>(m_store, m_items[m_at]);
  if (!made) return E_OUTOFMEMORY;
  *item = made;
  return S_OK;
}

}  // namespace duskmere
