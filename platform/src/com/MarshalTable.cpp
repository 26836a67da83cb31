/*
 * Maps ids to held objects under one mutex. Ids count up from 1 and are not reused, so the id in
 * spent data finds nothing instead of a later object.
 */
#include "com/MarshalTable.h"

namespace tav::com {

void MarshalEntry::Release() const {
  if (sta)
    sta->ReleaseStub(stub);
  else if (object)
    object->Release();
}

MarshalTable& MarshalTable::Instance() {
  static auto* table = new MarshalTable;  // entries are released by CoUninitialize, not at exit
  return *table;
}

ULONGLONG MarshalTable::Add(MarshalEntry entry) {
  std::lock_guard lock(mutex_);
  ULONGLONG id = ++next_;
  entries_.emplace(id, std::move(entry));
  return id;
}

std::optional<MarshalEntry> MarshalTable::Use(ULONGLONG id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  MarshalEntry entry = it->second;
  if (entry.flags == MSHLFLAGS_NORMAL) {
    // The erased entry's reference now belongs to the copy, so no count changes.
    entries_.erase(it);
  } else if (entry.sta) {
    if (!entry.sta->RetainStub(entry.stub)) return std::nullopt;
  } else {
    entry.object->AddRef();
  }
  return entry;
}

std::optional<MarshalEntry> MarshalTable::Remove(ULONGLONG id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  MarshalEntry entry = std::move(it->second);
  entries_.erase(it);
  return entry;
}

void MarshalTable::ReleaseAll() {
  std::unordered_map<ULONGLONG, MarshalEntry> entries;
  {
    std::lock_guard lock(mutex_);
    entries.swap(entries_);
  }
  // Released outside the lock, because an object's last release can run code that comes back to
  // this table.
  for (auto& [id, entry] : entries) entry.Release();
}

}  // namespace tav::com
