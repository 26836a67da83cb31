// The live objects behind one kind of handle. A handle is a number the table gives out once
// (never the object's address, never reused), turned back into the object only through the
// table, so a stale or foreign handle is refused instead of being followed. Lookups hand out
// a shared reference: an object freed by one thread stays alive until the calls that found
// it have returned.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace quenbase {

template <class Object, class Handle>
class HandleTable {
 public:
  Handle Add(std::shared_ptr<Object> object) {
    std::lock_guard guard(m_lock);
    Handle handle = reinterpret_cast<Handle>(++m_issued);
    m_objects.emplace(handle, std::move(object));
    return handle;
  }

  // Null for a handle that is not live.
  std::shared_ptr<Object> Find(Handle handle) const {
    std::lock_guard guard(m_lock);
    auto found = m_objects.find(handle);
    return found == m_objects.end() ? nullptr : found->second;
  }

  // False for a handle that is not live.
  bool Remove(Handle handle) {
    std::shared_ptr<Object> removed;  // destroyed outside the lock
    std::lock_guard guard(m_lock);
    auto found = m_objects.find(handle);
    if (found == m_objects.end()) return false;
    removed = std::move(found->second);
    m_objects.erase(found);
    return true;
  }

 private:
  mutable std::mutex m_lock;
  uintptr_t m_issued = 0;
  std::unordered_map<Handle, std::shared_ptr<Object>> m_objects;
};

}  // namespace quenbase
