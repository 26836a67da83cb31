#include "activation/ServerModules.h"

#include <algorithm>

#include "tav/win32.h"

namespace tav::activation {

namespace {

template <class Function>
Function Export(HMODULE module, const char* name) {
  // Through the generic function type, which converts to every other.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

ServerModules& ServerModules::Instance() {
  static ServerModules& modules = *new ServerModules;  // never destroyed: modules stay loaded to the end
  return modules;
}

ServerModules::Call::~Call() {
  if (module_) ServerModules::Instance().End(*module_);
}

// A module open for calls, by path or (when module is set) by handle; counts the new call.
std::shared_ptr<ServerModule> ServerModules::Find(const std::u16string& path, HMODULE module) {
  for (const auto& entry : modules_) {
    if (entry->unloading || (module ? entry->module != module : entry->path != path)) continue;
    ++entry->calls;
    return entry;
  }
  return nullptr;
}

void ServerModules::End(ServerModule& module) {
  std::lock_guard guard(mutex_);
  --module.calls;
}

HRESULT ServerModules::Begin(const std::u16string& path, Call& call) {
  {
    std::lock_guard guard(mutex_);
    call.module_ = Find(path, nullptr);
    if (call.module_) return S_OK;
  }
  // Loading runs the module's start-up code, so it happens outside the lock.
  if (path.empty() || path[0] != u'/') return CO_E_DLLNOTFOUND;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, 0);
  if (!module) return CO_E_DLLNOTFOUND;
  auto getClassObject = Export<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
  if (!getClassObject) {
    FreeLibrary(module);
    return CO_E_ERRORINDLL;
  }
  bool loadedTwice = false;
  {
    std::lock_guard guard(mutex_);
    // Another thread may have loaded the same module meanwhile, under this or another path.
    call.module_ = Find(path, module);
    loadedTwice = call.module_ != nullptr;
    if (!loadedTwice) {
      auto entry = std::make_shared<ServerModule>();
      entry->path = path;
      entry->module = module;
      entry->getClassObject = getClassObject;
      entry->canUnloadNow = Export<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow");
      entry->calls = 1;
      modules_.push_back(entry);
      call.module_ = std::move(entry);
    }
  }
  if (loadedTwice) FreeLibrary(module);
  return S_OK;
}

void ServerModules::FreeUnused() {
  std::vector<std::shared_ptr<ServerModule>> candidates;
  {
    std::lock_guard guard(mutex_);
    for (const auto& entry : modules_) {
      if (entry->unloading || entry->calls > 0 || !entry->canUnloadNow) continue;
      entry->unloading = true;
      candidates.push_back(entry);
    }
  }
  for (const auto& entry : candidates) {
    const bool unload = entry->canUnloadNow() == S_OK;
    {
      std::lock_guard guard(mutex_);
      entry->unloading = false;
      if (unload) modules_.erase(std::find(modules_.begin(), modules_.end(), entry));
    }
    if (unload) FreeLibrary(entry->module);
  }
}

}  // namespace tav::activation
