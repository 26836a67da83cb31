/*
 * Describes one interface language from the identifier that Init stored. The identifier is
 * answered directly, while both names are fetched again on each request through GetLanguageText,
 * with a selector choosing the kind of text.
 */
#include "UILanguage.h"

#include "../core/FuncTrace.h"
#include "LanguageOwner.h"
#include "LanguageInfo.h"

CUILanguage::CUILanguage() { TAV_RECORD(morlisk::kInformation, "CUILanguage.CUILanguage Return ", 0); }
CUILanguage::~CUILanguage() { TAV_RECORD(morlisk::kInformation, "CUILanguage.~CUILanguage Return ", 0); }

STDMETHODIMP CUILanguage::get_ID(LANGUAGES* ID) {
  TAV_TRACE("UILanguage.get_ID", "LANGUAGES=0x%x", ID);
  TAV_RETURN(tav::languages::AnswerValue(_tavTrace, ID, m_language, "ID"));
}

STDMETHODIMP CUILanguage::get_Name(BSTR* Name) {
  TAV_TRACE("UILanguage.get_Name", "outResult=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = tav::languages::GetLanguageText(m_language, tav::languages::LanguageText::kName, Name);
  // Running out of memory is not an engine error, so it is returned without the message that
  // blames kRecGetLanguageInfo.
  if (hr < 0 && hr != E_OUTOFMEMORY) TAV_ERROR(": function kRecGetLanguageInfo failed! RECERR=", hr);
  // The text is read for the trace only after success, when Name has been filled.
  if (SUCCEEDED(hr)) TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(hr);
}

STDMETHODIMP CUILanguage::get_Name_639_2B(BSTR* Name) {
  TAV_TRACE("UILanguage.get_Name_639_2B", "pstrName=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // Same lookup as get_Name with another selector; a failure is passed on without a message of its
  // own.
  const HRESULT hr = tav::languages::GetLanguageText(m_language, tav::languages::LanguageText::kIso639_2B, Name);
  if (SUCCEEDED(hr)) TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(hr);
}

STDMETHODIMP CUILanguage::get_Engine(IEngine** Engine) {
  TAV_TRACE("UILanguage.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}
