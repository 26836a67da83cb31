// The client data of one owner (a hub document or a hub page): items addressed by category
// key and name, each a byte stream, kept in the order they were made. Shared by the owner
// and the client-data objects handed out; guarded by its own lock, which is taken last.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform.h"

namespace duskmere {

struct ClientItem {
  std::u16string key;
  std::u16string name;
  std::vector<BYTE> bytes;
};
using ClientItemPtr = std::shared_ptr<ClientItem>;

class ClientDataStore {
 public:
  // missing: what Get answers for an item that does not exist.
  explicit ClientDataStore(HRESULT missing) : m_missing(missing) {}

  HRESULT Missing() const { return m_missing; }
  std::mutex& Lock() { return m_lock; }

  // Under Lock():
  ClientItemPtr Find(std::u16string_view key, std::u16string_view name) const;
  ClientItemPtr Add(std::u16string_view key, std::u16string_view name);
  ClientItemPtr Remove(std::u16string_view key, std::u16string_view name);
  std::vector<ClientItemPtr> Items(std::u16string_view key) const;

  // Copies of every item, in order; replacing them all (the document file).
  std::vector<ClientItem> Snapshot();
  void Replace(std::vector<ClientItem> items);

  // The front of the items' full paths ("<working file>" or "<working file>|<page id>").
  void SetPathBase(std::u16string base);
  std::u16string PathBase();

 private:
  const HRESULT m_missing;
  mutable std::mutex m_lock;
  std::vector<ClientItemPtr> m_items;
  std::u16string m_base;
};
using ClientDataStorePtr = std::shared_ptr<ClientDataStore>;

}  // namespace duskmere
