/*
 * Keeps the registry as three root keys, each owning its values and subkeys, and looks keys up by
 * walking a path one component at a time. Subkeys stay sorted by folded name, so lookup, insertion
 * and removal share one binary search; values are searched linearly. Edits to keys do not record
 * themselves: a change reaches the change list only through a separate call to Note.
 */
#include "registry/RegistryTree.h"

#include <algorithm>

namespace tav::registry {

namespace {

// Only a to z are folded, so "Ab" equals "aB" but "é" and "É" remain different names.
char16_t FoldChar(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - (u'a' - u'A')) : c; }

}  // namespace

std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = FoldChar(c);
  return folded;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldChar(x) == FoldChar(y); });
}

// Folding reads name_, not the moved-from parameter; this relies on name_ being declared before
// folded_.
Key::Key(std::u16string name) : name_(std::move(name)), folded_(FoldName(name_)) {}

// Gives the first child not less than the folded name, which is either the match or the place to
// insert it, so callers must still compare for equality.
std::vector<std::unique_ptr<Key>>::const_iterator Key::LowerBound(const std::u16string& folded) const {
  return std::lower_bound(children_.begin(), children_.end(), folded,
                          [](const std::unique_ptr<Key>& k, const std::u16string& f) { return k->folded_ < f; });
}

Key* Key::Child(std::u16string_view name) const {
  const std::u16string folded = FoldName(name);
  auto it = LowerBound(folded);
  return (it != children_.end() && (*it)->folded_ == folded) ? it->get() : nullptr;
}

Key& Key::AddChild(std::u16string_view name, bool* created) {
  const std::u16string folded = FoldName(name);
  auto it = LowerBound(folded);
  const bool found = it != children_.end() && (*it)->folded_ == folded;
  if (created) *created = !found;
  // An existing child keeps the spelling it was created with: adding "FOO" after "Foo" returns
  // "Foo".
  if (found) return **it;
  return **children_.insert(it, std::make_unique<Key>(std::u16string(name)));
}

bool Key::RemoveChild(std::u16string_view name) {
  const std::u16string folded = FoldName(name);
  auto it = LowerBound(folded);
  if (it == children_.end() || (*it)->folded_ != folded) return false;
  // Erasing the owning pointer destroys the whole subtree, so pointers to keys inside it dangle
  // afterwards.
  children_.erase(it);
  return true;
}

const Value* Key::FindValue(std::u16string_view name) const {
  for (const Value& v : values_)
    if (NamesEqual(v.name, name)) return &v;
  return nullptr;
}

void Key::SetValue(std::u16string_view name, DWORD type, std::vector<BYTE> data) {
  for (Value& v : values_) {
    if (NamesEqual(v.name, name)) {
      // Replacing keeps the value's position and its original spelling; only type and data change.
      v.type = type;
      v.data = std::move(data);
      return;
    }
  }
  values_.push_back(Value{std::u16string(name), type, std::move(data)});
}

bool Key::RemoveValue(std::u16string_view name) {
  auto it = std::find_if(values_.begin(), values_.end(), [&](const Value& v) { return NamesEqual(v.name, name); });
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

void Key::Clear() {
  values_.clear();
  children_.clear();
}

Key* Tree::Find(Root root, const KeyPath& path) {
  // An empty path yields the root itself.
  Key* key = &RootKey(root);
  for (const std::u16string& name : path) {
    key = key->Child(name);
    if (!key) return nullptr;
  }
  return key;
}

// The cast is harmless because the lookup modifies nothing, and the result is const again.
const Key* Tree::Find(Root root, const KeyPath& path) const { return const_cast<Tree*>(this)->Find(root, path); }

// A change noted right after one of the same key adds nothing (a patch writes each key's
// values as they are when it is written).
void Tree::Note(Root root, const KeyPath& path, bool removed) {
  if (!changes.empty()) {
    // Only the last entry is compared, so A, A, B, A is stored as A, B, A, and a removal between
    // two changes of a key keeps its place in the order.
    const Change& last = changes.back();
    if (last.root == root && last.removed == removed && last.path.size() == path.size() &&
        std::equal(path.begin(), path.end(), last.path.begin(), NamesEqual))
      return;
  }
  changes.push_back(Change{root, path, removed});
}

void Tree::Clear() {
  for (Key& root : roots) root.Clear();
  changes.clear();
}

}  // namespace tav::registry
