/*
 * Finds the server module relative to the running program, checks whether a usable registration
 * exists, and registers or unregisters the module by calling its own entry points. Register works
 * on the file ModulePath finds, while IsRegistered follows the registry, so the two may concern
 * different copies.
 */
#include "ServerRegistration.h"

#include <unistd.h>

#include <filesystem>

#include "ComText.h"

namespace ocr {

namespace {

std::filesystem::path ProgramFolder() {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

}  // namespace

std::string ServerRegistration::ModulePath() {
  const std::filesystem::path folder = ProgramFolder();
  // The order matters: a module in the program's own folder wins over one in the library folder.
  for (const std::filesystem::path& candidate :
       {folder / "libTavrelix.so", folder / TAVRELIX_LIBDIR_FROM_BIN / "libTavrelix.so"}) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(candidate, ignored)) return std::filesystem::weakly_canonical(candidate).string();
  }
  return {};
}

// A registration whose module is gone (a build folder removed since) counts as none, so the
// server beside the program is registered in its place.
bool ServerRegistration::IsRegistered() {
  // Follows the registration step by step, from ProgID to class identifier, to the InprocServer32
  // key, to the module's file; a break at any step means not registered.
  CLSID clsid = GUID_NULL;
  if (FAILED(CLSIDFromProgID(u"Tavrelix.Engine", &clsid))) return false;
  OLECHAR text[40] = {};
  if (StringFromGUID2(clsid, text, 40) == 0) return false;
  const std::u16string key = u"CLSID\\" + std::u16string(text) + u"\\InprocServer32";
  OLECHAR module[4096] = {};
  // The registry call counts bytes, not characters: 4096 two-byte characters give 8192.
  DWORD size = sizeof module;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, module, &size) != ERROR_SUCCESS)
    return false;
  std::error_code ignored;
  return std::filesystem::is_regular_file(Narrow(module), ignored);
}

HRESULT ServerRegistration::Register(bool unregister, std::string& error) {
  const std::string path = ModulePath();
  if (path.empty()) {
    error = "the server module libTavrelix.so is not installed beside this program";
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  }
  HMODULE module = LoadLibraryW(Wide(path).c_str());
  if (!module) {
    error = "cannot load " + path;
    return HRESULT_FROM_WIN32(GetLastError());
  }
  using Entry = HRESULT (*)();
  auto entry = reinterpret_cast<Entry>(GetProcAddress(module, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
  HRESULT hr = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  if (FAILED(hr)) error = (unregister ? "unregistering " : "registering ") + path + " failed: " + ErrorText(hr);
  // Unloaded only after the entry point has returned, since its code lives in the module.
  FreeLibrary(module);
  return hr;
}

}  // namespace ocr
