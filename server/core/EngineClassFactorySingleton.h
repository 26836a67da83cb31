// The class object of the engine: one engine per process, shared by every
// client, that lives only while some client holds it. The factory keeps one
// reference on the engine it made; when a release leaves only that reference,
// the factory drops it and the engine is destroyed, so the next creation makes
// a new engine. Creation and the engine's releases are serialised by the
// factory's critical section. A failed creation is remembered and returned to
// every later request. Aggregation is refused.
#pragma once

#include "atl/atl.h"

class CEngineClassFactorySingleton : public ATL::CComClassFactory {
 public:
  STDMETHOD(CreateInstance)
  (LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override;
  void FinalRelease();

  // The engine's object shell, whose Release goes through the factory.
  class CEngineObject;

 private:
  // Releases one reference of engine; drops the factory's own when it is the
  // last one left.
  ULONG ReleaseEngine(CEngineObject* engine);

  ATL::CComAutoCriticalSection m_csCreate;
  HRESULT m_hrCreate = S_OK;
  CEngineObject* m_pEngine = nullptr;  // the cached engine (one reference), or null
};
