// One spelling language: a language for which the engine has a spelling dictionary.
#pragma once

#include "LanguageObject.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CSpellLanguages;

class CSpellLanguage
    : public CLanguageObject<ISpellLanguage, &IID_ISpellLanguage, &CLSID_SpellLanguage, CSpellLanguages> {
 public:
  CSpellLanguage();
  ~CSpellLanguage();

  void Init(LANGUAGES language) { m_language = language; }

  STDMETHOD(get_ID)(LANGUAGES* ID) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
 private:
  LANGUAGES m_language = LANG_NO;
};
