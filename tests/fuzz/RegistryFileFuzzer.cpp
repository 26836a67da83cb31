// The registry file reader: any bytes as the registry file, then the whole tree walked
// through the API (keys, values, data) and one value written and deleted, so that a file
// that loads is also written back.
#include <cstdint>
#include <string>

#include "FuzzFiles.h"

namespace {

constexpr int kMaxDepth = 600;  // beyond the registry's own limit of 512

void Walk(HKEY key, int depth) {
  if (depth > kMaxDepth) abort();  // a key that opens as its parent loops
  for (DWORD i = 0; i < 10000; ++i) {
    char16_t name[300];
    BYTE data[512];
    DWORD nameLength = 300, type = 0, dataSize = sizeof data;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
  }
  for (DWORD i = 0; i < 10000; ++i) {
    char16_t name[300];
    DWORD nameLength = 300;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    Walk(child, depth + 1);
    RegCloseKey(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tav_fuzz::RemoveFolderAtExit();
  setenv("TAVRELIX_REGISTRY", (tav_fuzz::Folder() + "/registry").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tav_fuzz::WriteInput("registry", data, size);
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) Walk(root, 0);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    const DWORD value = 42;
    RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Fuzz");
  }
  return 0;
}
