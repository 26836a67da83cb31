// The engine's fixed description of a language, field by field.
#pragma once

#include "Tavrelix.h"
#include "platform.h"

namespace tav::languages {

enum class LanguageText { kName, kIso639_1, kIso639_2B, kIso639_3, kWindows };
enum class LanguageNumber { kGroup, kContinent, kWindowsId, kModules };

// A new BSTR of the field in *text: the engine's failure as it is (*text untouched), or
// E_OUTOFMEMORY.
HRESULT GetLanguageText(LANGUAGES language, LanguageText field, BSTR* text);
// The field in *value; the engine's own result.
HRESULT GetLanguageNumber(LANGUAGES language, LanguageNumber field, LONG* value);

}  // namespace tav::languages
