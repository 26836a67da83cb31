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

// The modules in the order their first component is known: the table's, then the
// registered ones; each with its component classes.
std::vector<std::pair<std::string, std::vector<CLSID>>> Modules() {
  std::vector<std::pair<std::string, std::vector<CLSID>>> modules;
  auto add = [&](const Component& component) {
    auto it = std::find_if(modules.begin(), modules.end(), [&](const auto& m) { return m.first == component.module; });
    if (it == modules.end()) it = modules.insert(modules.end(), {component.module, {}});
    it->second.push_back(*component.clsid);
  };
  for (const Component& component : kComponents) add(component);
  Registered& registered = RegisteredComponents();
  std::lock_guard guard(registered.lock);
  for (const Component& component : registered.components) add(component);
  return modules;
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

STDMETHODIMP DLMManager::QueryObject(REFCLSID component, REFCLSID objectClass, LONG* number) {
  if (!number) return E_POINTER;
  // The scanning component is no module of its own: its one object kind, the scanner
  // source (number 0), is known here.
  if (component == DM::CLSID_DMScanning) {
    if (objectClass == DM::CLSID_DMScannerSource) *number = 0;
    return S_OK;
  }
  DM::IP<DM::IDMObject> object;
  DM::IDMObject* raw = nullptr;
  HRESULT hr = CreateInstance(component, IidOf<DM::IDMObject>(), reinterpret_cast<void**>(&raw));
  object = raw;
  if (raw) raw->Release();
  if (FAILED(hr)) return hr;
  DM::IP<DM::ICVVector> offered;
  LONG count = 0;
  hr = object->GetInfo(DM::GUID_StepClassesKey, &offered, nullptr);
  if (SUCCEEDED(hr) && offered) hr = offered->Count(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    DM::IP<DM::ICVVar> value;
    const GUID* offeredClass = nullptr;
    hr = offered->Item(i, &value, 0);
    if (SUCCEEDED(hr)) hr = value->GetAsGUID(&offeredClass);
    if (SUCCEEDED(hr) && offeredClass && *offeredClass == objectClass) {
      *number = i;
      break;
    }
  }
  return hr;
}

STDMETHODIMP DLMManager::GetModuleCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(Modules().size());
  return S_OK;
}

STDMETHODIMP DLMManager::GetModuleClasses(LONG module, DM::IP<DM::ICVVector>* classes) {
  if (!classes) return E_POINTER;
  const auto modules = Modules();
  if (module < 0 || static_cast<size_t>(module) >= modules.size()) return DISP_E_BADINDEX;
  DM::IP<DM::ICVVector> vector = MakeObject<CVVector>();
  if (!vector) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  for (const CLSID& clsid : modules[static_cast<size_t>(module)].second) {
    DM::IP<DM::ICVVar> value = MakeObject<CVVar>();
    hr = value ? value->SetAsGUID(clsid) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = vector->Add(value, 0);
    if (FAILED(hr)) return hr;
  }
  *classes = vector;
  return S_OK;
}

}  // namespace duskmere
