// Modules over the dynamic loader. An HMODULE is the module's base address (as dladdr
// reports it), so every way to name a loaded module gives the same value. The table keeps
// the loader handles of the references LoadLibraryExW and GetModuleHandleExW took, and the
// modules whose DllMain refused the attach.
//
// Lock order: the table's mutex is never held while calling the loader, because the
// loader runs DllMain (which takes the mutex) with its own lock held.
#include "win32/Modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "win32/Utf.h"

namespace tav::win32 {

namespace {

struct Reference {
  void* library;
  int count;
};

struct ModuleTable {
  std::mutex lock;
  std::map<HMODULE, Reference> references;
  std::set<HMODULE> failedAttach;
};

ModuleTable& Table() {
  static ModuleTable* table = new ModuleTable;  // used by DllMain detach at exit too
  return *table;
}

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HMODULE ExecutableModule() {
  void* self = dlopen(nullptr, RTLD_NOW);
  const HMODULE module = ModuleOfHandle(self);
  dlclose(self);
  return module;
}

// The loader's file name of a module; the executable is named by /proc/self/exe.
bool ModulePath(HMODULE module, std::string& path) {
  Dl_info info;
  if (module == ExecutableModule() || dladdr(module, &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == 0) {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
    path.assign(buffer, static_cast<size_t>(n));
    return true;
  }
  path = info.dli_fname;
  if (path[0] != '/') {
    char* absolute = realpath(path.c_str(), nullptr);
    if (absolute == nullptr) return false;
    path = absolute;
    free(absolute);
  }
  return true;
}

// A loader handle for an already loaded module (a new reference; close it).
void* OpenLoaded(HMODULE module, int flags) {
  if (module == ExecutableModule()) return dlopen(nullptr, RTLD_NOW);
  std::string path;
  if (!ModulePath(module, path)) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | flags);
}

void AddReference(HMODULE module, void* library) {
  ModuleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto [it, inserted] = table.references.try_emplace(module, Reference{library, 0});
  ++it->second.count;
}

bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// "folder/X.dll" names "folder/libX.so"; other names stay as they are.
std::string LibraryFileName(const std::string& name) {
  if (!EndsWithIgnoringCase(name, ".dll")) return name;
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(0, start) + "lib" + name.substr(start, name.size() - start - 4) + ".so";
}

struct LoadedModule {
  std::string name;
  const void* address;  // an address inside the module
};

std::vector<LoadedModule> LoadedModules() {
  std::vector<LoadedModule> modules;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
          const void* address = reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          static_cast<std::vector<LoadedModule>*>(data)->push_back({info->dlpi_name, address});
          break;
        }
        return 0;
      },
      &modules);
  return modules;
}

HMODULE FindLoaded(const std::string& name) {
  const std::string wanted = LibraryFileName(name);
  const bool byPath = wanted.find('/') != std::string::npos;
  for (const LoadedModule& module : LoadedModules()) {
    if (module.name.empty()) continue;  // the executable is named by a null name only
    const size_t slash = module.name.rfind('/');
    const std::string base = slash == std::string::npos ? module.name : module.name.substr(slash + 1);
    if ((byPath ? module.name : base) == wanted) return ModuleFromAddress(module.address);
  }
  return nullptr;
}

}  // namespace

HMODULE ModuleOfHandle(void* library) {
  link_map* map = nullptr;
  if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  return ModuleFromAddress(map->l_ld);
}

HMODULE ResolveModule(HMODULE module) {
  if (module == nullptr) return ExecutableModule();
  if (ModuleFromAddress(module) != module) return Fail(ERROR_MOD_NOT_FOUND);
  return module;
}

void* FindModuleSymbol(HMODULE module, const char* name) {
  void* library = OpenLoaded(module, 0);
  if (library == nullptr) return nullptr;
  void* symbol = dlsym(library, name);
  dlclose(library);
  return symbol != nullptr && ModuleFromAddress(symbol) == module ? symbol : nullptr;
}

}  // namespace tav::win32

namespace tav {

HMODULE ModuleFromAddress(const void* address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

void RunDllMain(TAV_DLLMAIN_PROC dllMain, const void* addressInModule, DWORD reason) {
  const HMODULE module = ModuleFromAddress(addressInModule);
  const BOOL result = dllMain(module, reason, nullptr);
  win32::ModuleTable& table = win32::Table();
  std::lock_guard<std::mutex> guard(table.lock);
  if (reason == DLL_PROCESS_ATTACH && !result)
    table.failedAttach.insert(module);
  else if (reason == DLL_PROCESS_DETACH)
    table.failedAttach.erase(module);
}

}  // namespace tav

using namespace tav::win32;

EXTERN_C HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

EXTERN_C HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (lpLibFileName == nullptr || hFile != nullptr || (dwFlags & ~LOAD_WITH_ALTERED_SEARCH_PATH) != 0)
    return Fail(ERROR_INVALID_PARAMETER);
  std::string name;
  if (!tav::utf::PathToUtf8(lpLibFileName, name)) return Fail(ERROR_MOD_NOT_FOUND);
  const std::string path = LibraryFileName(name);
  if (path.empty() || path[0] != '/') return Fail(ERROR_MOD_NOT_FOUND);
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Fail(access(path.c_str(), F_OK) == 0 ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
  const HMODULE module = ModuleOfHandle(library);
  bool refused;
  {
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    refused = table.failedAttach.erase(module) != 0;
  }
  if (refused || module == nullptr) {
    dlclose(library);
    return Fail(refused ? ERROR_DLL_INIT_FAILED : ERROR_MOD_NOT_FOUND);
  }
  AddReference(module, library);
  return module;
}

EXTERN_C FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  const HMODULE module = ResolveModule(hModule);
  if (module == nullptr) return nullptr;
  void* symbol = IS_INTRESOURCE(lpProcName) ? nullptr : FindModuleSymbol(module, lpProcName);
  if (symbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

// Drops a reference LoadLibraryExW or GetModuleHandleExW took; a module loaded otherwise
// (linked, or the executable) stays and the call succeeds.
EXTERN_C BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  if (hLibModule == nullptr || tav::ModuleFromAddress(hLibModule) != hLibModule) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  void* library = nullptr;
  {
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.references.find(hLibModule);
    if (it != table.references.end()) {
      library = it->second.library;
      if (--it->second.count == 0) table.references.erase(it);
    }
  }
  if (library != nullptr) dlclose(library);
  return TRUE;
}

// A truncated name is terminated and sets ERROR_INSUFFICIENT_BUFFER; the result is then nSize.
EXTERN_C DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  const HMODULE module = ResolveModule(hModule);
  std::string path;
  if (module == nullptr || !ModulePath(module, path)) return Fail(ERROR_MOD_NOT_FOUND), 0;
  if (lpFilename == nullptr || nSize == 0) return Fail(ERROR_INSUFFICIENT_BUFFER), 0;
  const std::u16string name = tav::ToUtf16(path);
  if (name.size() >= nSize) {
    name.copy(lpFilename, nSize - 1);
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  name.copy(lpFilename, name.size());
  lpFilename[name.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(name.size());
}

// A name with a folder is compared with the loaded modules' paths, a bare one with their
// file names ("X.dll" meaning "libX.so").
EXTERN_C HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  if (lpModuleName == nullptr) return ExecutableModule();
  std::string name;
  const HMODULE module = tav::utf::PathToUtf8(lpModuleName, name) ? FindLoaded(name) : nullptr;
  return module != nullptr ? module : Fail(ERROR_MOD_NOT_FOUND);
}

EXTERN_C BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  if (phModule != nullptr) *phModule = nullptr;
  const DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  const bool pin = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0;
  const bool unchanged = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) != 0;
  if (phModule == nullptr || (dwFlags & ~known) != 0 || (pin && unchanged)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const HMODULE module = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0
                             ? tav::ModuleFromAddress(lpModuleName)
                             : GetModuleHandleW(lpModuleName);
  if (module == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!unchanged) {  // a pinned module is marked never to be unloaded
    void* library = OpenLoaded(module, pin ? RTLD_NODELETE : 0);
    if (library != nullptr && pin) dlclose(library);
    if (library != nullptr && !pin) AddReference(module, library);
  }
  *phModule = module;
  return TRUE;
}
