// The Reg* functions on values: set, query, get, delete, enumerate.
#include <cstdlib>
#include <cstring>

#include "registry/KeyResolver.h"
#include "registry/RegistryStore.h"
#include "tav/win32.h"

using namespace tav::registry;

namespace {

// Serves the registry's value calls from the stored key tree. Apart from RegSetValueW, which
// builds on two other calls, an entry point checks its arguments, resolves the handle to a Target
// with the access right it needs, then works on the key in a callback given to ReadKey or
// WriteKey. A write callback sets changed only when it really altered the key. Results reach the
// caller's buffers through CopyData, after ShapeValue in the case of RegGetValueW. A null value
// name is treated as the empty name, which stands for the key's default value.
std::u16string_view NameOf(LPCWSTR name) { return name ? std::u16string_view(name) : std::u16string_view(); }

// Copies data into buffer (*size bytes) as RegQueryValueExW does: a null buffer asks for the
// size; a short one gives ERROR_MORE_DATA with the size needed.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE buffer, LPDWORD size) {
  // Without a size pointer nothing is copied, so a caller can test for a value or ask only for its
  // type.
  if (!size) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(data.size());
  // With a 4-byte buffer and 10 bytes of data, *size becomes 10 and the buffer is left untouched.
  if (buffer && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (buffer && needed) std::memcpy(buffer, data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// The type and data of a value of the key named by target.
LONG ReadValue(const Target& target, std::u16string_view name, DWORD& type, std::vector<BYTE>& data) {
  // Hands out a copy, so the caller can reshape the data after the read has ended. On failure type
  // and data keep what they held, and RegQueryValueW relies on its preset type surviving a missing
  // value.
  return ReadKey(target, [&](const Key& key) -> LONG {
    const Value* value = key.FindValue(name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    type = value->type;
    data = value->data;
    return ERROR_SUCCESS;
  });
}

std::u16string Units(const std::vector<BYTE>& data) {
  // Rounds down: 5 bytes give 2 units and the odd last byte is dropped, which is why ShapeValue
  // pads odd data first.
  std::u16string units(data.size() / 2, u'\0');
  std::memcpy(units.data(), data.data(), units.size() * sizeof(char16_t));
  return units;
}

// Adds no terminator; a caller that needs one puts it in units beforehand.
std::vector<BYTE> Bytes(std::u16string_view units) {
  std::vector<BYTE> data(units.size() * sizeof(char16_t));
  std::memcpy(data.data(), units.data(), data.size());
  return data;
}

// Replaces each %NAME% with the environment variable's value; unknown names stay as written.
std::u16string ExpandEnvironment(std::u16string_view text) {
  std::u16string out;
  while (!text.empty()) {
    const size_t open = text.find(u'%');
    // When no '%' was found, open is npos and open + 1 would wrap to 0, so the second search is
    // skipped.
    const size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
    // A lone '%' opens nothing: "100%" leaves the loop here and is appended whole below.
    if (close == std::u16string_view::npos) break;
    out.append(text.substr(0, open));
    const std::u16string_view name = text.substr(open + 1, close - open - 1);
    // "%%" has an empty name, is never looked up and stays as "%%".
    const char* value = name.empty() ? nullptr : std::getenv(tav::ToUtf8(name).c_str());
    if (value) {
      out += tav::ToUtf16(value);
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    // Continues after the closing '%', so inserted values are not expanded again. That '%' cannot
    // open another name either: in "%A%B%" with A unknown, "%A%" is kept and "B%" remains as plain
    // text.
    text.remove_prefix(close + 1);
  }
  out.append(text);
  return out;
}

// The RRF_RT_* bit that admits a value type.
DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    // Types without a bit of their own return the full mask, which ShapeValue recognises and
    // admits only when the caller accepts every type.
    default: return RRF_RT_ANY;
  }
}

// Shapes a value as RegGetValueW hands it out: strings expanded (unless RRF_NOEXPAND) and
// terminated, the type checked against the restriction of flags.
LONG ShapeValue(DWORD flags, DWORD& type, std::vector<BYTE>& data) {
  // Expansion comes before the type check because it turns the value into REG_SZ: a caller that
  // admits only RRF_RT_REG_SZ gets it, and sees REG_SZ as the type. Trailing NULs come off first
  // so that exactly one ends the result.
  if (type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
    std::u16string units = Units(data);
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    units = ExpandEnvironment(units);
    units += u'\0';
    data = Bytes(units);
    type = REG_SZ;
  }
  const DWORD allowed = flags & RRF_RT_ANY;
  if ((TypeFlag(type) & allowed) == 0 || (TypeFlag(type) == RRF_RT_ANY && allowed != RRF_RT_ANY))
    return ERROR_UNSUPPORTED_TYPE;
  // RRF_RT_DWORD admits REG_BINARY as well as REG_DWORD, so binary data must have the number's
  // size. The same goes for RRF_RT_QWORD and 8 bytes.
  if (type == REG_BINARY && allowed == RRF_RT_DWORD && data.size() != 4) return ERROR_DATATYPE_MISMATCH;
  if (type == REG_BINARY && allowed == RRF_RT_QWORD && data.size() != 8) return ERROR_DATATYPE_MISMATCH;
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    // Completes a half unit, so 3 bytes become 4 and Units keeps the last one.
    if (data.size() % 2) data.push_back(0);
    std::u16string units = Units(data);
    if (units.empty() || units.back() != u'\0') units += u'\0';
    // A multi-string ends with two NULs: "a" gained one above and gets its second here. A list
    // that is just one NUL stays as it is.
    if (type == REG_MULTI_SZ && units.size() > 1 && units[units.size() - 2] != u'\0') units += u'\0';
    data = Bytes(units);
  }
  return ERROR_SUCCESS;
}

}  // namespace

EXTERN_C LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                                    DWORD cbData) {
  return Guarded([&]() -> LONG {
    // Null data is accepted with a zero count and stores an empty value.
    if (!lpData && cbData) return ERROR_NOACCESS;
    const std::u16string_view name = NameOf(lpValueName);
    LONG error = CheckValueName(name);
    if (error != ERROR_SUCCESS) return error;
    Target target;
    error = ResolveKeyFor(hKey, nullptr, KEY_SET_VALUE, target);
    if (error != ERROR_SUCCESS) return error;
    std::vector<BYTE> data(lpData, lpData + (lpData ? cbData : 0));
    return WriteKey(target, [&](Key& key, bool& changed) -> LONG {
      // Writing what is already there leaves the file alone.
      const Value* old = key.FindValue(name);
      if (old && old->type == dwType && old->data == data) return ERROR_SUCCESS;
      // data may be moved from only now, after the comparison above has read it.
      key.SetValue(name, dwType, std::move(data));
      changed = true;
      return ERROR_SUCCESS;
    });
  });
}

EXTERN_C LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&]() -> LONG {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    Target target;
    const LONG error = ResolveKeyFor(hKey, nullptr, KEY_QUERY_VALUE, target);
    if (error != ERROR_SUCCESS) return error;
    return ReadKey(target, [&](const Key& key) -> LONG {
      const Value* value = key.FindValue(NameOf(lpValueName));
      if (!value) return ERROR_FILE_NOT_FOUND;
      // Set before the copy, so the type is known even when the buffer turns out too short.
      if (lpType) *lpType = value->type;
      return CopyData(value->data, lpData, lpcbData);
    });
  });
}

EXTERN_C LONG WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                                  PVOID pvData, LPDWORD pcbData) {
  // Saved before CopyData can replace *pcbData with the size needed. If 10 bytes are needed and
  // the buffer holds 4, RRF_ZEROONFAILURE must clear 4, not 10.
  const DWORD capacity = pcbData ? *pcbData : 0;
  const LONG result = Guarded([&]() -> LONG {
    if ((dwFlags & RRF_RT_ANY) == 0 || (pvData && !pcbData)) return ERROR_INVALID_PARAMETER;
    if ((dwFlags & RRF_RT_REG_EXPAND_SZ) && !(dwFlags & RRF_NOEXPAND)) return ERROR_INVALID_PARAMETER;
    Target target;
    LONG error = ResolveKeyFor(hkey, lpSubKey, KEY_QUERY_VALUE, target);
    if (error != ERROR_SUCCESS) return error;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    error = ReadValue(target, NameOf(lpValue), type, data);
    if (error == ERROR_SUCCESS) error = ShapeValue(dwFlags, type, data);
    if (error != ERROR_SUCCESS) return error;
    if (pdwType) *pdwType = type;
    return CopyData(data, static_cast<LPBYTE>(pvData), pcbData);
  });
  // Stands outside the guarded part so that it covers each failure returned from there, bad
  // arguments included.
  if (result != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData) std::memset(pvData, 0, capacity);
  return result;
}

EXTERN_C LONG WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD) {
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  HKEY key = hKey;
  // Without a subkey the value goes to hKey itself; otherwise the subkey is opened, or created if
  // missing.
  if (lpSubKey && *lpSubKey) {
    const LONG error = RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                       &key, nullptr);
    if (error != ERROR_SUCCESS) return error;
  }
  // The caller's byte count is ignored and the text measured up to its NUL: "abc" gives (3 + 1) *
  // 2 = 8 bytes.
  const auto bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(lpData) + 1) * sizeof(char16_t));
  const LONG error = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData), bytes);
  // Closes only a key opened here; hKey remains the caller's.
  if (key != hKey) RegCloseKey(key);
  return error;
}

// A key whose default value was never set reads as the empty string.
EXTERN_C LONG WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, LONG* lpcbData) {
  return Guarded([&]() -> LONG {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    Target target;
    LONG error = ResolveKeyFor(hKey, lpSubKey, KEY_QUERY_VALUE, target);
    if (error != ERROR_SUCCESS) return error;
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
    error = ReadValue(target, {}, type, data);
    if (error == ERROR_FILE_NOT_FOUND) {
      // Tell a missing key from a missing default value.
      error = Store::Instance().Read([&](const Tree& reg) -> LONG {
        LONG found;
        FindKey(reg, target, found);
        return found;
      });
      // Two zero bytes are one UTF-16 NUL, the empty string. If the key itself is missing, the
      // error set above still returns below.
      data.assign(2, 0);
    }
    if (error != ERROR_SUCCESS) return error;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    if (!lpcbData) return ERROR_SUCCESS;
    // The size is signed in this call; a negative one counts as 0 rather than as a huge capacity.
    DWORD size = *lpcbData < 0 ? 0 : static_cast<DWORD>(*lpcbData);
    error = CopyData(data, reinterpret_cast<LPBYTE>(lpData), &size);
    *lpcbData = static_cast<LONG>(size);
    return error;
  });
}

EXTERN_C LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return Guarded([&]() -> LONG {
    Target target;
    const LONG error = ResolveKeyFor(hKey, nullptr, KEY_SET_VALUE, target);
    if (error != ERROR_SUCCESS) return error;
    return WriteKey(target, [&](Key& key, bool& changed) -> LONG {
      // A missing value returns before changed is set.
      if (!key.RemoveValue(NameOf(lpValueName))) return ERROR_FILE_NOT_FOUND;
      changed = true;
      return ERROR_SUCCESS;
    });
  });
}

EXTERN_C LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&]() -> LONG {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    Target target;
    const LONG error = ResolveKeyFor(hKey, nullptr, KEY_QUERY_VALUE, target);
    if (error != ERROR_SUCCESS) return error;
    return ReadKey(target, [&](const Key& key) -> LONG {
      // The index is a position in Values(); callers count up from 0 until this error ends the
      // enumeration.
      if (dwIndex >= key.Values().size()) return ERROR_NO_MORE_ITEMS;
      const Value& value = key.Values()[dwIndex];
      // The capacity must include the terminator, though the length returned leaves it out: "Path"
      // needs 5 units and reports 4.
      if (value.name.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
      if (lpType) *lpType = value.type;
      const LONG copied = CopyData(value.data, lpData, lpcbData);
      // Returning here leaves the name buffer and its length untouched, so the caller can retry
      // the same index with a larger data buffer.
      if (copied != ERROR_SUCCESS) return copied;
      std::memcpy(lpValueName, value.name.data(), value.name.size() * sizeof(char16_t));
      lpValueName[value.name.size()] = u'\0';
      *lpcchValueName = static_cast<DWORD>(value.name.size());
      return ERROR_SUCCESS;
    });
  });
}
