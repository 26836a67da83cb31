// One vertical dictionary of a collection: its name and language as the engine's walk gave
// them, whether its name is in the collection's enabled list, and its identifier in the
// checker's list. Every call looks the name up anew.
#pragma once

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "LanguageObject.h"
#include "../core/FuncTrace.h"
#include "LanguageOwner.h"
#include "QuenbaseLanguages.h"
#include "Tavrelix.h"
#include "atl/atl.h"

// Declared only, because the collection's header includes this one; the name is needed here as the
// owner type of the item class.
template <class Owner>
class CVerticalDictionaries;

namespace tav::languages {
// A zeroed list of count name slots (null without memory).
using NameSlots = std::unique_ptr<char[][quenbase::kVerticalNameSize]>;
// The trailing parentheses zero every slot, which gives each name its terminator, and the nothrow
// form makes a failed allocation a null that callers must test.
inline NameSlots MakeNameSlots(size_t count) {
  return NameSlots(new (std::nothrow) char[count][quenbase::kVerticalNameSize]());
}
// Packs names into the fixed-size slots the engine expects. One slot more than needed is
// allocated, so an empty list still yields a real buffer: three names give four slots, the last
// left zero. Longer names are cut to the slot size less one, keeping the terminator. Callers pass
// names.size() as the count, not the number of slots.
inline NameSlots NameSlotsOf(const std::vector<std::string>& names) {
  NameSlots slots = MakeNameSlots(names.size() + 1);
  for (size_t i = 0; slots && i < names.size(); ++i) names[i].copy(slots[i], quenbase::kVerticalNameSize - 1);
  return slots;
}
}  // namespace tav::languages

template <class Owner>
class CVerticalDictionary
    : public CLanguageObject<IVerticalDictionary, &IID_IVerticalDictionary, &CLSID_VerticalDictionary,
                             CVerticalDictionaries<Owner>> {
 public:
  CVerticalDictionary() { TAV_RECORD(morlisk::kInformation, "CVerticalDictionary.CVerticalDictionary Return ", 0); }
  ~CVerticalDictionary() { TAV_RECORD(morlisk::kInformation, "CVerticalDictionary.~CVerticalDictionary Return ", 0); }

  // Must run before any other member; the collection calls it for each item it makes. The name is
  // copied, so the caller may reuse its buffer for the next step of the walk.
  void Init(LONG session, LANGUAGES language, const char* name) {
    m_session = session;
    m_language = language;
    m_name = name;
  }

  STDMETHOD(get_Language)(LANGUAGES* Language) override {
    TAV_TRACE("VerticalDictionary.get_Language", "LANGUAGES=0x%x", Language);
    if (!Language) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    *Language = m_language;
    TAV_NOTE(": <Language=", *Language, ">");
    TAV_RETURN(S_OK);
  }
  STDMETHOD(get_Name)(BSTR* Name) override {
    TAV_TRACE("VerticalDictionary.get_Name", "outResult=0x%x", Name);
    if (!Name) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    *Name = tav::languages::AnsiToBstr(m_name.c_str());
    // A null result of the conversion is reported as lack of memory.
    if (!*Name) TAV_RETURN(E_OUTOFMEMORY);
    TAV_NOTE(": <Name=", static_cast<const OLECHAR*>(*Name), ">");
    TAV_RETURN(S_OK);
  }
  STDMETHOD(put_Enabled)(VARIANT_BOOL Enabled) override {
    TAV_TRACE("VerticalDictionary.put_Enabled", "Enabled=%i", Enabled);
    bool changed = false;
    const HRESULT hr = Write(_tavTrace, Enabled, changed);
    // The owner is told only if the engine's list was really rewritten; enabling a dictionary that
    // is already enabled sends nothing. Write has returned by now, so the collection's lock is no
    // longer held during the notification.
    if (changed) tav::languages::NotifyOwnerChange(this->GetUnknown(), tav::languages::kVerticalDictionariesChanged);
    TAV_RETURN(hr);
  }
  STDMETHOD(get_Enabled)(VARIANT_BOOL* Enabled) override {
    TAV_TRACE("VerticalDictionary.get_Enabled", "Enabled=0x%x", Enabled);
    if (!Enabled) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    *Enabled = VARIANT_FALSE;
    std::vector<std::string> names;
    // If the list cannot be read, the caller sees VARIANT_FALSE together with the failure.
    const HRESULT hr = EnabledNames(_tavTrace, names);
    if (FAILED(hr)) TAV_RETURN(hr);
    // Names match in any letter case, as they do in Write, so both agree on whether the dictionary
    // is listed.
    for (const std::string& name : names)
      if (::strcasecmp(name.c_str(), m_name.c_str()) == 0) *Enabled = VARIANT_TRUE;
    TAV_NOTE(": <bEnabled=", *Enabled, ">");
    TAV_RETURN(hr);
  }
  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("VerticalDictionary.get_Engine", "LPIENGINE=0x%x", Engine);
    TAV_RETURN(tav::languages::OwnerEngine(this->GetUnknown(), Engine));
  }
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("VerticalDictionary.get_Document", "LPIDOCUMENT=0x%x", Document);
    TAV_RETURN(tav::languages::OwnerDocument(this->GetUnknown(), Document));
  }
  // The checker's identifier of the name; a name it does not list answers E_OUTOFMEMORY.
  STDMETHOD(get_NameID)(LONG* ID) override {
    TAV_TRACE("VerticalDictionary.get_NameID", "pdwNameID=0x%x", ID);
    if (!ID) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    char record[96] = {};
    int id = 0;
    uint64_t count = 0;
    bool found = false;
    // The count comes from the first call alone and serves as a test for an empty list; the walk
    // itself ends at the first answer that is not 0.
    for (RECERR rc = ChkGetFirstLangExtDict(record, &id, &count); rc == 0 && count > 0;
         rc = ChkGetNextLangExtDict(record, &id)) {
      // Ends the record by force, so the comparison below cannot run past the buffer.
      record[sizeof record - 1] = '\0';
      // The name starts 12 bytes into the record and must match exactly, letter case included.
      found = std::strcmp(record + 12, m_name.c_str()) == 0;
      if (found) break;
    }
    if (!found) {
      TAV_FAILED(E_OUTOFMEMORY);
      TAV_NOTE(": <NameID=", 0, ">");
      TAV_RETURN(E_OUTOFMEMORY);
    }
    *ID = id;
    TAV_NOTE(": <NameID=", *ID, ">");
    TAV_RETURN(S_OK);
  }

 private:
  // Adds or removes the name in the session's enabled list under the collection's lock, so
  // that changes made at once through several items are not lost. The list is written only
  // when its length changes.
  HRESULT Write(const CFuncTrace& _tavTrace, VARIANT_BOOL enabled, bool& changed) {
    // The lock belongs to the collection, so it covers all its items, and it is held from reading
    // the list until writing it back. Without it, two items could read the same list and the later
    // write would drop the earlier change.
    ATL::CComObjectLockT<ATL::CComMultiThreadModel> lock(this->m_pOwner);
    std::vector<std::string> names;
    HRESULT hr = EnabledNames(_tavTrace, names);
    if (FAILED(hr)) return hr;
    const size_t before = names.size();
    auto match = std::find_if(names.begin(), names.end(),
                              [&](const std::string& name) { return ::strcasecmp(name.c_str(), m_name.c_str()) == 0; });
    const bool listed = match != names.end();
    // Only VARIANT_TRUE, which is -1, enables; any other value, 1 included, takes the name out.
    if (listed && enabled != VARIANT_TRUE)
      names.erase(match);
    else if (!listed && enabled == VARIANT_TRUE)
      names.push_back(m_name);
    // An unchanged length means nothing to do. With three names listed, disabling one of them
    // leaves two and is written, while enabling one of them leaves three and returns here with
    // changed still false.
    if (names.size() == before) return hr;
    const tav::languages::NameSlots slots = tav::languages::NameSlotsOf(names);
    if (!slots) {
      TAV_ERROR(": out of memory!");
      return E_OUTOFMEMORY;
    }
    // The call replaces the whole list, so the names that stay enabled have to be passed again.
    hr = kRecSetVerticalDictionaries(m_session, slots.get(), static_cast<int>(names.size()));
    if (FAILED(hr)) TAV_ERROR(": function kRecSetVerticalDictionaries failed! HRESULT = ", hr);
    changed = SUCCEEDED(hr);
    return hr;
  }

  // The collection's enabled names, never more than the engine's list held when read.
  HRESULT EnabledNames(const CFuncTrace& _tavTrace, std::vector<std::string>& names) {
    int number = 0;
    // A first call without a buffer only asks how many names there are.
    HRESULT hr = kRecGetVerticalDictionaries(m_session, nullptr, 0, &number);
    if (FAILED(hr)) {
      TAV_ERROR(": function kRecGetVerticalDictionaries(0) failed! HRESULT = ", hr);
      return hr;
    }
    // Nothing enabled is a success that leaves names empty.
    if (number <= 0) return hr;
    const tav::languages::NameSlots slots = tav::languages::MakeNameSlots(static_cast<size_t>(number));
    if (!slots) {
      TAV_ERROR(": out of memory!");
      return E_OUTOFMEMORY;
    }
    int copied = 0;
    hr = kRecGetVerticalDictionaries(m_session, slots.get(), number, &copied);
    if (FAILED(hr)) {
      TAV_ERROR(": function kRecGetVerticalDictionaries failed! HRESULT = ", hr);
      return hr;
    }
    // The list may change between the two calls, so the smaller number is used: with room for 2
    // and an answer of 3, two slots are read. The length is bounded because a full slot may lack a
    // terminator. Names are appended, so the caller passes an empty vector.
    for (int i = 0; i < std::min(number, copied); ++i)
      names.emplace_back(slots[i], strnlen(slots[i], quenbase::kVerticalNameSize));
    return hr;
  }

  // Holds LANG_NO until Init supplies the language from the walk.
  LANGUAGES m_language = LANG_NO;
  std::string m_name;
  LONG m_session = 0;
};
