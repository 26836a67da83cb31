// Walks the items of one category as they were when the walk was made.
#pragma once

#include <vector>

#include "ClientDataStore.h"
#include "ComObject.h"
#include "DMClientData.h"

namespace duskmere {

class ClientDataIterator final : public TComObject<DM::IDMClientDataIterator> {
 public:
  using Interface = DM::IDMClientDataIterator;
  ClientDataIterator(ClientDataStorePtr store, std::vector<ClientItemPtr> items)
      : m_store(std::move(store)), m_items(std::move(items)) {}

  STDMETHODIMP First() override;
  STDMETHODIMP Next() override;
  STDMETHODIMP IsDone(LONG* done) override;
  STDMETHODIMP CurrentItem(DM::IP<DM::IDMClientData>* item) override;

 private:
  ClientDataStorePtr m_store;
  std::vector<ClientItemPtr> m_items;
  size_t m_at = 0;
};

}  // namespace duskmere
