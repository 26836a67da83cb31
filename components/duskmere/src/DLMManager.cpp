#include "DLMManager.h"

#include <algorithm>
#include <deque>

#include "CVMap.h"
#include "CVVar.h"
#include "CVVector.h"
#include "DocManager.h"
#include "Environment.h"
#include "workflow/WFSupport.h"

namespace duskmere {
namespace {

// The components the service knows: their class and the module that holds them. create
// makes the object that answers riid (E_NOINTERFACE when the class has no such face).
struct Component {
  const CLSID* clsid;
  const char* module;
  HRESULT (*create)(REFIID riid, void** ppv);
};

template <class C>
HRESULT Answer(REFIID riid, void** ppv) {
  auto object = MakeObject<C>();
  return object ? object->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
}

// Corvane makes a value, a vector or a map, chosen by the interface asked for.
HRESULT CreateContainer(REFIID riid, void** ppv) {
  if (riid == DM::IID_CVC_Map || riid == IidOf<DM::IDMClientDataMap>()) return Answer<CVMap>(riid, ppv);
  if (riid == DM::IID_CVVector) return Answer<CVVector>(riid, ppv);
  return Answer<CVVar>(riid, ppv);
}

// The root class makes an environment, or a temporary parameter bag when asked for one.
HRESULT CreateHubObject(REFIID riid, void** ppv) {
  if (riid == IidOf<DM::IDMWFSupport>()) return Answer<workflow::WFSupport>(riid, ppv);
  return Environment::Create(riid, ppv);
}

const Component kComponents[] = {
    {&DM::CLSID_Corvane, "Corvane.dll", &CreateContainer},
    {&DM::CLSID_Duskmere, "Duskmere.dll", &CreateHubObject},
    {&DM::CLSID_DMDocManager, "Duskmere.dll", &Answer<DocManager>},
};

// The components registered from outside the table.
struct Registered {
  std::mutex lock;
  std::deque<Component> components;  // entries keep their place as more are added
};
Registered& RegisteredComponents() {
  static Registered registered;
  return registered;
}

const Component* FindComponent(REFCLSID clsid) {
  for (const Component& component : kComponents)
    if (*component.clsid == clsid) return &component;
  Registered& registered = RegisteredComponents();
  std::lock_guard guard(registered.lock);
  for (const Component& component : registered.components)
    if (*component.clsid == clsid) return &component;
  return nullptr;
}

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

bool DLMManager::RegisterComponent(const CLSID& clsid, const char* module, Creator create) {
  Registered& registered = RegisteredComponents();
  std::lock_guard guard(registered.lock);
  registered.components.push_back({&clsid, module, create});
  return true;
}

STDMETHODIMP DLMManager::CreateInstance(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const Component* component = FindComponent(clsid);
  if (!component) return REGDB_E_CLASSNOTREG;
  Load(component->module);
  HRESULT hr = component->create(riid, ppv);
  if (hr == E_OUTOFMEMORY) Raise("LMFailed", component->module);  // the component could not be made
  return hr;
}

STDMETHODIMP DLMManager::IsLoaded(const char* module) {
  if (!module) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  return std::find(m_loaded.begin(), m_loaded.end(), module) != m_loaded.end() ? S_OK : S_FALSE;
}

}  // namespace duskmere
