// The table of open key handles. An HKEY names {root, key path} and the access it was
// opened with; the predefined keys are fixed entries with every access.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "registry/RegistryTree.h"

namespace tav::registry {

struct KeyState {
  Root root = Root::ClassesRoot;
  KeyPath path;
  REGSAM access = 0;
  bool predefined = false;
  // Set when this process deletes the key (or a key above it) under the handle.
  std::atomic<bool> deleted{false};
};

class KeyHandles {
 public:
  static KeyHandles& Instance();

  HKEY Add(Root root, KeyPath path, REGSAM access);
  // The state of an open or predefined handle, or null for any other value.
  std::shared_ptr<const KeyState> Get(HKEY key) const;
  bool Remove(HKEY key);
  // Marks the handles open on the key at path (when includeKey) and on the keys below it.
  void MarkDeleted(Root root, const KeyPath& path, bool includeKey);

 private:
  KeyHandles();

  mutable std::mutex mutex_;
  std::unordered_map<uintptr_t, std::shared_ptr<KeyState>> entries_;
  std::shared_ptr<KeyState> predefined_[kRootCount];
  uintptr_t next_ = 0x1000;
};

}  // namespace tav::registry
