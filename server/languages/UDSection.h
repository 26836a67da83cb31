// One section of the open user dictionary, by name, with its items collection (made on the
// first request and kept).
#pragma once

#include <string>

#include "../core/CachedTearOffObject.h"
#include "../core/ErrorInfoImpl.h"
#include "Tavrelix.h"
#include "UDItems.h"
#include "atl/atl.h"

class CUDSections;

class CUDSection : public ATL::IDispatchImpl<IUDSection, &IID_IUDSection, &LIBID_Tavrelix, 9, 0>,
                   public CErrorInfoImpl<&CLSID_UDSection, &IID_IUDSection>,
                   public ATL::CComTearOffObjectBase<CUDSections, ATL::CComMultiThreadModel> {
 public:
  CUDSection();
  ~CUDSection();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CUDSection)
  COM_INTERFACE_ENTRY(IUDSection)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IUDItems, CCachedTearOffObject<CUDItems>, m_pItems)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();
  void Init(LONG session, const char* name) {
    m_session = session;
    m_name = name;
  }

  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_UDItems)(IUDItems** UDItems) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;

 private:
  LONG m_session = -1;
  std::string m_name;
  IUnknown* m_pItems = nullptr;
  IUnknown* m_pFTM = nullptr;
};
