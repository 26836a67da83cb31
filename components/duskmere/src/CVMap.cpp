/*
 * Keeps pairs of key and value in the order of first insertion and finds them by comparing keys
 * one after another. A new pair takes the next sequence number, which is not reused, so m_entries
 * stays sorted by it and the iterator calls can use binary search. Typed keys are wrapped in a
 * value and passed to the one Find, Put or RemoveAt that takes m_lock. That lock is not recursive,
 * so the wrappers and MakeIterator run without it. Saving works on a copy of the entries, and
 * loading sends the pairs it read through Put.
 */
#include "CVMap.h"

#include <algorithm>

#include "CVIter.h"
#include "StoredForm.h"
#include "ValueOps.h"

namespace duskmere {

// Expects the caller to hold m_lock. The index holds only until the lock is left, since a removal
// shifts the entries behind it, while sequence numbers do not shift.
long CVMap::IndexOf(DM::ICVVar* key) {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (ValueOps::Same(m_entries[i].key.get(), key)) return static_cast<long>(i);
  return -1;
}

bool CVMap::EntryAt(unsigned long long seq, Entry& entry) {
  std::lock_guard guard(m_lock);
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), seq,
                             [](const Entry& e, unsigned long long s) { return e.seq < s; });
  // For a removed entry lower_bound stops at the next higher number, so the numbers must be
  // compared too. kEnd finds nothing, as it lies above the numbers in use.
  if (it == m_entries.end() || it->seq != seq) return false;
  entry = *it;
  return true;
}

// The entry of seq need not exist any more: with 1, 3 and 7 held, After(1) and After(2) both give
// 3, and After(7) gives kEnd.
unsigned long long CVMap::After(unsigned long long seq) {
  std::lock_guard guard(m_lock);
  auto it = std::upper_bound(m_entries.begin(), m_entries.end(), seq,
                             [](unsigned long long s, const Entry& e) { return s < e.seq; });
  return it == m_entries.end() ? kEnd : it->seq;
}

// With 1, 3 and 7 held, Before(3) and Before(2) give 1 and Before(1) gives kEnd. Before(kEnd)
// gives 7, which is how an iterator steps back from the end.
unsigned long long CVMap::Before(unsigned long long seq) {
  std::lock_guard guard(m_lock);
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), seq,
                             [](const Entry& e, unsigned long long s) { return e.seq < s; });
  return it == m_entries.begin() ? kEnd : std::prev(it)->seq;
}

std::vector<CVMap::Entry> CVMap::Entries() {
  std::lock_guard guard(m_lock);
  return m_entries;
}

HRESULT CVMap::MakeIterator(unsigned long long seq, DM::IP<DM::ICVIter>* iterator) {
  if (!iterator) return E_POINTER;
  DM::IP<DM::ICVIter> made = MakeObject<CVIter>(this, seq);
  if (!made) return E_OUTOFMEMORY;
  *iterator = made;
  return S_OK;
}

STDMETHODIMP CVMap::GetCount(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard guard(m_lock);
  *count = static_cast<LONG>(m_entries.size());
  return S_OK;
}

STDMETHODIMP CVMap::GetIterator(DM::IP<DM::ICVIter>* iterator) {
  // Numbering starts at 1, so After(0) is the first entry. An empty map still yields an iterator,
  // placed at the end, together with S_FALSE.
  unsigned long long first = After(0);
  HRESULT hr = MakeIterator(first, iterator);
  if (FAILED(hr)) return hr;
  return first == kEnd ? S_FALSE : S_OK;
}

STDMETHODIMP CVMap::GetEnd(DM::IP<DM::ICVIter>* iterator) { return MakeIterator(kEnd, iterator); }

STDMETHODIMP CVMap::Find(DM::IP<DM::ICVVar> key, DM::IP<DM::ICVIter>* iterator, DM::IP<DM::ICVVar>* value) {
  if (!key) return E_POINTER;
  unsigned long long seq = kEnd;
  {
    std::lock_guard guard(m_lock);
    long index = IndexOf(key.get());
    if (index < 0) return DISP_E_BADINDEX;
    seq = m_entries[static_cast<size_t>(index)].seq;
    if (value) *value = m_entries[static_cast<size_t>(index)].value;
  }
  return iterator ? MakeIterator(seq, iterator) : S_OK;
}

STDMETHODIMP CVMap::Find(LONG key, DM::IP<DM::ICVIter>* iterator, DM::IP<DM::ICVVar>* value) {
  DM::IP<DM::ICVVar> k = ValueOps::Long(key);
  return k ? Find(k, iterator, value) : E_OUTOFMEMORY;
}

STDMETHODIMP CVMap::Find(const char* key, DM::IP<DM::ICVIter>* iterator, DM::IP<DM::ICVVar>* value) {
  if (!key) return E_POINTER;
  DM::IP<DM::ICVVar> k = ValueOps::TextA(key);
  return k ? Find(k, iterator, value) : E_OUTOFMEMORY;
}

STDMETHODIMP CVMap::Find(const OLECHAR* key, DM::IP<DM::ICVIter>* iterator, DM::IP<DM::ICVVar>* value) {
  if (!key) return E_POINTER;
  DM::IP<DM::ICVVar> k = ValueOps::Text(key);
  return k ? Find(k, iterator, value) : E_OUTOFMEMORY;
}

HRESULT CVMap::Put(DM::IP<DM::ICVVar> key, DM::IP<DM::ICVVar> value, bool replace) {
  if (!key || !value) return E_POINTER;
  DM::IP<DM::ICVVar> ownKey;
  HRESULT hr = ValueOps::Copy(key.get(), ownKey);  // a later change of the caller's key changes nothing
  if (FAILED(hr)) return hr;
  DM::IP<DM::ICVVar> old;  // released after the lock is left
  std::lock_guard guard(m_lock);
  long index = IndexOf(ownKey.get());
  if (index >= 0) {
    if (!replace) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    // The entry keeps its key, place and sequence number, so an iterator standing on it reads the
    // new value from now on.
    old = m_entries[static_cast<size_t>(index)].value;
    m_entries[static_cast<size_t>(index)].value = value;
    return S_OK;
  }
  m_entries.push_back({ownKey, value, m_nextSeq++});
  return S_OK;
}

STDMETHODIMP CVMap::InsertAt(DM::IP<DM::ICVVar> key, DM::IP<DM::ICVVar> value, LONG replace, LONG) {
  return Put(key, value, replace != 0);
}

STDMETHODIMP CVMap::InsertAt(LONG key, DM::IP<DM::ICVVar> value, LONG replace, LONG) {
  DM::IP<DM::ICVVar> k = ValueOps::Long(key);
  return k ? Put(k, value, replace != 0) : E_OUTOFMEMORY;
}

STDMETHODIMP CVMap::InsertAt(const char* key, DM::IP<DM::ICVVar> value, LONG replace, LONG) {
  if (!key) return E_POINTER;
  DM::IP<DM::ICVVar> k = ValueOps::TextA(key);
  return k ? Put(k, value, replace != 0) : E_OUTOFMEMORY;
}

STDMETHODIMP CVMap::InsertAt(const OLECHAR* key, DM::IP<DM::ICVVar> value, LONG replace, LONG) {
  if (!key) return E_POINTER;
  DM::IP<DM::ICVVar> k = ValueOps::Text(key);
  return k ? Put(k, value, replace != 0) : E_OUTOFMEMORY;
}

STDMETHODIMP CVMap::RemoveAt(DM::IP<DM::ICVVar> key) {
  if (!key) return E_POINTER;
  Entry removed;  // released after the lock is left
  std::lock_guard guard(m_lock);
  long index = IndexOf(key.get());
  if (index < 0) return DISP_E_BADINDEX;
  removed = m_entries[static_cast<size_t>(index)];
  m_entries.erase(m_entries.begin() + index);
  return S_OK;
}

STDMETHODIMP CVMap::RemoveAt(LONG key) {
  DM::IP<DM::ICVVar> k = ValueOps::Long(key);
  return k ? RemoveAt(k) : E_OUTOFMEMORY;
}

STDMETHODIMP CVMap::RemoveAt(const char* key) {
  if (!key) return E_POINTER;
  DM::IP<DM::ICVVar> k = ValueOps::TextA(key);
  return k ? RemoveAt(k) : E_OUTOFMEMORY;
}

STDMETHODIMP CVMap::RemoveAll() {
  std::vector<Entry> removed;
  std::lock_guard guard(m_lock);
  // The swap lets the entries be released after the lock is left. m_nextSeq goes on counting, so
  // an old iterator cannot match an entry added later.
  removed.swap(m_entries);
  return S_OK;
}

STDMETHODIMP CVMap::Save(DM::IP<DM::ICVVar>* bytes) {
  if (!bytes) return E_POINTER;
  std::vector<BYTE> form;
  StoredForm::Write(Entries(), form);
  DM::IP<DM::ICVVar> value = ValueOps::New();
  if (!value) return E_OUTOFMEMORY;
  HRESULT hr = value->SetAsBytes(form.data(), static_cast<ULONG>(form.size()));
  if (SUCCEEDED(hr)) *bytes = value;
  return hr;
}

STDMETHODIMP CVMap::Load(const BYTE* data, ULONG size) {
  if (!data && size) return E_POINTER;
  // The form is read in full before the map changes, so a failed read leaves the map as it was.
  // The pairs are then merged: a key already present gets the new value and other entries stay. If
  // a Put fails, the pairs before it remain in the map.
  std::vector<Entry> read;
  HRESULT hr = StoredForm::Read(data, size, read);
  if (FAILED(hr)) return hr;
  for (Entry& entry : read) {
    hr = Put(entry.key, entry.value, true);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace duskmere
