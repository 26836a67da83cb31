/*
 * Walks a map by sequence number instead of by index. Each step asks the map for the neighbouring
 * number and each read looks the entry up again, so a position stays usable after its entry is
 * removed.
 */
#include "CVIter.h"

#include "ValueOps.h"

namespace duskmere {

CVIter::CVIter(CVMap* map, unsigned long long seq) : m_map(map), m_seq(seq) { m_map->AddRef(); }

CVIter::~CVIter() { m_map->Release(); }

STDMETHODIMP CVIter::Next() {
  if (m_seq == CVMap::kEnd) return S_FALSE;
  m_seq = m_map->After(m_seq);
  return S_OK;
}

STDMETHODIMP CVIter::Prev() {
  unsigned long long before = m_map->Before(m_seq);
  if (before == CVMap::kEnd) return S_FALSE;
  m_seq = before;
  return S_OK;
}

STDMETHODIMP CVIter::IsEnd() {
  CVMap::Entry entry;
  return m_map->EntryAt(m_seq, entry) ? S_OK : S_FALSE;
}

STDMETHODIMP CVIter::GetName(DM::IP<DM::ICVVar>* key) {
  if (!key) return E_POINTER;
  CVMap::Entry entry;
  if (!m_map->EntryAt(m_seq, entry)) return DISP_E_BADINDEX;
  // A copy goes out, so a caller who changes it does not alter the key that the map searches by.
  return ValueOps::Copy(entry.key.get(), *key);
}

STDMETHODIMP CVIter::GetValue(DM::IP<DM::ICVVar>* value) {
  if (!value) return E_POINTER;
  CVMap::Entry entry;
  if (!m_map->EntryAt(m_seq, entry)) return DISP_E_BADINDEX;
  *value = entry.value;
  return S_OK;
}

}  // namespace duskmere
