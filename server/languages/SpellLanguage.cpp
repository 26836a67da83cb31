#include "SpellLanguage.h"

#include "../core/FuncTrace.h"
#include "LanguageOwner.h"

CSpellLanguage::CSpellLanguage() { TAV_RECORD(morlisk::kInformation, "CSpellLanguage.CSpellLanguage Return ", 0); }
CSpellLanguage::~CSpellLanguage() { TAV_RECORD(morlisk::kInformation, "CSpellLanguage.~CSpellLanguage Return ", 0); }

HRESULT CSpellLanguage::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }
void CSpellLanguage::FinalRelease() {
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

STDMETHODIMP CSpellLanguage::get_ID(LANGUAGES* ID) {
  TAV_TRACE("SpellLanguage.get_ID", "LANGUAGES=0x%x", ID);
  if (!ID) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *ID = m_language;
  TAV_VALUE("ID", *ID);
  TAV_RETURN(S_OK);
}

STDMETHODIMP CSpellLanguage::get_Engine(IEngine** Engine) {
  TAV_TRACE("SpellLanguage.get_Engine", "LPIENGINE=0x%x", Engine);
  ObjectLock lock(this);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}
