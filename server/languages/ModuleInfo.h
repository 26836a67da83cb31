// One module of the engine: its identifier, and its state and version as the engine
// reports them at the moment of the call.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CModuleInfos;

class CModuleInfo : public ATL::IDispatchImpl<IModuleInfo, &IID_IModuleInfo, &LIBID_Tavrelix, 9, 0>,
                    public CErrorInfoImpl<&CLSID_ModuleInfo, &IID_IModuleInfo>,
                    public ATL::CComTearOffObjectBase<CModuleInfos, ATL::CComMultiThreadModel> {
 public:
  CModuleInfo();
  ~CModuleInfo();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CModuleInfo)
  COM_INTERFACE_ENTRY(IModuleInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();
  void Init(KRECMODULES module) { m_module = module; }

  STDMETHOD(get_ID)(KRECMODULES* ID) override;
  STDMETHOD(get_InitCode)(MODULESTATUS* InitCode) override;
  STDMETHOD(get_Version)(LONG* Version) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;

 private:
  KRECMODULES m_module = INFO_SIZE;
  IUnknown* m_pFTM = nullptr;
};
