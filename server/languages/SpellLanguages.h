// The languages the engine's spell checker has dictionaries for, as the engine lists them
// at the moment of the call (in its order); nothing is cached.
#pragma once

#include "LanguageObject.h"
#include "SpellLanguage.h"
#include "Tavrelix.h"
#include "atl/atl.h"

class CEngine;

class CSpellLanguages : public CLanguageObject<ISpellLanguages, &IID_ISpellLanguages, &CLSID_SpellLanguages, CEngine> {
 public:
  CSpellLanguages();
  ~CSpellLanguages();

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(LONG Index, ISpellLanguage** SpellLanguage) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;

 private:
  HRESULT MakeItem(LANGUAGES language, ISpellLanguage** out);

};
