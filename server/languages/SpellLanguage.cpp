/*
 * Answers the two properties of one spelling language: its identifier, which Init must have stored
 * beforehand, and the engine, which is asked of the owner on each call while the object is locked.
 */
#include "SpellLanguage.h"

#include "../core/FuncTrace.h"
#include "LanguageOwner.h"

CSpellLanguage::CSpellLanguage() { TAV_RECORD(morlisk::kInformation, "CSpellLanguage.CSpellLanguage Return ", 0); }
CSpellLanguage::~CSpellLanguage() { TAV_RECORD(morlisk::kInformation, "CSpellLanguage.~CSpellLanguage Return ", 0); }

STDMETHODIMP CSpellLanguage::get_ID(LANGUAGES* ID) {
  TAV_TRACE("SpellLanguage.get_ID", "LANGUAGES=0x%x", ID);
  TAV_RETURN(tav::languages::AnswerValue(_tavTrace, ID, m_language, "ID"));
}

STDMETHODIMP CSpellLanguage::get_Engine(IEngine** Engine) {
  TAV_TRACE("SpellLanguage.get_Engine", "LPIENGINE=0x%x", Engine);
  ObjectLock lock(this);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}
