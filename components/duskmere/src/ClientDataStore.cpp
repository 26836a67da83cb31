/*
 * Keeps the items as shared pointers in one list, searched from the front. Find, Add, Remove and
 * Items expect the caller to hold the lock, while Snapshot, Replace and the path-base calls take
 * it themselves and would deadlock if it were already held.
 */
#include "ClientDataStore.h"

namespace duskmere {

ClientItemPtr ClientDataStore::Find(std::u16string_view key, std::u16string_view name) const {
  for (const ClientItemPtr& item : m_items)
    if (item->key == key && item->name == name) return item;
  return nullptr;
}

ClientItemPtr ClientDataStore::Add(std::u16string_view key, std::u16string_view name) {
  // Adding an existing pair returns that item with its bytes untouched, so Add creates no
  // duplicates.
  if (ClientItemPtr found = Find(key, name)) return found;
  auto item = std::make_shared<ClientItem>();
  item->key = key;
  item->name = name;
  m_items.push_back(item);
  return item;
}

ClientItemPtr ClientDataStore::Remove(std::u16string_view key, std::u16string_view name) {
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    if ((*it)->key == key && (*it)->name == name) {
      ClientItemPtr removed = *it;
      m_items.erase(it);
      return removed;
    }
  }
  return nullptr;
}

std::vector<ClientItemPtr> ClientDataStore::Items(std::u16string_view key) const {
  std::vector<ClientItemPtr> items;
  for (const ClientItemPtr& item : m_items)
    if (item->key == key) items.push_back(item);
  return items;
}

std::vector<ClientItem> ClientDataStore::Snapshot() {
  std::lock_guard guard(m_lock);
  std::vector<ClientItem> copy;
  copy.reserve(m_items.size());
  // Copies the item itself, not the pointer, so later writes do not reach the snapshot.
  for (const ClientItemPtr& item : m_items) copy.push_back(*item);
  return copy;
}

void ClientDataStore::Replace(std::vector<ClientItem> items) {
  std::vector<ClientItemPtr> made;
  made.reserve(items.size());
  for (ClientItem& item : items) made.push_back(std::make_shared<ClientItem>(std::move(item)));
  // The new list is built before locking, and the old one is released after the unlock. Streams
  // already handed out keep their old items, now detached from the store.
  std::lock_guard guard(m_lock);
  m_items.swap(made);
}

void ClientDataStore::SetPathBase(std::u16string base) {
  std::lock_guard guard(m_lock);
  m_base = std::move(base);
}

std::u16string ClientDataStore::PathBase() {
  std::lock_guard guard(m_lock);
  return m_base;
}

}  // namespace duskmere
