/*
 * Turns key and name calls into store lookups and wraps the items found in ClientData streams. The
 * store's lock is held just for the lookup and is free again before a COM object is made; the
 * shared item pointer keeps the item alive in between.
 */
#include "ClientDatas.h"

#include "ClientData.h"
#include "ClientDataIterator.h"

namespace duskmere {

HRESULT ClientDatas::Hand(ClientItemPtr item, DM::IP<DM::IDMClientData>* out) {
  DM::IP<DM::IDMClientData> made = MakeObject<ClientData>(m_store, std::move(item));
  if (!made) return E_OUTOFMEMORY;
  *out = made;
  return S_OK;
}

STDMETHODIMP ClientDatas::Count(const OLECHAR* key, LONG* count) {
  if (!count) return E_POINTER;
  if (!key) return E_INVALIDARG;
  std::lock_guard guard(m_store->Lock());
  *count = static_cast<LONG>(m_store->Items(key).size());
  return S_OK;
}

STDMETHODIMP ClientDatas::CreateIterator(const OLECHAR* key, DM::IP<DM::IDMClientDataIterator>* iterator, LONG) {
  if (!iterator) return E_POINTER;
  if (!key) return E_INVALIDARG;
  std::vector<ClientItemPtr> items;
  {
    std::lock_guard guard(m_store->Lock());
    // The matching pointers are copied here, which fixes the iterator's list: an item added
    // afterwards is not visited.
    items = m_store->Items(key);
  }
  DM::IP<DM::IDMClientDataIterator> made = MakeObject<ClientDataIterator>(m_store, std::move(items));
  if (!made) return E_OUTOFMEMORY;
  *iterator = made;
  return S_OK;
}

STDMETHODIMP ClientDatas::Add(const OLECHAR* key, const OLECHAR* name, DM::IP<DM::IDMClientData>* item) {
  if (!item) return E_POINTER;
  // An empty key is refused, but an empty name is accepted.
  if (!key || !name || !*key) return E_INVALIDARG;
  ClientItemPtr found;
  {
    std::lock_guard guard(m_store->Lock());
    found = m_store->Add(key, name);
  }
  return Hand(std::move(found), item);
}

STDMETHODIMP ClientDatas::Get(const OLECHAR* key, const OLECHAR* name, DM::IP<DM::IDMClientData>* item) {
  if (!item) return E_POINTER;
  if (!key || !name) return E_INVALIDARG;
  // Cleared before the lookup so that a missing item leaves no earlier pointer in the output.
  item->clear();
  ClientItemPtr found;
  {
    std::lock_guard guard(m_store->Lock());
    found = m_store->Find(key, name);
  }
  return found ? Hand(std::move(found), item) : m_store->Missing();
}

STDMETHODIMP ClientDatas::Remove(const OLECHAR* key, const OLECHAR* name, IUnknown** removed) {
  if (removed) *removed = nullptr;
  if (!key || !name) return E_INVALIDARG;
  ClientItemPtr gone;
  {
    std::lock_guard guard(m_store->Lock());
    gone = m_store->Remove(key, name);
  }
  if (!gone) return DISP_E_BADINDEX;
  if (removed) {
    DM::IP<DM::IDMClientData> item;
    // The item is already out of the store, so failing to wrap it does not fail the call: the
    // result is S_OK with *removed null.
    if (SUCCEEDED(Hand(std::move(gone), &item))) {
      *removed = item.get();
      (*removed)->AddRef();
    }
  }
  return S_OK;
}

}  // namespace duskmere
