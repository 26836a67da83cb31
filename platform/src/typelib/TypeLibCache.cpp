/*
 * Maps keys to live libraries without owning a reference: one mutex covers lookups, insertions and
 * the final decrement, so an entry that is found always has a holder.
 */
#include "TypeLibCache.h"

#include <map>
#include <mutex>

#include "TypeLib.h"

namespace tav::typelib {

namespace {

// Never destroyed: modules release their type information from their own static
// destructors at exit, which may run after this file's would have.
std::mutex& CacheMutex() {
  static std::mutex& m = *new std::mutex;
  return m;
}

std::map<std::string, TypeLib*>& Entries() {
  static auto& entries = *new std::map<std::string, TypeLib*>;
  return entries;
}

}  // namespace

TypeLib* TypeLibCache::Find(const std::string& key) {
  std::lock_guard<std::mutex> lock(CacheMutex());
  auto it = Entries().find(key);
  if (it == Entries().end()) return nullptr;
  it->second->RefCount().fetch_add(1, std::memory_order_relaxed);
  return it->second;
}

TypeLib* TypeLibCache::Add(const std::string& key, TypeLib* lib) {
  TypeLib* existing;
  {
    std::lock_guard<std::mutex> lock(CacheMutex());
    auto [it, added] = Entries().emplace(key, lib);
    if (added) {
      // Set under the lock, before another thread can find the library and release it.
      lib->SetCacheKey(key);
      return lib;
    }
    existing = it->second;
    existing->RefCount().fetch_add(1, std::memory_order_relaxed);
  }
  // Runs after the lock is dropped, since a release may need the same non-recursive mutex.
  lib->Release();
  return existing;
}

unsigned long TypeLibCache::ReleaseLast(TypeLib* lib) {
  std::unique_lock<std::mutex> lock(CacheMutex());
  const ULONG count = lib->RefCount().fetch_sub(1, std::memory_order_acq_rel) - 1;
  // Find may have added a reference before the lock was taken.
  if (count != 0) return count;
  // Erased before unlocking, so no lookup meets a dying library.
  Entries().erase(lib->CacheKey());
  lock.unlock();
  delete lib;
  return 0;
}

}  // namespace tav::typelib
