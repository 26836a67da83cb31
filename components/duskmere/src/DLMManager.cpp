#include "DLMManager.h"

#include <algorithm>

#include "CVVar.h"

namespace duskmere {
namespace {

// The components the service knows: their class and the module that holds them.
struct Component {
  const CLSID* clsid;
  const char* module;
  DM::IP<IUnknown> (*create)();
};

DM::IP<IUnknown> CreateValue() {
  DM::IP<DM::ICVVar> value = MakeObject<CVVar>();
  return DM::IP<IUnknown>(value.get());
}

const Component kComponents[] = {
    {&DM::CLSID_Corvane, "Corvane.dll", &CreateValue},
};

}  // namespace

void DLMManager::SetFolder(const std::u16string& folder) {
  std::string text = tav::ToUtf8(folder);
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  std::lock_guard guard(m_lock);
  m_folder = std::move(text);
}

void DLMManager::Raise(const char* name, const std::string& module) {
  std::string text;
  {
    std::lock_guard guard(m_lock);
    text = m_folder + '\\' + module;
  }
  DM::IP<DM::_IDMEvent> event;
  DM::IP<DM::ICVVar> value;
  if (!m_events || FAILED(m_events->CreateEvent("DLMManager", name, &event)) || !event) return;
  if (SUCCEEDED(event->GetParamForWrite("mName", &value)) && value) value->SetAsStringA(text.c_str());
  m_events->RaiseEvent(event);
}

void DLMManager::Load(const char* module) {
  {
    std::lock_guard guard(m_lock);
    if (std::find(m_loaded.begin(), m_loaded.end(), module) != m_loaded.end()) return;
    m_loaded.emplace_back(module);
  }
  Raise("LMStart", module);
  Raise("LMReady", module);  // the components are part of the hub's own library
}

void DLMManager::UnloadAll() {
  std::vector<std::string> loaded;
  {
    std::lock_guard guard(m_lock);
    loaded.swap(m_loaded);
  }
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) Raise("UnloadModule", *it);
}

STDMETHODIMP DLMManager::CreateInstance(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const Component* component = std::find_if(std::begin(kComponents), std::end(kComponents),
                                            [&](const Component& c) { return *c.clsid == clsid; });
  if (component == std::end(kComponents)) return REGDB_E_CLASSNOTREG;
  Load(component->module);
  DM::IP<IUnknown> object = component->create();
  if (!object) {  // the component could not be made
    Raise("LMFailed", component->module);
    return E_OUTOFMEMORY;
  }
  return object->QueryInterface(riid, ppv);
}

STDMETHODIMP DLMManager::IsLoaded(const char* module) {
  if (!module) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  return std::find(m_loaded.begin(), m_loaded.end(), module) != m_loaded.end() ? S_OK : S_FALSE;
}

}  // namespace duskmere
