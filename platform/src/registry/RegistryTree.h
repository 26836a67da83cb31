// The registry's keys and values in memory, as read from the registry file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tav/registry.h"

namespace tav::registry {

// The stored roots. HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER keep their own trees apart
// from their "Software\Classes", which is the classes root.
enum class Root { ClassesRoot = 0, CurrentUser = 1, LocalMachine = 2 };
inline constexpr int kRootCount = 3;

// The longest key-name component and value name, in characters.
inline constexpr size_t kMaxKeyNameChars = 255;
inline constexpr size_t kMaxValueNameChars = 16383;
// The deepest key below a root, as in the original.
inline constexpr size_t kMaxKeyDepth = 512;

// Names compare with ASCII letters folded to upper case, as the registry compares them.
std::u16string FoldName(std::u16string_view name);
bool NamesEqual(std::u16string_view a, std::u16string_view b);

struct Value {
  std::u16string name;  // empty for the default value
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// One key: its name as created, its values in creation order and its subkeys sorted by
// folded name (the enumeration order).
class Key {
 public:
  explicit Key(std::u16string name = {});

  const std::u16string& Name() const { return name_; }
  const std::u16string& FoldedName() const { return folded_; }

  const std::vector<std::unique_ptr<Key>>& Children() const { return children_; }
  Key* Child(std::u16string_view name) const;
  // The child of that name, made when missing (created tells which).
  Key& AddChild(std::u16string_view name, bool* created = nullptr);
  bool RemoveChild(std::u16string_view name);

  const std::vector<Value>& Values() const { return values_; }
  const Value* FindValue(std::u16string_view name) const;
  void SetValue(std::u16string_view name, DWORD type, std::vector<BYTE> data);
  bool RemoveValue(std::u16string_view name);
  void ClearValues() { values_.clear(); }

  // Drops every value and subkey.
  void Clear();

 private:
  std::vector<std::unique_ptr<Key>>::const_iterator LowerBound(const std::u16string& folded) const;

  std::u16string name_;
  std::u16string folded_;
  std::vector<Value> values_;
  std::vector<std::unique_ptr<Key>> children_;
};

// Components of a key path below a root, each as the caller spelled it.
using KeyPath = std::vector<std::u16string>;

// A key changed since the file was last written: it (made with its path) and its values as
// they are now, or it removed with its subkeys.
struct Change {
  Root root;
  KeyPath path;
  bool removed;
};

struct Tree {
  Key roots[kRootCount];
  // The changes made since the file was last read or written, in order, for the file to
  // take them as a patch (RegistryFormat.h).
  std::vector<Change> changes;

  void Note(Root root, const KeyPath& path, bool removed = false);

  Key& RootKey(Root root) { return roots[static_cast<int>(root)]; }
  const Key& RootKey(Root root) const { return roots[static_cast<int>(root)]; }
  // The key at path below root, or null.
  Key* Find(Root root, const KeyPath& path);
  const Key* Find(Root root, const KeyPath& path) const;
  // Drops every key, value and change.
  void Clear();
};

}  // namespace tav::registry
