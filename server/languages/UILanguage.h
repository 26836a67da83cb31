// One user-interface language, named from the engine's description of the language.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CUILanguages;

class CUILanguage : public ATL::IDispatchImpl<IUILanguage, &IID_IUILanguage, &LIBID_Tavrelix, 9, 0>,
            public CErrorInfoImpl<&CLSID_UILanguage, &IID_IUILanguage>,
            public ATL::CComTearOffObjectBase<CUILanguages, ATL::CComMultiThreadModel> {
 public:
  CUILanguage();
  ~CUILanguage();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CUILanguage)
  COM_INTERFACE_ENTRY(IUILanguage)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();
  void Init(LANGUAGES language) { m_language = language; }

  STDMETHOD(get_ID)(LANGUAGES* ID) override;
  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_Name_639_2B)(BSTR* Name) override;
 private:
  LANGUAGES m_language = LANG_NO;
  IUnknown* m_pFTM = nullptr;
};
