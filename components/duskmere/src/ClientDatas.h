// The client-data face of an owner's store.
#pragma once

#include "ClientDataStore.h"
#include "ComObject.h"
#include "DMClientData.h"

namespace duskmere {

// Finds, adds, removes and lists items by category key and name. Its sole state is the shared
// store pointer, so several of these objects over one store work on the same items.
class ClientDatas final : public TComObject<DM::IDMClientDatas> {
 public:
  using Interface = DM::IDMClientDatas;
  explicit ClientDatas(ClientDataStorePtr store) : m_store(std::move(store)) {}

  STDMETHODIMP Count(const OLECHAR* key, LONG* count) override;
  STDMETHODIMP CreateIterator(const OLECHAR* key, DM::IP<DM::IDMClientDataIterator>* iterator, LONG flags) override;
  STDMETHODIMP Add(const OLECHAR* key, const OLECHAR* name, DM::IP<DM::IDMClientData>* item) override;
  STDMETHODIMP Get(const OLECHAR* key, const OLECHAR* name, DM::IP<DM::IDMClientData>* item) override;
  STDMETHODIMP Remove(const OLECHAR* key, const OLECHAR* name, IUnknown** removed) override;

 private:
  // Wraps the item in a new stream at position 0. The item must not be null, which callers check
  // first where a lookup can fail.
  HRESULT Hand(ClientItemPtr item, DM::IP<DM::IDMClientData>* out);
  ClientDataStorePtr m_store;
};

}  // namespace duskmere
