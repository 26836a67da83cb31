// The vertical dictionaries of an owner (the engine or a document): the dictionaries the
// engine offers, in the order of its walk, found by position or by name, and enabled or
// disabled by name in the owner's settings collection. Nothing is cached: every member
// walks the engine's list anew.
#pragma once

#include <strings.h>

#include "LanguageObject.h"
#include "ChildItems.h"
#include "VerticalDictionary.h"

template <class Owner>
class CVerticalDictionaries
    : public CLanguageObject<IVerticalDictionaries, &IID_IVerticalDictionaries, &CLSID_VerticalDictionaries, Owner> {
  using Item = CVerticalDictionary<Owner>;
  using NameSlot = char[quenbase::kVerticalNameSize];

 public:
  CVerticalDictionaries() {
    TAV_RECORD(morlisk::kInformation, "CVerticalDictionaries.CVerticalDictionaries Return ", 0);
  }
  ~CVerticalDictionaries() {
    TAV_RECORD(morlisk::kInformation, "CVerticalDictionaries.~CVerticalDictionaries Return ", 0);
  }

  HRESULT FinalConstruct() { return this->ConstructInOwnerSession(m_session); }

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override {
    TAV_TRACE("VerticalDictionaries.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
    const HRESULT hr = tav::languages::NewChildEnum(_tavTrace, NewEnum, [&](CEnum::Items& items) {
      int language = LANG_SIZE;
      NameSlot name = {};
      RECERR rc = kRecGetFirstVerticalDict(&language, name);
      while (rc == 0) {
        IVerticalDictionary* item = nullptr;
        if (SUCCEEDED(MakeItem(language, name, &item))) tav::languages::AppendChild(items, item);
        rc = kRecGetNextVerticalDict(&language, name);
        if (rc < 0) TAV_ERROR(": function kRecGetNextVerticalDict failed! HRESULT = ", rc);
      }
      return S_OK;
    });
    TAV_RETURN(hr);
  }
  // A number counts from 0 in walk order; a string is always a name (any letter case).
  STDMETHOD(get_Item)(VARIANT Index, IVerticalDictionary** VerticalDictionary) override {
    TAV_TRACE("VerticalDictionaries.get_Item", "Index=%i, LPIVERTICALDICTIONARY=0x%x", Index.vt, VerticalDictionary);
    ATL::CComVariant index;
    HRESULT hr = index.Copy(&Index);
    if (FAILED(hr)) TAV_RETURN(hr);
    std::string wanted;
    const bool byName = index.vt == VT_BSTR;
    if (byName) {
      if (!index.bstrVal) TAV_RETURN(E_INVALIDARG);
      wanted = tav::languages::BstrToAnsi(index.bstrVal);
    } else {
      hr = index.ChangeType(VT_I4);
      if (FAILED(hr)) TAV_RETURN(hr);
    }
    LONG remaining = byName ? 0 : index.lVal;
    int language = LANG_SIZE;
    NameSlot name = {};
    RECERR rc = kRecGetFirstVerticalDict(&language, name);
    while (rc == 0) {
      if (byName ? ::strcasecmp(name, wanted.c_str()) == 0 : remaining == 0) break;
      --remaining;
      rc = kRecGetNextVerticalDict(&language, name);
      if (rc < 0) TAV_ERROR(": function kRecGetNextVerticalDict failed! HRESULT = ", rc);
    }
    if (rc < 0) TAV_RETURN(rc);
    if (rc == quenbase::SPL_NOMORE_WARN) TAV_RETURN(DISP_E_BADINDEX);
    if (!VerticalDictionary) TAV_RETURN(E_POINTER);
    TAV_RETURN(MakeItem(language, name, VerticalDictionary));
  }
  STDMETHOD(get_Count)(LONG* Count) override {
    TAV_TRACE("VerticalDictionaries.get_Count", "Count=0x%x", Count);
    if (!Count) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    LONG count = 0;
    const HRESULT hr = Walk([&](int, const char*) { ++count; });
    *Count = count;
    TAV_VALUE("Count", *Count);
    TAV_RETURN(hr);
  }
  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("VerticalDictionaries.get_Engine", "LPIENGINE=0x%x", Engine);
    TAV_RETURN(tav::languages::OwnerEngine(this->GetUnknown(), Engine));
  }
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("VerticalDictionaries.get_Document", "LPIDOCUMENT=0x%x", Document);
    TAV_RETURN(tav::languages::OwnerDocument(this->GetUnknown(), Document));
  }
  // Enables every dictionary the walk delivers; the list is sized by what the walk found,
  // so a list that grew meanwhile is never written past its end.
  STDMETHOD(EnableAll)() override {
    TAV_TRACE("VerticalDictionaries.EnableAll", "");
    LONG count = 0;
    HRESULT hr = get_Count(&count);
    if (FAILED(hr)) TAV_RETURN(hr);
    if (count == 0) return S_OK;
    std::vector<std::string> names;
    hr = Walk([&](int, const char* name) { names.emplace_back(name); });
    if (FAILED(hr)) TAV_RETURN(hr);
    const tav::languages::NameSlots slots = tav::languages::NameSlotsOf(names);
    if (!slots) TAV_RETURN(E_OUTOFMEMORY);
    hr = kRecSetVerticalDictionaries(m_session, slots.get(), static_cast<int>(names.size()));
    if (SUCCEEDED(hr))
      tav::languages::NotifyOwnerChange(this->GetUnknown(), tav::languages::kVerticalDictionariesChanged);
    TAV_RETURN(hr);
  }
  STDMETHOD(DisableAll)() override {
    TAV_TRACE("VerticalDictionaries.DisableAll", "");
    const HRESULT hr = kRecSetVerticalDictionaries(m_session, nullptr, 0);
    if (SUCCEEDED(hr))
      tav::languages::NotifyOwnerChange(this->GetUnknown(), tav::languages::kVerticalDictionariesChanged);
    TAV_RETURN(hr);
  }

 private:
  // visit(language, name) for every entry of the engine's walk; the answer that ended it.
  template <class Visit>
  static HRESULT Walk(Visit&& visit) {
    int language = LANG_SIZE;
    NameSlot name = {};
    RECERR rc = kRecGetFirstVerticalDict(&language, name);
    while (rc == 0) {
      name[sizeof name - 1] = '\0';
      visit(language, name);
      rc = kRecGetNextVerticalDict(&language, name);
    }
    return rc;
  }
  HRESULT MakeItem(int language, const char* name, IVerticalDictionary** out) {
    return tav::languages::MakeChild<Item>(
        this, out, [&](Item& item) { item.Init(m_session, static_cast<LANGUAGES>(language), name); });
  }

  LONG m_session = 0;
};
