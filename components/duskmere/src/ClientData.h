// One client-data item as a byte stream with its own read/write position.
#pragma once

#include "ClientDataStore.h"
#include "ComObject.h"
#include "DMClientData.h"

namespace duskmere {

// Shares ownership of both the item and its store. The item therefore stays usable after being
// removed from the store, and the store's lock outlives every stream that needs it. Streams on one
// item see each other's writes but move separately.
class ClientData final : public TComObject<DM::IDMClientData> {
 public:
  using Interface = DM::IDMClientData;
  // Neither pointer may be null: the methods use both unchecked.
  ClientData(ClientDataStorePtr store, ClientItemPtr item) : m_store(std::move(store)), m_item(std::move(item)) {}

  STDMETHODIMP GetName(DM::IP<DM::ICVVar>* value, DM::IP<DM::ICVVar>* name) override;
  STDMETHODIMP GetFullPath(DM::IP<DM::ICVVar>* path) override;
  STDMETHODIMP GetSize(ULONGLONG* size) override;
  STDMETHODIMP SetSize(ULONGLONG size) override;
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override;
  STDMETHODIMP Write(const void* data, ULONG size, ULONG* written) override;
  STDMETHODIMP Write(DM::IP<DM::ICVC_Map> map) override;
  STDMETHODIMP Read(DM::IDMClientDataMap* map) override;

 private:
  ClientDataStorePtr m_store;
  ClientItemPtr m_item;
  size_t m_position = 0;  // under the store's lock
};

}  // namespace duskmere
