/*
 * Builds and owns the three services of an environment: event manager, parameters and module
 * manager. Create is the way to make one, since it checks that all three exist; the methods use
 * them without testing for null. Each is held by a raw pointer with one counted reference,
 * released in the destructor. m_lock guards the folder name only.
 */
#include "Environment.h"

#include "DLMManager.h"
#include "EventManager.h"
#include "Params.h"

namespace duskmere {

namespace {
// Gives null instead of throwing when memory runs out; otherwise the caller owns the one reference
// taken here.
template <class C, class... Args>
C* NewCounted(Args... args) {
  C* object = new (std::nothrow) C(args...);
  if (object) object->AddRef();
  return object;
}
}  // namespace

// Members are initialised in the order the class declares them, so m_events is set by the time
// m_dlm is built from it.
Environment::Environment()
    : m_events(NewCounted<EventManager>()),
      m_params(NewCounted<Params>()),
      m_dlm(m_events ? NewCounted<DLMManager>(static_cast<DM::IDMEventManager*>(m_events)) : nullptr) {}

HRESULT Environment::Create(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  Environment* environment = new (std::nothrow) Environment();
  if (!environment) return E_OUTOFMEMORY;
  // This reference keeps the object alive during QueryInterface. Releasing it leaves the caller's
  // reference, or destroys the environment if the query failed or a part is missing.
  environment->AddRef();
  HRESULT hr = environment->IsComplete() ? environment->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
  environment->Release();
  return hr;
}

Environment::~Environment() {
  if (m_dlm) m_dlm->Release();
  if (m_events) {
    // Others may still hold the event manager, so its handlers are dropped explicitly rather than
    // left to its destructor.
    m_events->ReleaseAll();
    m_events->Release();
  }
  if (m_params) m_params->Release();
}

STDMETHODIMP Environment::Init(const OLECHAR* folder) {
  std::lock_guard guard(m_lock);
  m_folder = folder ? folder : u"";
  m_dlm->SetFolder(m_folder);
  return S_OK;
}

// Unloads the components' modules, then drops every registered handler and parameter.
STDMETHODIMP Environment::Uninit() {
  m_dlm->UnloadAll();
  m_events->ReleaseAll();
  m_params->Clear();
  // Taken only now because ReleaseAll waits for handlers running on other threads; one of them
  // calling Init would otherwise wait for this lock forever.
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
  *manager = DM::IP<DM::IDMDLMManager>(m_dlm);
  return S_OK;
}

STDMETHODIMP Environment::GetParams(DM::IP<DM::IParams>* params) {
  if (!params) return E_POINTER;
  *params = DM::IP<DM::IParams>(m_params);
  return S_OK;
}

}  // namespace duskmere
