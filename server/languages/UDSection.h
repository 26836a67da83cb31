// One section of the open user dictionary, by name, with its items collection (made on the
// first request and kept).
#pragma once

#include <string>

#include "LanguageObject.h"
#include "../core/CachedTearOffObject.h"
#include "Tavrelix.h"
#include "UDItems.h"
#include "atl/atl.h"

class CUDSections;

class CUDSection : public CLanguageObject<IUDSection, &IID_IUDSection, &CLSID_UDSection, CUDSections> {
 public:
  CUDSection();
  ~CUDSection();

  BEGIN_COM_MAP(CUDSection)
  COM_INTERFACE_ENTRY(IUDSection)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IUDItems, CCachedTearOffObject<CUDItems>, m_pItems)
  END_COM_MAP()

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
};
