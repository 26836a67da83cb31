// The document's selections of a preprocess template, a zone template, training data and a
// user dictionary, each a file named by its path or custom data stored in the document
// (embedded, kept as the stored item's full path), and the application of a zone or
// preprocess template to its pages as an instant workflow.
#include <cstdio>
#include <cwchar>
#include <string>

#include "CustomDataHandler.h"
#include "Document.h"
#include "DocumentOperation.h"
#include "Quenbase.h"
#include "core/FuncTrace.h"
#include "core/TempFile.h"
#include "workflow/WFTempValues.h"

namespace {

constexpr const char* kPreprocessTemplateSetting = "Tavrelix.Document.PreprocessTemplate";
constexpr const char* kZoneTemplateSetting = "Tavrelix.Document.ZoneTemplate";

// Custom-data kinds (CD_TYPE) of the selections.
constexpr LONG kUserDictionaryKind = 0, kTrainingKind = 1, kZoneTemplateKind = 2, kPreprocessTemplateKind = 4;
// Change kinds sent to the document's companions.
constexpr LONG kUserDictionaryChange = 0, kTrainingChange = 2, kZoneTemplateChange = 8;
// Workflow types of template application.
constexpr LONG kPreprocessWorkflow = 8, kZoneTemplateWorkflow = 13;

// Longest path the engine reads back, terminator included.
constexpr int kPathUnits = 4096;

}  // namespace

// Turns a name into the string that gets stored: the full path from Name2FullPath for an embedded
// item, otherwise the name itself. Only VARIANT_TRUE (-1) selects the embedded branch, so an
// embedded value of 1 is taken as a file path. A null name that is not embedded gives an empty
// string, which ClearSelection relies on; the test of m_str therefore catches a failed allocation,
// not an empty name.
HRESULT CKitDocument::TemplatePath(BSTR name, VARIANT_BOOL embedded, LONG kind, ATL::CComBSTR& path) {
  if (embedded == VARIANT_TRUE) return Name2FullPath(kind, name, path);
  path = name ? name : u"";
  return path.m_str ? S_OK : E_OUTOFMEMORY;
}

// S_FALSE counts as nothing changed: the caller gets S_OK and the document is not marked modified.
// Unlike the other three setters, this one sends no change to the companions.
STDMETHODIMP CKitDocument::SetPreprocessTemplate(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitDocument.SetPreprocessTemplate", "Name=%ws, Embedded=%i", Name, Embedded);
  ATL::CComBSTR path;
  HRESULT hr = TemplatePath(Name, Embedded, kPreprocessTemplateKind, path);
  if (SUCCEEDED(hr)) hr = SetSettingString(kPreprocessTemplateSetting, path);
  if (FAILED(hr)) TAV_RETURN(hr);
  if (hr == S_FALSE) TAV_RETURN(S_OK);
  TAV_RETURN(MarkModified(S_OK));
}

STDMETHODIMP CKitDocument::SetZoneTemplate(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitDocument.SetZoneTemplate", "Name=%ws, Embedded=%i", Name, Embedded);
  ATL::CComBSTR path;
  HRESULT hr = TemplatePath(Name, Embedded, kZoneTemplateKind, path);
  if (SUCCEEDED(hr)) hr = SetSettingString(kZoneTemplateSetting, path);
  if (FAILED(hr)) TAV_RETURN(hr);
  // Sent before the S_FALSE test, so the companions are told even when the setting comes back as
  // unchanged. The two ZoningSettingsChanged events and the modified mark follow only on another
  // success code.
  SendDocChangeEvent(kZoneTemplateChange);
  if (hr == S_FALSE) TAV_RETURN(S_OK);
  CProxyIDocumentEvents<CKitDocument>::Fire_ZoningSettingsChanged(Face(), m_UniqueID);
  CProxyDDocumentEvents<CKitDocument>::Fire_ZoningSettingsChanged(Face(), m_UniqueID);
  TAV_RETURN(MarkModified(S_OK));
}

// Shared body of the two template getters, which differ only in setting key and kind. It reads the
// stored path and lets FullPath2Name split it into a name and the embedded flag. The caller's
// trace object is passed in, so what is logged here belongs to the public method's trace. Both out
// pointers are required; on success Name is a new BSTR that the caller frees.
HRESULT CKitDocument::GetTemplate(const CFuncTrace& _tavTrace, const char* key, LONG kind, BSTR* Name,
                                  VARIANT_BOOL* Embedded) {
  if (!Name || !Embedded) {
    TAV_INVALID_PARAMETER();
    return E_POINTER;
  }
  ATL::CComBSTR path;
  HRESULT hr = GetSettingString(key, path);
  if (SUCCEEDED(hr)) hr = FullPath2Name(path, kind, Name, Embedded);
  if (FAILED(hr)) {
    TAV_ERROR(": function FullPath2Name failed! HRESULT = ", hr);
    return hr;
  }
  TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name ? *Name : u""));
  return hr;
}

STDMETHODIMP CKitDocument::GetPreprocessTemplate(BSTR* Name, VARIANT_BOOL* Embedded) {
  TAV_TRACE("KitDocument.GetPreprocessTemplate", "Name=0x%x, Embedded=0x%x", Name, Embedded);
  TAV_RETURN(GetTemplate(_tavTrace, kPreprocessTemplateSetting, kPreprocessTemplateKind, Name, Embedded));
}

STDMETHODIMP CKitDocument::GetZoneTemplate(BSTR* Name, VARIANT_BOOL* Embedded) {
  TAV_TRACE("KitDocument.GetZoneTemplate", "Name=0x%x, Embedded=0x%x", Name, Embedded);
  TAV_RETURN(GetTemplate(_tavTrace, kZoneTemplateSetting, kZoneTemplateKind, Name, Embedded));
}

STDMETHODIMP CKitDocument::SetTrainingData(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitDocument.SetTrainingData", "Name=%ws, Embedded=0x%x", Name, Embedded);
  ATL::CComBSTR path;
  HRESULT hr = TemplatePath(Name, Embedded, kTrainingKind, path);
  // The training file goes to the engine session, not to the document's settings. No S_FALSE is
  // singled out here, so every successful call notifies the companions and marks the document
  // modified, even if the same file is set again.
  if (SUCCEEDED(hr)) hr = kRecSetTrainingFileNameW(m_SessionID, path);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  SendDocChangeEvent(kTrainingChange);
  TAV_RETURN(MarkModified(S_OK));
}

STDMETHODIMP CKitDocument::GetTrainingData(BSTR* Name, VARIANT_BOOL* Embedded) {
  TAV_TRACE("KitDocument.GetTrainingData", "Name=0x%x, Embedded=0x%x", Name, Embedded);
  if (!Name || !Embedded) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // The engine is told the full 4096 units, which leaves room for 4095 characters and the
  // terminator. Passing c_str() on cuts the zero-filled buffer at its first terminator.
  std::u16string path(kPathUnits, u'\0');
  HRESULT hr = kRecGetTrainingFileNameW(m_SessionID, path.data(), kPathUnits);
  if (SUCCEEDED(hr)) hr = FullPath2Name(path.c_str(), kTrainingKind, Name, Embedded);
  if (FAILED(hr)) {
    TAV_ERROR(": function FullPath2Name failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name ? *Name : u""));
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::SetUserDictionary(BSTR Name, VARIANT_BOOL Embedded, VARIANT SectionName) {
  TAV_TRACE("KitDocument.SetUserDictionary", "Name=%ws, bEmbedded=%i, SectionName=%i", Name, Embedded,
            SectionName.vt);
  // Only a non-null VT_BSTR counts as a section. Any other variant, such as an empty one or a
  // string passed by reference, means an empty section name.
  const OLECHAR* section = SectionName.vt == VT_BSTR && SectionName.bstrVal ? SectionName.bstrVal : u"";
  ATL::CComBSTR path;
  HRESULT hr = TemplatePath(Name, Embedded, kUserDictionaryKind, path);
  if (SUCCEEDED(hr)) hr = kRecSetUserDictionaryW(m_SessionID, path, section);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  SendDocChangeEvent(kUserDictionaryChange);
  TAV_RETURN(MarkModified(S_OK));
}

STDMETHODIMP CKitDocument::GetUserDictionary(BSTR* Name, VARIANT_BOOL* Embedded, VARIANT* SectionName) {
  TAV_TRACE("KitDocument.GetUserDictionary", "Name=0x%x, Embedded=0x%x, SectionName=0x%x", Name, Embedded,
            SectionName);
  // SectionName may be null when the caller does not want the section, as in ClearSelection; the
  // other two are required.
  if (!Name || !Embedded) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  std::u16string path(kPathUnits, u'\0'), section(kPathUnits, u'\0');
  HRESULT hr = kRecGetUserDictionaryW(m_SessionID, path.data(), kPathUnits, section.data(), kPathUnits);
  // Results are gathered in locals, so a failure as late as the copy of the section leaves the
  // caller's arguments untouched. The name is then freed below, and SysFreeString accepts the null
  // of an earlier failure.
  BSTR name = nullptr;
  VARIANT_BOOL embedded = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = FullPath2Name(path.c_str(), kUserDictionaryKind, &name, &embedded);
  BSTR sectionCopy = nullptr;
  if (SUCCEEDED(hr) && SectionName) {
    sectionCopy = SysAllocString(section.c_str());
    if (!sectionCopy) hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    SysFreeString(name);
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  // Handed out only on success.
  *Name = name;
  *Embedded = embedded;
  if (SectionName) {
    // The caller must have initialised this VARIANT, because whatever it holds is freed before the
    // new string goes in. The string then belongs to the caller.
    VariantClear(SectionName);
    SectionName->vt = VT_BSTR;
    SectionName->bstrVal = sectionCopy;
  }
  TAV_VALUE("Name", static_cast<const OLECHAR*>(name ? name : u""));
  TAV_RETURN(hr);
}

// An embedded item's full path ends in a separator ("|", else "\", else "/"), the kind's key,
// "_" and the item's number (at most six digits); the number names the user name in the
// kind's name map. Anything else is a file path, handed back as it is.
HRESULT CKitDocument::FullPath2Name(const OLECHAR* fullPath, LONG kind, BSTR* name, VARIANT_BOOL* embedded) {
  if (!name || !embedded) return E_POINTER;
  const OLECHAR* key = CustomDataHandler::KeyFromType(kind);
  if (!fullPath || !key) return E_INVALIDARG;
  const std::u16string path(fullPath);
  // The last "|" wins wherever it stands; a backslash is looked for only in a path without "|",
  // and "/" only when neither occurs. With K as the kind's key, "a|b/K_1" leaves "b/K_1" as the
  // rest, which does not begin with "K_", so it stays a file path.
  size_t separator = path.rfind(u'|');
  if (separator == std::u16string::npos) separator = path.rfind(u'\\');
  if (separator == std::u16string::npos) separator = path.rfind(u'/');
  ATL::CComBSTR userName;
  if (separator != std::u16string::npos) {
    // With K as the key, "store|K_12" gives the rest "K_12" and the prefix "K_", hence the number
    // "12". The rest must be longer than the prefix, so "K_" alone yields no number.
    const std::u16string rest = path.substr(separator + 1), prefix = std::u16string(key) + u"_";
    const std::u16string number = rest.size() > prefix.size() && rest.compare(0, prefix.size(), prefix) == 0
                                      ? rest.substr(prefix.size())
                                      : std::u16string();
    // Six digits keep the key at 999999 or below, so the sum built from them cannot overflow a
    // LONG. A seventh digit makes the whole string a file path.
    const bool digits = !number.empty() && number.size() <= 6 &&
                        number.find_first_not_of(u"0123456789") == std::u16string::npos;
    if (digits) {
      LONG mapKey = 0;
      // For "12" the key runs 0, 1, 12.
      for (char16_t c : number) mapKey = mapKey * 10 + (c - u'0');
      // Attach takes over the returned BSTR without copying it, so userName frees it.
      userName.Attach(MappedKey2Name(kind, mapKey));
    }
  }
  // A well-formed number that maps to no user name leaves userName empty, and the full path is
  // then handed back as a file path with embedded false. The out arguments are written only after
  // the allocation has succeeded.
  const bool stored = userName.Length() > 0;
  BSTR result = SysAllocString(stored ? userName.m_str : fullPath);
  if (!result) return E_OUTOFMEMORY;
  *name = result;
  *embedded = stored ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CKitDocument::ApplyZoneTemplate(BSTR Name, VARIANT_BOOL Embedded, VARIANT Pages) {
  TAV_TRACE("KitDocument.ApplyZoneTemplate", "Name=%ws, Embedded=%i, Pages=%i", Name, Embedded, Pages.vt);
  const HRESULT hr = CommonApplyTemplate(Name, Embedded, kZoneTemplateWorkflow, &Pages, -1);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::ApplyPreprocessTemplate(BSTR Name, VARIANT_BOOL Embedded, VARIANT Pages) {
  TAV_TRACE("KitDocument.ApplyPreprocessTemplate", "Name=%ws, Embedded=%i, Pages=%i", Name, Embedded, Pages.vt);
  const HRESULT hr = CommonApplyTemplate(Name, Embedded, kPreprocessWorkflow, &Pages, -1);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// The template (a file, or a stored one exported to a private temporary file that is
// removed on every way out) applied by an instant workflow over the selected pages.
HRESULT CKitDocument::CommonApplyTemplate(BSTR name, VARIANT_BOOL embedded, LONG type, const VARIANT* pages,
                                          LONG pageIndex) {
  TAV_TRACE("KitDocument.CommonApplyTemplate", "strName=%ws, bEmbedded=%i, DM::EIWFType=%i, vPages=%i, lPageIndex=%i",
            name, embedded, type, pages ? static_cast<int>(pages->vt) : 0, pageIndex);
  const Operation operation(this);
  ATL::CComBSTR file(name ? name : u"");
  // Declared at function scope, not inside the embedded branch, because the workflow is given this
  // file's path: it has to exist until RunWorkflow has returned.
  TempFile temporary;
  if (embedded == VARIANT_TRUE) {
    // Workflow type 13 takes its template from kind 2 and type 8 from kind 4. Any other type is
    // refused before a temporary file is created; a template given as a plain file does not pass
    // through this check.
    const LONG kind = type == kZoneTemplateWorkflow ? kZoneTemplateKind : type == kPreprocessWorkflow ? kPreprocessTemplateKind : -1;
    if (kind < 0) {
      TAV_ERROR(": eWorkFlowType parameter is invalid!");
      TAV_EXIT(E_INVALIDARG);
    }
    HRESULT hr = temporary.Create(u"tdf");
    if (SUCCEEDED(hr)) hr = CDExport(static_cast<CD_TYPE>(kind), name, ATL::CComBSTR(temporary.Path().c_str()));
    // Whether creating the file or exporting into it failed, the caller sees E_INVALIDARG.
    if (FAILED(hr)) {
      TAV_INVALID_PARAMETER();
      TAV_EXIT(E_INVALIDARG);
    }
    file = temporary.Path().c_str();
  }
  // Catches a null or empty name of a plain file; an embedded template has been replaced by its
  // temporary path at this point.
  if (file.Length() == 0) {
    TAV_ERROR(": strFileName parameter is invalid!");
    TAV_EXIT(E_INVALIDARG);
  }
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = Handler(handler);
  // Clearing has to come before the SetTemp calls, or it would drop the parameters set for this
  // run.
  if (SUCCEEDED(hr)) hr = handler->ClearTempParams();
  if (FAILED(hr)) {
    TAV_ERROR(": CWFHandler::ClearTempParams failed! HRESULT = ", hr);
    TAV_EXIT(hr);
  }
  // The same path is set under both names whatever the type, so one sequence serves zone and
  // preprocess templates alike.
  hr = wftemp::SetTempText(handler, u"atmZoneTemplateFile", file);
  if (SUCCEEDED(hr)) hr = wftemp::SetTempText(handler, u"sipFILENAME", file);
  if (SUCCEEDED(hr)) hr = wftemp::SetTemp(handler, u"sipMANUAL", wftemp::BoolValue(false));
  if (FAILED(hr)) {
    TAV_ERROR(": CWFHandler::SetTempParam failed! HRESULT = ", hr);
    TAV_EXIT(hr);
  }
  hr = handler->CreateWF(type, nullptr, nullptr);
  if (FAILED(hr)) {
    TAV_ERROR(": CWFHandler::CreateWF failed! HRESULT = ", hr);
    TAV_EXIT(hr);
  }
  LONG set = 0, notSet = 0;
  // A null pages pointer is treated as an empty VARIANT. PageFilter turns the selection into the
  // two state values by which AddPagesByState picks the pages, which happens after CreateWF and
  // before the run.
  wftemp::PageFilter(pages ? *pages : VARIANT{}, set, notSet);
  hr = handler->AddPagesByState(set, notSet);
  ATL::CComPtr<IWFProcInfo> info;
  if (SUCCEEDED(hr)) hr = RunWorkflow(handler, info);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_EXIT(hr);
  }
  TAV_EXIT(MarkModified(S_OK));
}

// The selection of a kind through its getter and setter (the section only for the user
// dictionary); kinds without a selection give E_INVALIDARG.
HRESULT CKitDocument::GetSelection(LONG kind, BSTR* name, VARIANT_BOOL* embedded, VARIANT* section) {
  switch (kind) {
    case kUserDictionaryKind:
      return GetUserDictionary(name, embedded, section);
    case kTrainingKind:
      return GetTrainingData(name, embedded);
    case kZoneTemplateKind:
      return GetZoneTemplate(name, embedded);
    case kPreprocessTemplateKind:
      return GetPreprocessTemplate(name, embedded);
    default:
      return E_INVALIDARG;
  }
}

// The section goes to the setter as a plain structure copy, so its string still belongs to the
// caller. Kinds other than the user dictionary ignore it.
HRESULT CKitDocument::SetSelection(LONG kind, BSTR name, VARIANT_BOOL embedded, const VARIANT& section) {
  switch (kind) {
    case kUserDictionaryKind:
      return SetUserDictionary(name, embedded, section);
    case kTrainingKind:
      return SetTrainingData(name, embedded);
    case kZoneTemplateKind:
      return SetZoneTemplate(name, embedded);
    case kPreprocessTemplateKind:
      return SetPreprocessTemplate(name, embedded);
    default:
      return E_INVALIDARG;
  }
}

// Read and set again: an embedded selection then names the item of this document's own
// store, whatever store the path read back came from.
HRESULT CKitDocument::ReapplySelection(LONG kind) {
  ATL::CComBSTR name;
  VARIANT_BOOL embedded = VARIANT_FALSE;
  ATL::CComVariant section;
  // Only the user dictionary fills the section; for the other kinds it stays empty and is ignored
  // again on setting. The set runs through the public setters, so notifications and the modified
  // mark follow as for a call from outside.
  HRESULT hr = GetSelection(kind, &name, &embedded, kind == kUserDictionaryKind ? &section : nullptr);
  if (SUCCEEDED(hr)) hr = SetSelection(kind, name, embedded, section);
  return hr;
}

// A selection of the stored item of that name (in any letter case) becomes empty; any other
// selection, or one that cannot be read, stays (S_OK).
HRESULT CKitDocument::ClearSelection(LONG kind, const OLECHAR* removed) {
  // A file selection is kept even if its path equals the removed name, because only an embedded
  // one refers to the store.
  ATL::CComBSTR name;
  VARIANT_BOOL embedded = VARIANT_FALSE;
  if (!removed || FAILED(GetSelection(kind, &name, &embedded, nullptr)) || embedded != VARIANT_TRUE ||
      name.Length() == 0 || _wcsicmp(name, removed) != 0)
    return S_OK;
  // A null name with VARIANT_FALSE becomes an empty path in TemplatePath without a look into the
  // name map, so this works whether or not the item is still mapped. For the user dictionary the
  // empty variant empties the section as well.
  return SetSelection(kind, nullptr, VARIANT_FALSE, ATL::CComVariant());
}

HRESULT CKitDocument::Name2FullPath(LONG kind, BSTR name, ATL::CComBSTR& path) {
  std::u16string item, full;
  // Held over both steps, so the key found for the name and the full name built from it come from
  // one state of the document. The path is written only on success.
  ObjectLock lock(this);
  HRESULT hr = MappedName2Key(kind, name ? name : u"", item, false);
  if (SUCCEEDED(hr)) hr = CustomDataHandler::CDFullName(HubDocument(), kind, item.c_str(), full, false);
  if (SUCCEEDED(hr)) path = full.c_str();
  return hr;
}
