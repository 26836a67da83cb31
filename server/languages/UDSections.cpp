/*
 * Presents the sections of the open user dictionary as a COM collection, keeping no list of its
 * own. The session identifier is fetched from the manager once, during construction, and each
 * engine call then works in that session. Lookups by position or name go through FindItem, which
 * yields a section name; MakeSection turns such a name into a section object. Adding and removing
 * change the dictionary in the engine directly, so a later count or enumeration sees the result.
 */
#include "UDSections.h"

#include <cstring>

#include "../core/FuncTrace.h"
#include "ChildItems.h"
#include "LanguageOwner.h"
#include "Quenbase.h"

namespace {
using SectionName = char[quenbase::kSectionNameSize];
}  // namespace

CUDSections::CUDSections() { TAV_RECORD(morlisk::kInformation, "CUDSections.CUDSections Return ", 0); }
CUDSections::~CUDSections() { TAV_RECORD(morlisk::kInformation, "CUDSections.~CUDSections Return ", 0); }

HRESULT CUDSections::FinalConstruct() {
  HRESULT hr = CLanguageObject::FinalConstruct();
  _IPrivateUDManager* manager = nullptr;
  // The manager is reached through its private interface, which is the source of the session
  // identifier; failing here or in get_SessionID fails the construction.
  if (SUCCEEDED(hr)) hr = GetUnknown()->QueryInterface(IID__IPrivateUDManager, reinterpret_cast<void**>(&manager));
  if (SUCCEEDED(hr)) {
    hr = manager->get_SessionID(&m_session);
    manager->Release();
  }
  TAV_RECORD(morlisk::kInformation, "CUDSections.FinalConstruct Return ", hr);
  return hr;
}

// The new section gets this collection as its owner, and the callback gives it the session and
// name it needs for its own calls.
HRESULT CUDSections::MakeSection(const char* name, IUDSection** out) {
  return tav::languages::MakeChild<CUDSection>(this, out, [&](CUDSection& section) { section.Init(m_session, name); });
}

// Resolves a selector to an index and fills in the name. A string is taken as a name, so the
// string "2" looks for a section called 2, while the integer 2 selects the section at index 2.
// Other types are tried as a number first and as text only if that conversion fails. A number the
// engine refuses is not retried as a name.
int CUDSections::FindItem(const VARIANT& item, SectionName& name) {
  // Callers may pass an uninitialised buffer, and the copy at the end adds no terminator, so the
  // zeros written here are what ends the string.
  std::memset(name, 0, sizeof name);
  ATL::CComVariant value;
  if (item.vt != VT_BSTR) {
    HRESULT hr = value.ChangeType(VT_INT, &item);
    if (SUCCEEDED(hr)) {
      // The engine does the range check: an answer other than 0, warnings included, counts as no
      // such section.
      if (kRecGetSectionA(m_session, value.intVal, name, sizeof name) == 0) return value.intVal;
      TAV_RECORD(morlisk::kError, "UDSections.FindItem: incorrect section number!");
      return -1;
    }
    TAV_RECORD(morlisk::kError, "UDSections.FindItem: function ChangeType failed! HRESULT = ", hr);
    hr = value.ChangeType(VT_BSTR, &item);
    if (FAILED(hr)) {
      TAV_RECORD(morlisk::kError, "UDSections.FindItem: function ChangeType failed! HRESULT = ", hr);
      return -1;
    }
  } else {
    value = item;
  }
  const std::string wanted = tav::languages::BstrToAnsi(value.bstrVal);
  int index = -1;
  // A name must leave room for its terminator, so one as long as the buffer is refused before the
  // engine is asked.
  if (wanted.size() >= sizeof name || kRecGetSectionIndexA(m_session, wanted.c_str(), &index) != 0) {
    TAV_RECORD(morlisk::kError, "UDSections.FindItem: item not found by name!");
    return -1;
  }
  // The name handed back is the caller's text as converted, not a spelling read from the engine.
  wanted.copy(name, sizeof name - 1);
  return index;
}

STDMETHODIMP CUDSections::get__NewEnum(IUnknown** NewEnum) {
  TAV_TRACE("UDSections.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
  // The callback captures by reference, so it has to run before this call returns. It answers S_OK
  // even after an engine failure, which is only logged; the enumerator then holds the sections
  // collected so far.
  const HRESULT hr = tav::languages::NewChildEnum(_tavTrace, NewEnum, [&](CEnum::Items& items) {
    SectionName name = {};
    HRESULT rc = kRecGetFirstSectionUDA(m_session, name, sizeof name);
    if (FAILED(rc)) TAV_ERROR(": function kRecGetFirstSectionUD failed! HRESULT = ", rc);
    // Any answer other than 0 ends the walk, be it the end of the list or an error. A section
    // whose object cannot be made is logged and left out, and the walk goes on.
    while (rc == 0) {
      IUDSection* section = nullptr;
      const HRESULT made = MakeSection(name, &section);
      if (SUCCEEDED(made)) tav::languages::AppendChild(items, section);
      else TAV_ERROR(": CreateInstance(CUDSection) failed! HRESULT = ", made);
      rc = kRecGetNextSectionUDA(m_session, name, sizeof name);
      if (FAILED(rc)) TAV_ERROR(": function kRecGetNextSectionUD failed! HRESULT = ", rc);
    }
    return S_OK;
  }, ": CreateInstance(IID_IEnumVARIANT) has been failed! HRESULT = ");
  TAV_RETURN(hr);
}

STDMETHODIMP CUDSections::get_Item(VARIANT Item, IUDSection** Section) {
  TAV_TRACE("UDSections.get_Item", "Item=%i, LPIUDSECTION=0x%x", Item.vt, Section);
  // The out pointer must point to a null pointer on entry; a leftover interface there would
  // otherwise be overwritten without being released.
  if (!Section || *Section) {
    TAV_ERROR(": Section parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  SectionName name;
  if (FindItem(Item, name) < 0) TAV_RETURN(DISP_E_BADINDEX);
  const HRESULT hr = MakeSection(name, Section);
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(CUDSection) failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUDSections::get_Count(LONG* Count) {
  TAV_TRACE("UDSections.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  int count = 0;
  // The local starts at 0, so the caller gets 0 when the engine fails without writing a count.
  const HRESULT hr = kRecGetSectionCount(m_session, &count);
  *Count = count;
  if (hr == quenbase::SPL_NOINIT_ERR) TAV_RETURN(S_OK);  // no dictionary open: no sections
  if (FAILED(hr)) {
    TAV_ERROR(": function kRecGetSectionCount failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  TAV_VALUE("Count", *Count);
  TAV_RETURN(S_OK);
}

STDMETHODIMP CUDSections::get_Engine(IEngine** Engine) {
  TAV_TRACE("UDSections.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}

STDMETHODIMP CUDSections::Add(BSTR NewSection, IUDSection** Section) {
  TAV_TRACE("UDSections.Add", "NewSection=%ws, LPIUDSECTION=0x%x", NewSection, Section);
  if (!Section || *Section) {
    TAV_ERROR(": Section parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (!NewSection) {
    TAV_ERROR(": NewSection parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  const std::string name = tav::languages::BstrToAnsi(NewSection);
  // The section has to exist in the engine before an object is made for it, since the object
  // carries just the session and the name.
  HRESULT hr = kRecCreateEmptySectionA(m_session, name.c_str());
  if (FAILED(hr)) {
    TAV_ERROR(": function kRecCreateEmptySection failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  hr = MakeSection(name.c_str(), Section);
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(CUDSection) failed! HRESULT = ", hr);
  // Success codes other than S_OK are folded into S_OK.
  TAV_RETURN(FAILED(hr) ? hr : S_OK);
}

STDMETHODIMP CUDSections::Remove(VARIANT Item) {
  TAV_TRACE("UDSections.Remove", "Item=%i", Item.vt);
  SectionName name;
  if (FindItem(Item, name) < 0) TAV_RETURN(DISP_E_BADINDEX);
  // The engine deletes by name, so a position was first translated into a name by FindItem.
  const HRESULT hr = kRecDeleteSectionUDA(m_session, name);
  if (FAILED(hr)) TAV_ERROR(": function kRecDeleteSectionUD failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

// From the last section to the first, stopping at the first answer that is not 0.
STDMETHODIMP CUDSections::RemoveAll() {
  TAV_TRACE("UDSections.RemoveAll", "");
  int count = 0;
  HRESULT hr = kRecGetSectionCount(m_session, &count);
  if (FAILED(hr)) {
    TAV_ERROR(": function kRecGetSectionCount failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  // Going backwards keeps the indices still to be visited valid: with three sections the order is
  // 2, 1, 0. Going forwards, deleting 0 would shift the others down.
  for (int index = count - 1; index >= 0 && hr == 0; --index) {
    SectionName name = {};
    hr = kRecGetSectionA(m_session, index, name, sizeof name);
    if (FAILED(hr)) TAV_ERROR(": function kRecGetSection failed! HRESULT = ", hr);
    if (hr != 0) break;
    hr = kRecDeleteSectionUDA(m_session, name);
    if (FAILED(hr)) TAV_ERROR(": function kRecDeleteSectionUD failed! HRESULT = ", hr);
  }
  // A warning stops the loop early but is reported as S_OK; only failures reach the caller.
  TAV_RETURN(FAILED(hr) ? hr : S_OK);
}
