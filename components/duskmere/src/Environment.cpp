#include "Environment.h"

#include "EventManager.h"
#include "Params.h"

namespace duskmere {

namespace {
template <class C>
C* NewCounted() {
  C* object = new (std::nothrow) C();
  if (object) object->AddRef();
  return object;
}
}  // namespace

Environment::Environment() : m_events(NewCounted<EventManager>()), m_params(NewCounted<Params>()) {}

Environment::~Environment() {
  if (m_events) {
    m_events->ReleaseAll();
    m_events->Release();
  }
  if (m_params) m_params->Release();
}

STDMETHODIMP Environment::Init(const OLECHAR* folder) {
  std::lock_guard guard(m_lock);
  m_folder = folder ? folder : u"";
  return S_OK;
}

// Drops every registered handler and every parameter.
STDMETHODIMP Environment::Uninit() {
  m_events->ReleaseAll();
  m_params->Clear();
  std::lock_guard guard(m_lock);
  m_folder.clear();
  return S_OK;
}

STDMETHODIMP Environment::GetEventManager(DM::IP<DM::IDMEventManager>* manager) {
  if (!manager) return E_POINTER;
  *manager = DM::IP<DM::IDMEventManager>(m_events);
  return S_OK;
}

STDMETHODIMP Environment::GetDLMManager(DM::IP<DM::IDMDLMManager>* manager) {
  if (!manager) return E_POINTER;
  return E_NOTIMPL;  // the component service comes with the hub's components
}

STDMETHODIMP Environment::GetParams(DM::IP<DM::IParams>* params) {
  if (!params) return E_POINTER;
  *params = DM::IP<DM::IParams>(m_params);
  return S_OK;
}

}  // namespace duskmere
