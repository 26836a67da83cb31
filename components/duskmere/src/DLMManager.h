// An environment's component service: creates the hub's components by class identifier and
// tells the environment's event handlers when a component's module loads and unloads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ComObject.h"

namespace duskmere {

class DLMManager final : public TComObject<DM::IDMDLMManager> {
 public:
  using Interface = DM::IDMDLMManager;
  explicit DLMManager(DM::IDMEventManager* events) : m_events(events) {}

  // The folder the module texts name (the environment's Init).
  void SetFolder(const std::u16string& folder);
  // Raises "UnloadModule" for every loaded module, the last loaded first, and forgets them.
  void UnloadAll();

  // A component whose code lives outside the service's own table (the converter manager's
  // sources register it when the module loads); the service makes it as its own ones.
  using Creator = HRESULT (*)(REFIID riid, void** ppv);
  static bool RegisterComponent(const CLSID& clsid, const char* module, Creator create);

  STDMETHODIMP CreateInstance(REFCLSID clsid, REFIID riid, void** ppv) override;
  STDMETHODIMP IsLoaded(const char* module) override;
  STDMETHODIMP QueryObject(REFCLSID component, REFCLSID objectClass, LONG* number) override;
  STDMETHODIMP GetModuleCount(LONG* count) override;
  STDMETHODIMP GetModuleClasses(LONG module, DM::IP<DM::ICVVector>* classes) override;

 private:
  // Marks the module loaded, raising "LMStart" and "LMReady" on its first use.
  void Load(const char* module);
  void Raise(const char* event, const std::string& module);

  std::mutex m_lock;
  std::string m_folder;               // UTF-8, without a trailing separator
  std::vector<std::string> m_loaded;  // in load order
  DM::IP<DM::IDMEventManager> m_events;
};

}  // namespace duskmere
