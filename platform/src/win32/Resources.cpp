// Module resources from the module's exported tav_resource_table. An HRSRC is the entry's
// index plus one within its module's table; an HGLOBAL is the resource's data.
#include <dlfcn.h>

#include <cstring>

#include "oleauto/CaseFold.h"
#include "tav/win32.h"
#include "win32/Modules.h"

namespace {

// Looks the symbol up again on each call and gives null when the module itself defines no table,
// even if one of its dependencies does.
const TavResourceEntry* ResourceTable(HMODULE module) {
  return static_cast<const TavResourceEntry*>(tav::win32::FindModuleSymbol(module, "tav_resource_table"));
}

// An integer name: MAKEINTRESOURCEW(n) or the text "#n".
bool IntegerName(LPCWSTR name, int& value) {
  if (IS_INTRESOURCE(name)) {
    value = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
    return true;
  }
  if (name[0] != u'#' || name[1] == 0) return false;
  value = 0;
  for (const char16_t* c = name + 1; *c != 0; ++c) {
    // Testing the value before it grows keeps the int from overflowing: it is at most 65535 here,
    // so the next step gives at most 655359. A name refused here is compared as text.
    if (*c < u'0' || *c > u'9' || value > 0xFFFF) return false;
    value = value * 10 + (*c - u'0');
  }
  return true;
}

bool SameName(LPCWSTR a, LPCWSTR b) {
  int ia, ib;
  const bool intA = IntegerName(a, ia), intB = IntegerName(b, ib);
  // "#10" equals MAKEINTRESOURCEW(10), but a number never equals a text name. This must come
  // before the loop, because an integer name is not a pointer that can be read.
  if (intA || intB) return intA && intB && ia == ib;
  for (; *a != 0 || *b != 0; ++a, ++b)
    if (tav::oleauto::FoldCase(*a) != tav::oleauto::FoldCase(*b)) return false;
  return true;
}

// The index of the resource, or -1 with the original's error codes.
int FindEntry(HMODULE module, LPCWSTR name, LPCWSTR type, const TavResourceEntry*& table) {
  table = nullptr;
  int id;
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const HMODULE resolved = tav::win32::ResolveModule(module);
  // ResolveModule has already set the error.
  if (resolved == nullptr) return -1;
  table = ResourceTable(resolved);
  if (table == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return -1;
  }
  // Entries are keyed by number, so a text name matches none; the scan still runs to tell a
  // missing type from a missing name.
  const bool byNumber = IntegerName(name, id);
  bool typeSeen = false;
  // An entry with a null type ends the table. Of duplicate entries, the first wins.
  for (int i = 0; table[i].type != nullptr; ++i) {
    if (!SameName(table[i].type, type)) continue;
    typeSeen = true;
    if (byNumber && table[i].id == id) return i;
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return -1;
}

// The entry an HRSRC names, or null.
const TavResourceEntry* EntryOf(HMODULE module, HRSRC resource) {
  const HMODULE resolved = tav::win32::ResolveModule(module);
  const TavResourceEntry* table = resolved != nullptr ? ResourceTable(resolved) : nullptr;
  const auto index = reinterpret_cast<ULONG_PTR>(resource);
  if (table == nullptr || index == 0) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // Walking up to the end marker, not indexing directly, keeps an out-of-range HRSRC from reading
  // past the table. HRSRC 3 gives table[2] only if entries 0 to 2 all have a type.
  for (ULONG_PTR i = 0; table[i].type != nullptr; ++i)
    if (i + 1 == index) return &table[i];
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return nullptr;
}

}  // namespace

EXTERN_C HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  const TavResourceEntry* table;
  const int index = FindEntry(hModule, lpName, lpType, table);
  // The added one keeps entry 0 distinct from the null that means failure.
  return index < 0 ? nullptr : reinterpret_cast<HRSRC>(static_cast<ULONG_PTR>(index) + 1);
}

// Returns the module's own data without copying, so the pointer is good only while the module
// stays loaded.
EXTERN_C HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  const TavResourceEntry* entry = EntryOf(hModule, hResInfo);
  return entry != nullptr ? const_cast<void*>(entry->data) : nullptr;
}

EXTERN_C LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

EXTERN_C DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const TavResourceEntry* entry = EntryOf(hModule, hResInfo);
  return entry != nullptr ? static_cast<DWORD>(entry->size) : 0;
}

EXTERN_C int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  // MAKEINTRESOURCEW keeps only the low 16 bits, so without the range check 0x10001 would find
  // string 1. An ID of 0 becomes a null name, which FindEntry refuses.
  if (lpBuffer == nullptr || cchBufferMax < 0 || uID > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const TavResourceEntry* table;
  const int index = FindEntry(hInstance, MAKEINTRESOURCEW(uID), TAV_RT_STRING, table);
  if (index < 0) {
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    return 0;
  }
  const auto* text = static_cast<const char16_t*>(table[index].data);
  // The entry's size is in bytes: 10 bytes make 5 units.
  const int length = static_cast<int>(table[index].size / sizeof(char16_t));
  if (cchBufferMax == 0) {  // a read-only pointer to the string itself
    *reinterpret_cast<const char16_t**>(lpBuffer) = text;
    return length;
  }
  // The result leaves room for the NUL: 5 units into a buffer of 4 copies 3 and returns 3. The
  // size is at least 1 here, since 0 returned above.
  const int copied = length < cchBufferMax ? length : cchBufferMax - 1;
  std::memcpy(lpBuffer, text, static_cast<size_t>(copied) * sizeof(char16_t));
  lpBuffer[copied] = 0;
  return copied;
}

namespace tav {

bool ReadModuleResource(const char* modulePath, const char16_t* type, int id, std::vector<uint8_t>& out) {
  out.clear();
  if (modulePath == nullptr || type == nullptr) return false;
  void* library = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  const HMODULE module = win32::ModuleOfHandle(library);
  const TavResourceEntry* table;
  // A null module must be stopped here, because FindEntry would take it to mean the executable.
  const int index = module != nullptr ? FindEntry(module, MAKEINTRESOURCEW(id), type, table) : -1;
  if (index >= 0) {
    const auto* data = static_cast<const uint8_t*>(table[index].data);
    // The bytes are copied before dlclose, which may unmap the module and its table. An empty
    // resource still returns true, with out empty.
    out.assign(data, data + table[index].size);
  }
  dlclose(library);
  return index >= 0;
}

}  // namespace tav
