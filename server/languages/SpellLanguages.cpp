/*
 * Lists the engine's spelling languages by walking its first and next calls anew for each request.
 * The enumerator, the item lookup and the count share that one walk and differ in the visitor they
 * pass, which either takes every language or stops at the wanted position. Languages become child
 * objects through MakeItem.
 */
#include "SpellLanguages.h"

#include "ChildItems.h"
#include "../core/FuncTrace.h"
#include "LanguageOwner.h"
#include "Quenbase.h"

namespace {

// visit(position, language) for each language of the engine's walk while visit answers
// true; the answer that ended the walk.
template <class Visit>
HRESULT WalkSpellLanguages(Visit&& visit) {
  int language = LANG_NO;
  RECERR rc = kRecGetFirstSpellLanguage(&language);
  // Only 0 keeps the loop going, so a warning such as the end of the list stops it just as an
  // error does; callers must tell the two apart.
  for (LONG position = 0; rc == 0; ++position) {
    if (!visit(position, static_cast<LANGUAGES>(language))) return rc;
    rc = kRecGetNextSpellLanguage(&language);
  }
  return rc;
}

}  // namespace

CSpellLanguages::CSpellLanguages() { TAV_RECORD(morlisk::kInformation, "CSpellLanguages.CSpellLanguages Return ", 0); }
CSpellLanguages::~CSpellLanguages() { TAV_RECORD(morlisk::kInformation, "CSpellLanguages.~CSpellLanguages Return ", 0); }

HRESULT CSpellLanguages::MakeItem(LANGUAGES language, ISpellLanguage** out) {
  return tav::languages::MakeChild<CSpellLanguage>(this, out, [&](CSpellLanguage& item) { item.Init(language); });
}

STDMETHODIMP CSpellLanguages::get__NewEnum(IUnknown** NewEnum) {
  TAV_TRACE("SpellLanguages.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
  const HRESULT hr = tav::languages::NewChildEnum(_tavTrace, NewEnum, [&](CEnum::Items& items) {
    WalkSpellLanguages([&](LONG, LANGUAGES language) {
      ISpellLanguage* item = nullptr;
      if (SUCCEEDED(MakeItem(language, &item))) tav::languages::AppendChild(items, item);
      return true;
    });
    return S_OK;
  });
  TAV_RETURN(FAILED(hr) ? E_POINTER : hr);
}

STDMETHODIMP CSpellLanguages::get_Item(LONG Index, ISpellLanguage** SpellLanguage) {
  TAV_TRACE("SpellLanguages.get_Item", "Index=%i, LPISPELLLANGUAGE=0x%x", Index, SpellLanguage);
  if (!SpellLanguage || *SpellLanguage) {
    TAV_ERROR(": SpellLanguage parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (Index < 0) {
    TAV_ERROR(": Index parameter is invalid!");
    TAV_RETURN(DISP_E_BADINDEX);
  }
  LANGUAGES found = LANG_NO;
  // For Index 2 the visitor answers true at positions 0 and 1 and false at 2, so found holds the
  // third language and the code is still 0. If the list ends first, found is merely the last
  // language seen and must not be used.
  const HRESULT hr = WalkSpellLanguages([&](LONG position, LANGUAGES language) {
    found = language;
    return position < Index;
  });
  if (FAILED(hr)) TAV_RETURN(hr);
  if (hr == quenbase::SPL_NOMORE_WARN) TAV_RETURN(DISP_E_BADINDEX);
  TAV_RETURN(MakeItem(found, SpellLanguage));
}

STDMETHODIMP CSpellLanguages::get_Count(LONG* Count) {
  TAV_TRACE("SpellLanguages.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  LONG count = 0;
  // The visitor never stops the walk, so hr is the nonzero code that ended it.
  const HRESULT hr = WalkSpellLanguages([&](LONG, LANGUAGES) {
    ++count;
    return true;
  });
  *Count = count;
  TAV_VALUE("Count", *Count);
  TAV_RETURN(hr);
}

STDMETHODIMP CSpellLanguages::get_Engine(IEngine** Engine) {
  TAV_TRACE("SpellLanguages.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}
