// The twelve languages the system's user interface is offered in, a fixed table.
#pragma once

#include "LanguageObject.h"
#include "UILanguage.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CEngine;

class CUILanguages : public CLanguageObject<IUILanguages, &IID_IUILanguages, &CLSID_UILanguages, CEngine> {
 public:
  CUILanguages();
  ~CUILanguages();

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(LONG Index, IUILanguage** UILanguage) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;

 private:
  HRESULT MakeItem(LANGUAGES language, IUILanguage** out);

};
