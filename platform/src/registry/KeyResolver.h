// Naming keys for the Reg* functions: a handle plus a subkey path becomes {root, path}.
#pragma once

#include <new>

#include "registry/KeyHandles.h"
#include "registry/RegistryStore.h"

namespace tav::registry {

struct Target {
  std::shared_ptr<const KeyState> base;  // the handle the path starts from
  Root root = Root::ClassesRoot;
  KeyPath path;  // the key named: the handle's path, then the subkey's components
};

// Resolves handle + subkey (null or empty: the handle's own key). "Software\Classes" below
// HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER is the classes root. ERROR_INVALID_HANDLE,
// ERROR_BAD_PATHNAME for a path starting with '\', ERROR_INVALID_PARAMETER for a name
// longer than 255 characters or without an exact UTF-8 form, or a path deeper than 512 keys.
LONG ResolveKey(HKEY key, LPCWSTR subKey, Target& target);

// ResolveKey, then, when no subkey is named, ERROR_ACCESS_DENIED unless the handle grants
// access (a named subkey is reached for the call alone and needs no right of the handle).
LONG ResolveKeyFor(HKEY key, LPCWSTR subKey, REGSAM access, Target& target);

// The key named by target inside a store session, or null with ERROR_KEY_DELETED (the
// handle's own key is gone) or ERROR_FILE_NOT_FOUND.
Key* FindKey(Tree& tree, const Target& target, LONG& error);
const Key* FindKey(const Tree& tree, const Target& target, LONG& error);

// A read session on the key named by target: read(const Key&)'s result, or FindKey's error.
template <class F>
LONG ReadKey(const Target& target, F&& read) {
  return Store::Instance().Read([&](const Tree& reg) -> LONG {
    LONG found;
    const Key* key = FindKey(reg, target, found);
    return key ? read(*key) : found;
  });
}

// A write session on the key named by target: change(Key&, bool& changed)'s result, or
// FindKey's error.
template <class F>
LONG WriteKey(const Target& target, F&& change) {
  return Store::Instance().Write([&](Tree& reg, bool& changed) -> LONG {
    LONG found;
    Key* key = FindKey(reg, target, found);
    if (!key) return found;
    const LONG result = change(*key, changed);
    if (changed) reg.Note(target.root, target.path);
    return result;
  });
}

// Access rights with the generic rights mapped onto the key rights.
REGSAM KeyAccess(REGSAM desired);
bool HasAccess(const KeyState& key, REGSAM needed);

// ERROR_INVALID_PARAMETER for a value name that is too long or has no exact UTF-8 form.
LONG CheckValueName(std::u16string_view name);

// Runs an API body, turning an allocation failure into its error code.
template <class F>
LONG Guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

}  // namespace tav::registry
