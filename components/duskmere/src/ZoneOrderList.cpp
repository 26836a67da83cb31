/*
 * Keeps a sequence of zone ids that a caller builds through item objects. The caller takes the
 * scratch item from GetItem, sets an id on it and passes it to Append, which copies out only the
 * id, so the same item serves for the next zone. The list and each item have their own mutex.
 */
#include "ZoneOrderList.h"

namespace duskmere {

STDMETHODIMP ZoneOrderItem::SetUniqueID(LONG id) {
  // Asked before the item's lock is taken; a refused id leaves the earlier one in place.
  if (!m_holds(id)) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
  std::lock_guard guard(m_lock);
  m_id = id;
  return S_OK;
}

STDMETHODIMP ZoneOrderItem::GetUniqueID(LONG* id) {
  if (!id) return E_POINTER;
  std::lock_guard guard(m_lock);
  *id = m_id;
  return S_OK;
}

STDMETHODIMP ZoneOrderList::GetItem(LONG index, LONG create, DM::IP<DM::IDMZoneOrderItem>* item) {
  if (!item) return E_POINTER;
  std::lock_guard guard(m_lock);
  // Index 0 with create set gives the scratch item even when the list has entries, so the first
  // entry is read with create 0.
  if (index == 0 && create) {
    if (!m_scratch) m_scratch = MakeObject<ZoneOrderItem>(m_holds);
    if (!m_scratch) return E_OUTOFMEMORY;
    *item = m_scratch;
    return S_OK;
  }
  if (index < 0 || static_cast<size_t>(index) >= m_ids.size()) return DISP_E_BADINDEX;
  DM::IP<DM::IDMZoneOrderItem> entry = MakeObject<ZoneOrderItem>(m_holds);
  if (!entry) return E_OUTOFMEMORY;
  // Checks the id again, because the zone may have been removed since it was appended.
  HRESULT hr = entry->SetUniqueID(m_ids[static_cast<size_t>(index)]);
  if (FAILED(hr)) return hr;  // the zone is gone
  *item = entry;
  return S_OK;
}

STDMETHODIMP ZoneOrderList::Clear() {
  std::lock_guard guard(m_lock);
  m_ids.clear();
  return S_OK;
}

STDMETHODIMP ZoneOrderList::Append(DM::IP<DM::IDMZoneOrderItem> item, LONG) {
  if (!item) return E_POINTER;
  LONG id = 0;
  HRESULT hr = item->GetUniqueID(&id);
  if (FAILED(hr)) return hr;
  if (id <= 0) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;  // an item never given an id
  std::lock_guard guard(m_lock);
  m_ids.push_back(id);
  return S_OK;
}

STDMETHODIMP ZoneOrderList::GetCount(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard guard(m_lock);
  *count = static_cast<LONG>(m_ids.size());
  return S_OK;
}

std::vector<LONG> ZoneOrderList::Ids() {
  std::lock_guard guard(m_lock);
  return m_ids;
}

}  // namespace duskmere
