// Registry operations run in a process of their own:
//   registry_helper set <subkey> <name> <text>   sets a REG_SZ value below HKCR
//   registry_helper get <subkey> <name>          prints a REG_SZ value
//   registry_helper fill <subkey> <prefix> <n>   sets n DWORD values <prefix>0.. one change each
// The exit code is the Win32 result of the first failing call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"

namespace {

std::u16string Wide(const char* text) { return tav::ToUtf16(text); }

LONG Set(const char* subKey, const char* name, const char* text) {
  HKEY key = nullptr;
  LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, Wide(subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                               nullptr);
  if (error != ERROR_SUCCESS) return error;
  const std::u16string value = Wide(text);
  error = RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return error;
}

LONG Get(const char* subKey, const char* name) {
  char16_t buffer[1024];
  DWORD size = sizeof buffer;
  const LONG error =
      RegGetValueW(HKEY_CLASSES_ROOT, Wide(subKey).c_str(), Wide(name).c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size);
  if (error == ERROR_SUCCESS) std::fputs(tav::ToUtf8(buffer).c_str(), stdout);
  return error;
}

LONG Fill(const char* subKey, const char* prefix, int count) {
  HKEY key = nullptr;
  LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, Wide(subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                               nullptr);
  for (DWORD i = 0; error == ERROR_SUCCESS && i < static_cast<DWORD>(count); ++i) {
    const std::u16string name = Wide((std::string(prefix) + std::to_string(i)).c_str());
    error = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
  }
  if (key) RegCloseKey(key);
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && !std::strcmp(argv[1], "set")) return static_cast<int>(Set(argv[2], argv[3], argv[4]));
  if (argc == 4 && !std::strcmp(argv[1], "get")) return static_cast<int>(Get(argv[2], argv[3]));
  if (argc == 5 && !std::strcmp(argv[1], "fill")) return static_cast<int>(Fill(argv[2], argv[3], std::atoi(argv[4])));
  std::fputs("usage: registry_helper set|get|fill ...\n", stderr);
  return 255;
}
