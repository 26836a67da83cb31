/*
 * Turns a handle and a subkey path into a Target, then finds that key in the tree. ResolveKey
 * works from the handle table alone and can run before a store session; FindKey needs the
 * session's tree and decides whether the handle's key and the named key still exist. The access
 * helpers map requested rights and test what a handle was granted.
 */
#include "registry/KeyResolver.h"

#include "registry/RegistryText.h"
#include "tav/win32.h"

namespace tav::registry {

namespace {

constexpr REGSAM kMaximumAllowed = 0x02000000u;

// Below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, "Software\Classes" is the classes root.
void MapClasses(Target& target) {
  // Runs on the joined path, so a handle on "Software" with the subkey "Classes\X" is mapped as
  // well, to {X} below the classes root.
  if (target.root == Root::ClassesRoot || target.path.size() < 2) return;
  if (!NamesEqual(target.path[0], u"Software") || !NamesEqual(target.path[1], u"Classes")) return;
  target.root = Root::ClassesRoot;
  target.path.erase(target.path.begin(), target.path.begin() + 2);
}

}  // namespace

LONG ResolveKey(HKEY key, LPCWSTR subKey, Target& target) {
  target.base = KeyHandles::Instance().Get(key);
  if (!target.base) return ERROR_INVALID_HANDLE;
  target.root = target.base->root;
  target.path = target.base->path;
  // No mapping is needed here, since the handle's path was already mapped when it was opened.
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  if (*subKey == u'\\') return ERROR_BAD_PATHNAME;
  std::u16string_view rest(subKey);
  while (!rest.empty()) {
    const size_t end = rest.find(u'\\');
    const std::u16string_view name = rest.substr(0, end);
    if (name.size() > kMaxKeyNameChars || HasLoneSurrogate(name)) return ERROR_INVALID_PARAMETER;
    // Empty components are dropped, so doubled and trailing backslashes do no harm: "A\\B\" gives
    // A and B.
    if (!name.empty()) target.path.emplace_back(name);
    if (target.path.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end + 1);
  }
  MapClasses(target);
  return ERROR_SUCCESS;
}

LONG ResolveKeyFor(HKEY key, LPCWSTR subKey, REGSAM access, Target& target) {
  const LONG error = ResolveKey(key, subKey, target);
  if (error != ERROR_SUCCESS) return error;
  if ((!subKey || !*subKey) && !HasAccess(*target.base, access)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

Key* FindKey(Tree& tree, const Target& target, LONG& error) {
  const KeyState& base = *target.base;
  // The flag also catches a key that was deleted and created again under the same path, which a
  // lookup alone would find.
  if (base.deleted || (!base.predefined && !tree.Find(base.root, base.path))) {
    error = ERROR_KEY_DELETED;
    return nullptr;
  }
  Key* key = tree.Find(target.root, target.path);
  error = key ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  return key;
}

const Key* FindKey(const Tree& tree, const Target& target, LONG& error) {
  return FindKey(const_cast<Tree&>(tree), target, error);
}

REGSAM KeyAccess(REGSAM desired) {
  // Bits outside the mask are dropped before the generic rights are added.
  REGSAM access = desired & (KEY_ALL_ACCESS | KEY_WOW64_64KEY | KEY_WOW64_32KEY);
  if (desired & (GENERIC_READ | GENERIC_EXECUTE)) access |= KEY_READ;
  if (desired & GENERIC_WRITE) access |= KEY_WRITE;
  if (desired & (GENERIC_ALL | kMaximumAllowed)) access |= KEY_ALL_ACCESS;
  return access;
}

// Every needed bit must be present, not just one of them.
bool HasAccess(const KeyState& key, REGSAM needed) { return (key.access & needed) == needed; }

LONG CheckValueName(std::u16string_view name) {
  return (name.size() > kMaxValueNameChars || HasLoneSurrogate(name)) ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

}  // namespace tav::registry
