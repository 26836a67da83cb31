/*
 * Offers a fixed table of interface languages as a COM collection. Enumeration, lookup and count
 * all read the same table, and MakeItem creates a fresh language object for each request, so no
 * items are kept between calls.
 */
#include "UILanguages.h"

#include <iterator>

#include "ChildItems.h"
#include "../core/FuncTrace.h"
#include "LanguageOwner.h"

namespace {

// The order is visible to callers, as an index is a position in this table: 0 gives LANG_ENG and
// 11 gives LANG_JPN.
constexpr LANGUAGES kUILanguages[] = {LANG_ENG, LANG_GER, LANG_FRE, LANG_DUT, LANG_SWE, LANG_SPA,
                                      LANG_ITA, LANG_BRA, LANG_RUS, LANG_POL, LANG_TUR, LANG_JPN};
// Derived from the table, so adding a language also moves the limit that get_Item checks.
constexpr LONG kCount = static_cast<LONG>(std::size(kUILanguages));

}  // namespace

CUILanguages::CUILanguages() { TAV_RECORD(morlisk::kInformation, "CUILanguages.CUILanguages Return ", 0); }
CUILanguages::~CUILanguages() { TAV_RECORD(morlisk::kInformation, "CUILanguages.~CUILanguages Return ", 0); }

HRESULT CUILanguages::MakeItem(LANGUAGES language, IUILanguage** out) {
  return tav::languages::MakeChild<CUILanguage>(this, out, [&](CUILanguage& item) { item.Init(language); });
}

STDMETHODIMP CUILanguages::get__NewEnum(IUnknown** NewEnum) {
  TAV_TRACE("UILanguages.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
  const HRESULT hr = tav::languages::NewChildEnum(_tavTrace, NewEnum, [&](CEnum::Items& items) {
    for (LANGUAGES language : kUILanguages) {
      IUILanguage* item = nullptr;
      // A language whose object cannot be made is left out, and the enumeration still succeeds.
      if (SUCCEEDED(MakeItem(language, &item))) tav::languages::AppendChild(items, item);
    }
    return S_OK;
  });
  TAV_RETURN(hr);
}

STDMETHODIMP CUILanguages::get_Item(LONG Index, IUILanguage** UILanguage) {
  TAV_TRACE("UILanguages.get_Item", "Index=%i, LPIUILANGUAGE=0x%x", Index, UILanguage);
  // Indices count from 0. The unsigned comparison rejects both ends at once: -1 becomes
  // 4294967295, which is above 12, and 12 itself is refused too.
  if (static_cast<uint32_t>(Index) >= static_cast<uint32_t>(kCount)) {
    TAV_ERROR(": Index parameter is invalid!");
    TAV_RETURN(DISP_E_BADINDEX);
  }
  TAV_RETURN(MakeItem(kUILanguages[Index], UILanguage));
}

STDMETHODIMP CUILanguages::get_Count(LONG* Count) {
  TAV_TRACE("UILanguages.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Count = kCount;
  TAV_NOTE(": <Count=", *Count, ">");
  TAV_RETURN(S_OK);
}

STDMETHODIMP CUILanguages::get_Engine(IEngine** Engine) {
  TAV_TRACE("UILanguages.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}
