/*
 * Looks up a language in the engine and picks one field of the LANGUAGE_INFO it fills in. Texts
 * come back as new BSTRs and numbers as LONG; the output is written only on success.
 */
#include "LanguageInfo.h"

#include "LanguageOwner.h"
#include "Quenbase.h"

namespace tav::languages {

HRESULT GetLanguageText(LANGUAGES language, LanguageText field, BSTR* text) {
  LANGUAGE_INFO info;
  const HRESULT hr = kRecGetLanguageInfo(language, &info);
  if (FAILED(hr)) return hr;
  const char* value = field == LanguageText::kName        ? info.name
                      : field == LanguageText::kIso639_1  ? info.iso639_1
                      : field == LanguageText::kIso639_2B ? info.iso639_2b
                      : field == LanguageText::kIso639_3  ? info.iso639_3
                                                          : info.win;
  // A null text in the description also gives null here and so ends as E_OUTOFMEMORY. The caller
  // owns the BSTR and must free it.
  BSTR made = AnsiToBstr(value);
  if (!made) return E_OUTOFMEMORY;
  *text = made;
  return S_OK;
}

HRESULT GetLanguageNumber(LANGUAGES language, LanguageNumber field, LONG* value) {
  LANGUAGE_INFO info;
  const HRESULT hr = kRecGetLanguageInfo(language, &info);
  if (FAILED(hr)) return hr;
  *value = field == LanguageNumber::kGroup       ? info.group
           : field == LanguageNumber::kContinent ? info.continent
           : field == LanguageNumber::kWindowsId ? static_cast<LONG>(info.winLangId)
                                                 : static_cast<LONG>(info.modules);
  // Passes on the engine's own code, so a success other than S_OK reaches the caller.
  return hr;
}

}  // namespace tav::languages
