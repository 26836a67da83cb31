// The modules of the engine, read from the engine afresh on every call.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "ModuleInfo.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CEngine;

class CModuleInfos : public ATL::IDispatchImpl<IModuleInfos, &IID_IModuleInfos, &LIBID_Tavrelix, 9, 0>,
                     public CErrorInfoImpl<&CLSID_ModuleInfos, &IID_IModuleInfos>,
                     public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel> {
 public:
  CModuleInfos();
  ~CModuleInfos();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CModuleInfos)
  COM_INTERFACE_ENTRY(IModuleInfos)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(LONG Index, IModuleInfo** ModuleInfo) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;

 private:
  HRESULT MakeItem(LONG module, IModuleInfo** out);
  IUnknown* m_pFTM = nullptr;
};
