/*
 * Hands out HKEY values and maps them back to shared KeyState records. The predefined keys sit in
 * an array that is filled once and read without the lock, while opened keys live in a map guarded
 * by mutex_. Get shares ownership, so a caller's state survives a Remove on another thread, and
 * MarkDeleted reaches such callers through the atomic flag.
 */
#include "registry/KeyHandles.h"

namespace tav::registry {

namespace {

constexpr uintptr_t kPredefinedBase = 0x80000000u;

}  // namespace

KeyHandles& KeyHandles::Instance() {
  static KeyHandles& handles = *new KeyHandles;  // never destroyed, like the store
  return handles;
}

KeyHandles::KeyHandles() {
  for (int i = 0; i < kRootCount; ++i) {
    predefined_[i] = std::make_shared<KeyState>();
    predefined_[i]->root = static_cast<Root>(i);
    predefined_[i]->access = KEY_ALL_ACCESS;
    predefined_[i]->predefined = true;
  }
}

HKEY KeyHandles::Add(Root root, KeyPath path, REGSAM access) {
  auto state = std::make_shared<KeyState>();
  state->root = root;
  state->path = std::move(path);
  state->access = access;
  std::lock_guard guard(mutex_);
  const uintptr_t value = next_;
  // Values only count up, 0x1000, 0x1004 and so on; Remove does not give them back for reuse.
  next_ += 4;
  entries_.emplace(value, std::move(state));
  return reinterpret_cast<HKEY>(value);
}

std::shared_ptr<const KeyState> KeyHandles::Get(HKEY key) const {
  const auto value = reinterpret_cast<uintptr_t>(key);
  if (value >= kPredefinedBase && value < kPredefinedBase + kRootCount) return predefined_[value - kPredefinedBase];
  std::lock_guard guard(mutex_);
  auto it = entries_.find(value);
  return it == entries_.end() ? nullptr : it->second;
}

bool KeyHandles::Remove(HKEY key) {
  std::lock_guard guard(mutex_);
  return entries_.erase(reinterpret_cast<uintptr_t>(key)) != 0;
}

void KeyHandles::MarkDeleted(Root root, const KeyPath& path, bool includeKey) {
  std::lock_guard guard(mutex_);
  for (auto& [value, state] : entries_) {
    if (state->root != root || state->path.size() < path.size()) continue;
    // With path {A, B} and includeKey false, a handle on {A, B} is skipped while one on {A, B, C}
    // is marked.
    if (state->path.size() == path.size() && !includeKey) continue;
    bool below = true;
    for (size_t i = 0; i < path.size() && below; ++i) below = NamesEqual(state->path[i], path[i]);
    if (below) state->deleted = true;
  }
}

}  // namespace tav::registry
