// The in-process server modules loaded by class activation: each loaded once and kept
// until CoFreeUnusedLibraries finds that it can be unloaded.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tav/activation.h"

namespace tav::activation {

struct ServerModule {
  std::u16string path;
  HMODULE module = nullptr;
  LPFNGETCLASSOBJECT getClassObject = nullptr;
  LPFNCANUNLOADNOW canUnloadNow = nullptr;  // null when the module does not export it
  int calls = 0;           // calls into the module in progress
  bool unloading = false;  // being asked DllCanUnloadNow; new calls load it anew
};

class ServerModules {
 public:
  static ServerModules& Instance();

  // Holds a module loaded for the time of a call into it.
  class Call {
   public:
    Call() = default;
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    LPFNGETCLASSOBJECT GetClassObject() const { return module_->getClassObject; }

   private:
    friend class ServerModules;
    std::shared_ptr<ServerModule> module_;
  };

  // Loads the module at the absolute path on first use and starts a call into it:
  // CO_E_DLLNOTFOUND when it does not load, CO_E_ERRORINDLL when it lacks DllGetClassObject.
  HRESULT Begin(const std::u16string& path, Call& call);

  // Frees the modules whose DllCanUnloadNow answers S_OK. No lock is held while a module
  // runs, so a module may call back into activation.
  void FreeUnused();

 private:
  ServerModules() = default;
  std::shared_ptr<ServerModule> Find(const std::u16string& path, HMODULE module);
  void End(ServerModule& module);

  std::mutex mutex_;
  std::vector<std::shared_ptr<ServerModule>> modules_;
};

}  // namespace tav::activation
