// The Reg* functions on keys: create, open, close, delete, enumerate, describe.
#include <algorithm>
#include <cstring>

#include "registry/KeyResolver.h"
#include "registry/RegistryStore.h"

using namespace tav::registry;

namespace {

// Copies name and its NUL into buffer of *chars characters; ERROR_MORE_DATA when short.
LONG CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD chars) {
  // The NUL needs room but is not counted in the result: a name of 3 characters needs 4 and
  // reports 3. When the buffer is short, *chars stays as it was.
  if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
  buffer[name.size()] = u'\0';
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// An empty key class, as every key has here.
LONG CopyEmptyClass(LPWSTR cls, LPDWORD chars) {
  // The class is optional, and a buffer without a count, or a count without a buffer, is treated
  // as not asked for.
  if (!cls || !chars) return ERROR_SUCCESS;
  if (*chars == 0) return ERROR_MORE_DATA;
  *cls = u'\0';
  *chars = 0;
  return ERROR_SUCCESS;
}

// Removes the key named by target from its parent. RegDeleteKeyW refuses a key with subkeys.
LONG DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool tree) {
  Target target;
  LONG error = ResolveKey(hKey, lpSubKey, target);
  if (error != ERROR_SUCCESS) return error;
  // The path is empty for a predefined handle with an empty subkey, and also for
  // "Software\Classes", which resolves to the classes root. The code below needs at least one
  // component to form the parent path.
  if (target.path.empty()) return ERROR_ACCESS_DENIED;  // a root is never deleted
  error = Store::Instance().Write([&](Tree& reg, bool& changed) -> LONG {
    LONG found;
    const Key* key = FindKey(reg, target, found);
    if (!key) return found;
    // Checked in the same write session as the removal, so the answer still holds when the child
    // is removed.
    if (!tree && !key->Children().empty()) return ERROR_ACCESS_DENIED;
    KeyPath parentPath(target.path.begin(), target.path.end() - 1);
    // The key was just found, so its parent exists and the result needs no null test. For a path
    // of one component the parent is the root.
    reg.Find(target.root, parentPath)->RemoveChild(target.path.back());
    reg.Note(target.root, target.path, true);
    changed = true;
    return ERROR_SUCCESS;
  });
  // Done only after the write has succeeded, so a failed delete leaves the handles usable. Without
  // the mark, old handles would come back to life if the same path were created again.
  if (error == ERROR_SUCCESS) KeyHandles::Instance().MarkDeleted(target.root, target.path, true);
  return error;
}

}  // namespace

EXTERN_C LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                                     LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  // Guarded turns exceptions into error codes, as none may cross the C interface.
  return Guarded([&]() -> LONG {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    // Null is refused, but an empty string is accepted and opens a new handle on the key of hKey.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    Target target;
    LONG error = ResolveKey(hKey, lpSubKey, target);
    if (error != ERROR_SUCCESS) return error;
    bool created = false;
    error = Store::Instance().Write([&](Tree& reg, bool& changed) -> LONG {
      LONG found;
      // An existing key ends here with ERROR_SUCCESS and created still false. Only
      // ERROR_FILE_NOT_FOUND goes on to create; a deleted base key is an error.
      if (FindKey(reg, target, found) || found != ERROR_FILE_NOT_FOUND) return found;
      // The right is needed only when something is created, so an existing key can be opened
      // through a handle without it.
      if (!HasAccess(*target.base, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      Key* key = &reg.RootKey(target.root);
      // Walks the whole path from the root, so missing keys in between are created as well: with
      // only A present, "A\B\C" adds B and C.
      for (const std::u16string& name : target.path) key = &key->AddChild(name);
      reg.Note(target.root, target.path);
      created = changed = true;
      return ERROR_SUCCESS;
    });
    // The handle is added only once the session has succeeded, so a failure leaves no entry in the
    // table.
    if (error != ERROR_SUCCESS) return error;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = KeyHandles::Instance().Add(target.root, std::move(target.path), KeyAccess(samDesired));
    return ERROR_SUCCESS;
  });
}

EXTERN_C LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // No new entry is made, so for an opened key the result and hKey are one handle, and closing it
  // once closes both.
  if (!lpSubKey || !*lpSubKey) {
    // The handle itself, as the original answers for an empty subkey.
    if (!KeyHandles::Instance().Get(hKey)) return ERROR_INVALID_HANDLE;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, phkResult,
                         nullptr);
}

// A null or empty subkey opens a second, independent handle on the same key. The requested rights
// are not checked here but stored with the handle, for later calls to test.
EXTERN_C LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return Guarded([&]() -> LONG {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Target target;
    LONG error = ResolveKey(hKey, lpSubKey, target);
    if (error != ERROR_SUCCESS) return error;
    error = Store::Instance().Read([&](const Tree& reg) -> LONG {
      LONG found;
      // Only the error is wanted; the key pointer is not carried out of the session.
      FindKey(reg, target, found);
      return found;
    });
    if (error != ERROR_SUCCESS) return error;
    *phkResult = KeyHandles::Instance().Add(target.root, std::move(target.path), KeyAccess(samDesired));
    return ERROR_SUCCESS;
  });
}

EXTERN_C LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // Unlike RegOpenKeyExW, this gives back hKey itself when no subkey is named.
  if (!lpSubKey || !*lpSubKey) {
    if (!KeyHandles::Instance().Get(hKey)) return ERROR_INVALID_HANDLE;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return RegOpenKeyExW(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

EXTERN_C LONG WINAPI RegCloseKey(HKEY hKey) {
  return Guarded([&]() -> LONG {
    const auto state = KeyHandles::Instance().Get(hKey);
    if (!state) return ERROR_INVALID_HANDLE;
    // Closing a predefined key succeeds without effect, so it can be used again afterwards.
    if (!state->predefined) KeyHandles::Instance().Remove(hKey);
    return ERROR_SUCCESS;
  });
}

// Every change is on disk when its function returns.
EXTERN_C LONG WINAPI RegFlushKey(HKEY hKey) {
  return KeyHandles::Instance().Get(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

EXTERN_C LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  return Guarded([&]() -> LONG {
    // An empty string is not refused: it deletes the key that hKey itself is open on, unless that
    // is a root.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, lpSubKey, false);
  });
}

// The view and reserved arguments are ignored, so this behaves just like RegDeleteKeyW.
EXTERN_C LONG WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM, DWORD) {
  return RegDeleteKeyW(hKey, lpSubKey);
}

EXTERN_C LONG WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return Guarded([&]() -> LONG {
    if (lpSubKey && *lpSubKey) return DeleteKey(hKey, lpSubKey, true);
    // No subkey: the key stays, its values and subkeys go.
    Target target;
    LONG error = ResolveKey(hKey, nullptr, target);
    if (error != ERROR_SUCCESS) return error;
    error = WriteKey(target, [&](Key& key, bool& changed) -> LONG {
      // Must be worked out before Clear, after which both lists are empty. A key that was empty
      // already reports no change, and WriteKey then notes nothing.
      changed = !key.Values().empty() || !key.Children().empty();
      key.Clear();
      return ERROR_SUCCESS;
    });
    // The key itself remains, so handles on it stay valid and only those below it are marked.
    if (error == ERROR_SUCCESS) KeyHandles::Instance().MarkDeleted(target.root, target.path, false);
    return error;
  });
}

EXTERN_C LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                   LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
  return Guarded([&]() -> LONG {
    if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
    Target target;
    // Passing no subkey makes ResolveKeyFor test the handle's own rights.
    const LONG error = ResolveKeyFor(hKey, nullptr, KEY_ENUMERATE_SUB_KEYS, target);
    if (error != ERROR_SUCCESS) return error;
    return ReadKey(target, [&](const Key& key) -> LONG {
      // The index counts in the current child list, 0 to 2 for three children. Keys added or
      // removed between calls can change which child an index names.
      if (dwIndex >= key.Children().size()) return ERROR_NO_MORE_ITEMS;
      LONG result = CopyName(key.Children()[dwIndex]->Name(), lpName, lpcchName);
      if (result == ERROR_SUCCESS) result = CopyEmptyClass(lpClass, lpcchClass);
      // The time belongs to the whole store, so every key reports the same one.
      if (result == ERROR_SUCCESS && lpftLastWriteTime) *lpftLastWriteTime = Store::Instance().LastWriteTime();
      return result;
    });
  });
}

EXTERN_C LONG WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  // The count is passed by value, so the length written back to it stays in this call and the
  // caller has to rely on the NUL.
  return RegEnumKeyExW(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

EXTERN_C LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                      LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
  return Guarded([&]() -> LONG {
    if (lpReserved) return ERROR_INVALID_PARAMETER;
    Target target;
    const LONG error = ResolveKeyFor(hKey, nullptr, KEY_QUERY_VALUE, target);
    if (error != ERROR_SUCCESS) return error;
    return ReadKey(target, [&](const Key& key) -> LONG {
      // The class comes first, so a class buffer that is too short fails before any other output
      // is written.
      const LONG result = CopyEmptyClass(lpClass, lpcchClass);
      if (result != ERROR_SUCCESS) return result;
      size_t maxSubKey = 0, maxName = 0, maxData = 0;
      // Name lengths are in characters without the NUL: with children "ab" and "abcd" the result
      // is 4, and a caller needs a buffer of 5.
      for (const auto& child : key.Children()) maxSubKey = std::max(maxSubKey, child->Name().size());
      for (const Value& value : key.Values()) {
        maxName = std::max(maxName, value.name.size());
        maxData = std::max(maxData, value.data.size());
      }
      // Each output is optional and is skipped when its pointer is null.
      if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key.Children().size());
      if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSubKey);
      if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
      if (lpcValues) *lpcValues = static_cast<DWORD>(key.Values().size());
      if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
      if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
      if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
      if (lpftLastWriteTime) *lpftLastWriteTime = Store::Instance().LastWriteTime();
      return ERROR_SUCCESS;
    });
  });
}
