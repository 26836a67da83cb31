// The languages the engine's spell checker has dictionaries for, as the engine lists them
// at the moment of the call (in its order); nothing is cached.
#pragma once

#include "SpellLanguage.h"
#include "../core/ErrorInfoImpl.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CEngine;

class CSpellLanguages : public ATL::IDispatchImpl<ISpellLanguages, &IID_ISpellLanguages, &LIBID_Tavrelix, 9, 0>,
             public CErrorInfoImpl<&CLSID_SpellLanguages, &IID_ISpellLanguages>,
             public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel> {
 public:
  CSpellLanguages();
  ~CSpellLanguages();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CSpellLanguages)
  COM_INTERFACE_ENTRY(ISpellLanguages)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(LONG Index, ISpellLanguage** SpellLanguage) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;

 private:
  HRESULT MakeItem(LANGUAGES language, ISpellLanguage** out);

  IUnknown* m_pFTM = nullptr;
};
