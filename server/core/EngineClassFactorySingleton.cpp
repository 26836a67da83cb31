#include "EngineClassFactorySingleton.h"

#include "Engine.h"

// A cached object (the module is locked only while clients hold the engine)
// whose releases are counted under the factory's lock.
class CEngineClassFactorySingleton::CEngineObject : public ATL::CComObjectCached<CEngine> {
 public:
  explicit CEngineObject(void* factory)
      : ATL::CComObjectCached<CEngine>(factory), m_pFactory(static_cast<CEngineClassFactorySingleton*>(factory)) {}

  STDMETHOD_(ULONG, Release)() override { return m_pFactory ? m_pFactory->ReleaseEngine(this) : ReleaseShell(); }
  ULONG ReleaseShell() { return ATL::CComObjectCached<CEngine>::Release(); }

  // Cleared when the factory goes away before the engine (the module is being
  // unloaded).
  CEngineClassFactorySingleton* m_pFactory;
};

STDMETHODIMP CEngineClassFactorySingleton::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  *ppvObj = nullptr;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  ATL::CComCritSecLock<ATL::CComAutoCriticalSection> lock(m_csCreate);
  if (m_hrCreate == S_OK && !m_pEngine) {
    CEngineObject* engine = ATL::_AtlNewObject<CEngineObject>(this);
    HRESULT hr = engine ? ATL::_AtlFinishConstruct(engine) : E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete engine;
    } else {
      engine->AddRef();
      m_pEngine = engine;
    }
    m_hrCreate = FAILED(hr) ? hr : S_OK;
  }
  if (FAILED(m_hrCreate)) return m_hrCreate;
  return m_pEngine->QueryInterface(riid, ppvObj);
}

ULONG CEngineClassFactorySingleton::ReleaseEngine(CEngineObject* engine) {
  ATL::CComCritSecLock<ATL::CComAutoCriticalSection> lock(m_csCreate);
  const ULONG count = engine->ReleaseShell();
  if (count != 1 || engine != m_pEngine) return count;
  m_pEngine = nullptr;
  return engine->ReleaseShell();  // FinalRelease and the destructor, still under the lock
}

void CEngineClassFactorySingleton::FinalRelease() {
  CEngineObject* engine = nullptr;
  {
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> lock(m_csCreate);
    engine = m_pEngine;
    m_pEngine = nullptr;
    if (engine) engine->m_pFactory = nullptr;
  }
  if (engine) engine->ReleaseShell();
}
