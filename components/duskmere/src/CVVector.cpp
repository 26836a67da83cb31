/*
 * Keeps an ordered list of value pointers behind one mutex, so each call is consistent alone, but
 * a Count followed by Item can still meet a list changed in between.
 */
#include "CVVector.h"

#include "ValueOps.h"

namespace duskmere {

STDMETHODIMP CVVector::Count(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard guard(m_lock);
  *count = static_cast<LONG>(m_items.size());
  return S_OK;
}

STDMETHODIMP CVVector::Item(LONG index, DM::IP<DM::ICVVar>* value, LONG) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return DISP_E_BADINDEX;
  *value = m_items[static_cast<size_t>(index)];
  return S_OK;
}

STDMETHODIMP CVVector::Add(DM::IP<DM::ICVVar> value, LONG) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_lock);
  m_items.push_back(value);
  return S_OK;
}

STDMETHODIMP CVVector::RemoveAll() {
  // Declared before the guard so that it is destroyed after the unlock: the items' releases then
  // run without m_lock held.
  std::vector<DM::IP<DM::ICVVar>> removed;
  std::lock_guard guard(m_lock);
  removed.swap(m_items);
  return S_OK;
}

DM::IP<DM::ICVVector> CVVector::OfLongs(const std::vector<LONG>& values) {
  DM::IP<DM::ICVVector> vector = MakeObject<CVVector>();
  if (!vector) return vector;
  for (LONG v : values) {
    DM::IP<DM::ICVVar> item = ValueOps::Long(v);
    // A failed item drops the whole vector, so callers never get a shortened list.
    if (!item) return {};
    vector->Add(item, 1);
  }
  return vector;
}

}  // namespace duskmere
