/*
 * Reads, writes and resizes one stored item through a position private to each stream object. The
 * item's bytes are shared with other streams on it, so they are touched only under the store's
 * lock. Transfers to and from a map copy the bytes, so the map's own code runs without that lock.
 */
#include "ClientData.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ValueOps.h"

namespace duskmere {

STDMETHODIMP ClientData::GetName(DM::IP<DM::ICVVar>* value, DM::IP<DM::ICVVar>* name) {
  if (!value && !name) return E_POINTER;
  std::u16string key, itemName;
  {
    std::lock_guard guard(m_store->Lock());
    key = m_item->key;
    itemName = m_item->name;
  }
  if (value) *value = ValueOps::Text(key);
  if (name) *name = ValueOps::Text(itemName);
  // When only one of the two texts could be made, the call fails but the other output is still
  // set.
  return (value && !*value) || (name && !*name) ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP ClientData::GetFullPath(DM::IP<DM::ICVVar>* path) {
  if (!path) return E_POINTER;
  // PathBase takes the store's lock itself, and std::mutex is not recursive, so this must come
  // before the guard below. With base "b", key "k" and name "n" the result is "b|k_n".
  std::u16string text = m_store->PathBase();
  {
    std::lock_guard guard(m_store->Lock());
    text += u'|';
    text += m_item->key;
    text += u'_';
    text += m_item->name;
  }
  *path = ValueOps::Text(text);
  return *path ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ClientData::GetSize(ULONGLONG* size) {
  if (!size) return E_POINTER;
  std::lock_guard guard(m_store->Lock());
  *size = m_item->bytes.size();
  return S_OK;
}

STDMETHODIMP ClientData::SetSize(ULONGLONG size) {
  if (size > 0xFFFFFFFFull) return E_INVALIDARG;
  std::lock_guard guard(m_store->Lock());
  try {
    m_item->bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;  // the item as it was
  }
  // Only this stream goes back to the start; others on the same item keep positions that may now
  // lie past the end.
  m_position = 0;
  return S_OK;
}

STDMETHODIMP ClientData::Read(void* buffer, ULONG size, ULONG* read) {
  if (!buffer && size) return E_POINTER;
  std::lock_guard guard(m_store->Lock());
  const std::vector<BYTE>& bytes = m_item->bytes;
  // With 10 bytes, position 8 and size 5, n is 2; the next read gives 0 and still S_OK. The
  // comparison comes first because a position past the end would make the unsigned subtraction
  // wrap.
  size_t n = m_position < bytes.size() ? std::min<size_t>(size, bytes.size() - m_position) : 0;
  if (n) std::memcpy(buffer, bytes.data() + m_position, n);
  m_position += n;
  if (read) *read = static_cast<ULONG>(n);
  return S_OK;
}

STDMETHODIMP ClientData::Write(const void* data, ULONG size, ULONG* written) {
  if (!data && size) return E_POINTER;
  std::lock_guard guard(m_store->Lock());
  std::vector<BYTE>& bytes = m_item->bytes;
  // A write lands whole or not at all: the item grows before any byte is copied.
  try {
    // Existing bytes are overwritten, not pushed along: 5 bytes written at position 8 of 10 leave
    // 13. If another stream has shortened the item, the gap before the position is filled with
    // zeros.
    if (bytes.size() < m_position + size) bytes.resize(m_position + size);
  } catch (const std::bad_alloc&) {
    if (written) *written = 0;
    return E_OUTOFMEMORY;
  }
  if (size) std::memcpy(bytes.data() + m_position, data, size);
  m_position += size;
  if (written) *written = size;
  return S_OK;
}

STDMETHODIMP ClientData::Write(DM::IP<DM::ICVC_Map> map) {
  DM::IP<DM::IDMClientDataMap> form;
  form = static_cast<IUnknown*>(map.get());
  if (!form) return map ? E_NOINTERFACE : E_POINTER;
  DM::IP<DM::ICVVar> bytes;
  HRESULT hr = form->Save(&bytes);
  const BYTE* data = nullptr;
  ULONG size = 0;
  if (SUCCEEDED(hr)) hr = bytes->GetAsBytes(&data, &size);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> replacement;
  try {
    // Copied while the local value is still held, since data points to memory this method does not
    // own.
    replacement.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;  // the item as it was
  }
  std::lock_guard guard(m_store->Lock());
  // The swap cannot fail, and the old bytes end up in replacement, which is freed after the guard
  // unlocks.
  m_item->bytes.swap(replacement);
  m_position = 0;
  return S_OK;
}

STDMETHODIMP ClientData::Read(DM::IDMClientDataMap* map) {
  if (!map) return E_POINTER;
  std::vector<BYTE> bytes;
  {
    std::lock_guard guard(m_store->Lock());
    bytes = m_item->bytes;
  }
  return map->Load(bytes.data(), static_cast<ULONG>(bytes.size()));
}

}  // namespace duskmere
