// One user-interface language, named from the engine's description of the language.
#pragma once

#include "LanguageObject.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CUILanguages;

class CUILanguage : public CLanguageObject<IUILanguage, &IID_IUILanguage, &CLSID_UILanguage, CUILanguages> {
 public:
  CUILanguage();
  ~CUILanguage();

  // Called by CUILanguages::MakeItem while the object is being made; the getters depend on it.
  void Init(LANGUAGES language) { m_language = language; }

  STDMETHOD(get_ID)(LANGUAGES* ID) override;
  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_Name_639_2B)(BSTR* Name) override;
 private:
  // Stays LANG_NO until Init, so an object without Init has no real language to describe.
  LANGUAGES m_language = LANG_NO;
};
