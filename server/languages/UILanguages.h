// The twelve languages the system's user interface is offered in, a fixed table.
#pragma once

#include "UILanguage.h"
#include "../core/ErrorInfoImpl.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CEngine;

class CUILanguages : public ATL::IDispatchImpl<IUILanguages, &IID_IUILanguages, &LIBID_Tavrelix, 9, 0>,
             public CErrorInfoImpl<&CLSID_UILanguages, &IID_IUILanguages>,
             public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel> {
 public:
  CUILanguages();
  ~CUILanguages();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CUILanguages)
  COM_INTERFACE_ENTRY(IUILanguages)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(LONG Index, IUILanguage** UILanguage) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;

 private:
  HRESULT MakeItem(LANGUAGES language, IUILanguage** out);

  IUnknown* m_pFTM = nullptr;
};
