// One spelling language: a language for which the engine has a spelling dictionary.
#pragma once

#include "../core/ErrorInfoImpl.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CSpellLanguages;

class CSpellLanguage : public ATL::IDispatchImpl<ISpellLanguage, &IID_ISpellLanguage, &LIBID_Tavrelix, 9, 0>,
            public CErrorInfoImpl<&CLSID_SpellLanguage, &IID_ISpellLanguage>,
            public ATL::CComTearOffObjectBase<CSpellLanguages, ATL::CComMultiThreadModel> {
 public:
  CSpellLanguage();
  ~CSpellLanguage();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CSpellLanguage)
  COM_INTERFACE_ENTRY(ISpellLanguage)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();
  void Init(LANGUAGES language) { m_language = language; }

  STDMETHOD(get_ID)(LANGUAGES* ID) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
 private:
  LANGUAGES m_language = LANG_NO;
  IUnknown* m_pFTM = nullptr;
};
