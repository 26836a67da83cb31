// Class factories. CComClassFactory makes objects with the creator the object map gives
// it; CComClassFactorySingleton<T> makes one T on the first request and hands the same
// object to every later one.
#pragma once

#include "atl/atlcomptr.h"
#include "atl/atlcreator.h"

ATL_BEGIN_NAMESPACE

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  virtual ~CComClassFactory() = default;

  // An outer unknown may ask only for IID_IUnknown (CLASS_E_NOAGGREGATION otherwise); a
  // class that cannot be aggregated refuses the outer unknown in its creator.
  STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override {
    if (!ppvObj) return E_POINTER;
    *ppvObj = nullptr;
    if (pUnkOuter && !InlineIsEqualUnknown(riid)) return CLASS_E_NOAGGREGATION;
    if (!m_pfnCreateInstance) return E_FAIL;
    return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
  }
  STDMETHOD(LockServer)(BOOL fLock) override {
    if (fLock)
      _AtlModuleLock();
    else
      _AtlModuleUnlock();
    return S_OK;
  }

  // The creator, handed over by the module when it makes the class factory.
  void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

  _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

template <class T>
class CComClassFactorySingleton : public CComClassFactory {
 public:
  void FinalRelease() { m_spObj.Release(); }

  // One object for the process (held as a cached object, so it locks the module only
  // while clients hold it). Aggregation is refused. A failed creation is remembered and
  // returned to every later request.
  STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override {
    if (!ppvObj) return E_POINTER;
    *ppvObj = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    ObjectLock lock(this);
    if (m_hrCreate == S_OK && !m_spObj)
      m_hrCreate = CComCreator<CComObjectCached<T>>::CreateInstance(nullptr, IID_IUnknown,
                                                                    reinterpret_cast<void**>(&m_spObj));
    if (FAILED(m_hrCreate)) return m_hrCreate;
    return m_spObj->QueryInterface(riid, ppvObj);
  }

  HRESULT m_hrCreate = S_OK;
  CComPtr<IUnknown> m_spObj;
};

ATL_END_NAMESPACE

// The class factory a class is given by the object map.
#define DECLARE_CLASSFACTORY_EX(cf) \
 public:                            \
  typedef ATL::CComCreator<ATL::CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(ATL::CComClassFactory)
#define DECLARE_CLASSFACTORY_SINGLETON(obj) DECLARE_CLASSFACTORY_EX(ATL::CComClassFactorySingleton<obj>)
