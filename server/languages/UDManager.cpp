/*
 * Opens, creates, saves, imports and exports a user dictionary in a settings collection that
 * belongs to this object. A dictionary is either a plain file or embedded in a document; an
 * embedded one is exported to a temporary copy, opened from there, and on saving written to a
 * second temporary file that the document imports. Open and Create demand that none is open, and
 * Close makes room for the next. Save picks its target from the stored name, embedded flag and
 * document ID, and SaveAs is built from Save, Close and Open.
 */
#include "UDManager.h"

#include "../core/FuncTrace.h"
#include "LanguageOwner.h"
#include "Quenbase.h"

namespace {

// The document members the manager uses, reached by their dispatch identifiers.
constexpr DISPID kDocumentUniqueID = 0x66, kDocumentCDImport = 0x46, kDocumentCDExport = 0x47;
constexpr DISPID kDocumentsItem = 0, kDocumentsCount = 1;
constexpr LONG kCustomDataUserDictionary = 0;  // CD_USERDICT
constexpr int kTemporaryNameSize = 260;
constexpr OLECHAR kTemporaryPrefix[] = u"Tavrelix UD ";

HRESULT GetLong(IDispatch* object, DISPID member, LONG* value) {
  ATL::CComVariant result;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  HRESULT hr = object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                              nullptr);
  // The property may come back in another type, so it is converted to VT_I4 first. The caller's
  // value is written only on success, which lets it preset a fallback such as -1.
  if (SUCCEEDED(hr)) hr = result.ChangeType(VT_I4);
  if (SUCCEEDED(hr)) *value = result.lVal;
  return hr;
}

// Document.CDImport or CDExport(CD_USERDICT, name, file).
HRESULT CustomData(IDispatch* document, DISPID member, BSTR name, const std::u16string& file) {
  ATL::CComVariant args[3];
  // Automation takes arguments last to first, so args[2] is the method's first parameter and
  // args[0], the file, its last.
  args[2] = kCustomDataUserDictionary;
  args[1] = name ? name : u"";
  args[0] = file.c_str();
  DISPPARAMS params = {args, nullptr, 3, 0};
  return document->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

}  // namespace

CUDManager::CUDManager() { TAV_RECORD(morlisk::kInformation, "CUDManager.CUDManager Return ", 0); }
CUDManager::~CUDManager() { TAV_RECORD(morlisk::kInformation, "CUDManager.~CUDManager Return ", 0); }

HRESULT CUDManager::FinalConstruct() {
  LONG engineSession = 0;
  HRESULT hr = ConstructInOwnerSession(engineSession);
  if (SUCCEEDED(hr)) {
    m_session = kRecCreateSettingsCollection(engineSession);
    if (m_session == -1) hr = E_OUTOFMEMORY;
  }
  TAV_RECORD(morlisk::kInformation, "CUDManager.FinalConstruct Return ", hr);
  return hr;
}

// The settings collection goes with the dictionary it holds; a temporary copy of an
// embedded dictionary still open is deleted too.
void CUDManager::FinalRelease() {
  DeleteTemporaryCopy();
  if (m_session != -1) kRecDeleteSettingsCollection(m_session);
  m_session = -1;
  if (m_pSections) m_pSections->Release();
  m_pSections = nullptr;
  CLanguageObject::FinalRelease();
  TAV_RECORD(morlisk::kInformation, "CUDManager.FinalRelease Return ", 0);
}

void CUDManager::DeleteTemporaryCopy() {
  if (!m_copy.empty()) DeleteFileW(m_copy.c_str());
  m_copy.clear();
}

// Only an open dictionary is "already open"; any other failure of the engine is its own.
HRESULT CUDManager::CheckNoneOpen(const CFuncTrace& _tavTrace) {
  int state = 0;
  const HRESULT hr = kRecGetUDState(m_session, &state);
  // The test is reversed: SPL_NOINIT_ERR, the engine's answer when no dictionary is open, is the
  // result wanted here, and a successful query is what leads to E_ACCESSDENIED.
  if (hr == quenbase::SPL_NOINIT_ERR) return S_OK;
  if (FAILED(hr)) {
    TAV_ERROR(": function kRecGetUDState failed! HRESULT = ", hr);
    return hr;
  }
  TAV_ERROR(": another UD is already open!");
  TAV_ERROR(": function kRecGetUDState failed! HRESULT = ", E_ACCESSDENIED);
  return E_ACCESSDENIED;
}

HRESULT CUDManager::TemporaryFile(const CFuncTrace& _tavTrace, std::u16string& path) {
  OLECHAR name[kTemporaryNameSize] = {};
  // The path is set only on success, and from then on the caller has to delete the file.
  const HRESULT hr = kRecGetTmpFileNameW(0, kTemporaryPrefix, 0, name, kTemporaryNameSize);
  if (FAILED(hr)) TAV_ERROR(": function kRecGetTmpFileName failed! RECERR=", hr);
  else path = name;
  return hr;
}

HRESULT CUDManager::FindDocument(const CFuncTrace& _tavTrace, IDispatch** document) {
  *document = nullptr;
  ATL::CComPtr<IEngine> engine;
  ATL::CComPtr<IDocuments> documents;
  LONG count = 0;
  HRESULT hr = get_Engine(&engine);
  if (SUCCEEDED(hr)) hr = engine->get_Documents(&documents);
  if (SUCCEEDED(hr) && documents) hr = GetLong(documents, kDocumentsCount, &count);
  // Positions run from 0 to count - 1. A document whose ID cannot be read is passed over. If none
  // matches, or the engine or its documents could not be reached, the answer is E_ACCESSDENIED.
  for (LONG i = 0; SUCCEEDED(hr) && documents && i < count; ++i) {
    ATL::CComVariant index(i), item;
    DISPPARAMS params = {&index, nullptr, 1, 0};
    LONG id = -1;
    if (FAILED(documents->Invoke(kDocumentsItem, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params, &item,
                                 nullptr, nullptr)) ||
        item.vt != VT_DISPATCH || !item.pdispVal || FAILED(GetLong(item.pdispVal, kDocumentUniqueID, &id)) ||
        id != m_documentID)
      continue;
    *document = item.pdispVal;
    (*document)->AddRef();
    return S_OK;
  }
  TAV_ERROR(": pointer to a Document is wrong!");
  return E_ACCESSDENIED;
}

STDMETHODIMP CUDManager::Open(BSTR UDName, IDocument* Document) {
  TAV_TRACE("UDManager.Open", "UDName=%ws, LPIDOCUMENT=0x%x", UDName, Document);
  ObjectLock lock(this);
  HRESULT hr = CheckNoneOpen(_tavTrace);
  if (FAILED(hr)) TAV_RETURN(hr);
  std::u16string path = UDName ? UDName : u"";
  std::u16string copy;
  LONG documentID = -1;
  // The engine opens dictionaries from files, so a document's dictionary is exported to a
  // temporary copy first, and UDName serves only as its name inside the document.
  if (Document) {
    hr = TemporaryFile(_tavTrace, copy);
    if (FAILED(hr)) TAV_RETURN(hr);
    hr = CustomData(Document, kDocumentCDExport, UDName, copy);
    if (SUCCEEDED(hr)) hr = GetLong(Document, kDocumentUniqueID, &documentID);
    if (FAILED(hr)) {
      TAV_ERROR(": Document.CDExport failed! hr = ", hr);
      DeleteFileW(copy.c_str());
      TAV_RETURN(hr);
    }
    path = copy;
  }
  hr = kRecSetUserDictionaryW(m_session, path.c_str(), nullptr);
  if (FAILED(hr)) TAV_ERROR(": function kRecSetUserDictionary failed! RECERR=", hr);
  if (SUCCEEDED(hr)) {
    hr = kRecOpenMaintenanceUD(m_session);
    if (FAILED(hr)) TAV_ERROR(": function kRecOpenMaintenanceUD failed! RECERR=", hr);
  }
  if (FAILED(hr)) {
    // The file is not in m_copy yet, so DeleteTemporaryCopy would miss it and it has to be deleted
    // here.
    if (!copy.empty()) DeleteFileW(copy.c_str());
    TAV_RETURN(hr);
  }
  // The members change only after the engine has opened the dictionary, so a failed Open leaves
  // them as they were.
  m_name = UDName;
  m_embedded = Document ? VARIANT_TRUE : VARIANT_FALSE;
  if (Document) m_documentID = documentID;
  m_copy = copy;
  TAV_RETURN(S_OK);
}

STDMETHODIMP CUDManager::Create() {
  TAV_TRACE("UDManager.Create", "");
  ObjectLock lock(this);
  HRESULT hr = CheckNoneOpen(_tavTrace);
  if (FAILED(hr)) TAV_RETURN(hr);
  // Create passes null where Open passes a path, and it stores no name; SaveAs can supply one.
  hr = kRecSetUserDictionaryW(m_session, nullptr, nullptr);
  if (FAILED(hr)) {
    TAV_ERROR(": function kRecSetUserDictionary failed! RECERR=", hr);
    TAV_RETURN(hr);
  }
  hr = kRecOpenMaintenanceUD(m_session);
  if (FAILED(hr)) TAV_ERROR(": function kRecOpenMaintenanceUD failed! RECERR=", hr);
  TAV_RETURN(hr);
}

// Closes without saving. Only the manager's own temporary copy is ever deleted, never a
// file a client named.
STDMETHODIMP CUDManager::Close() {
  TAV_TRACE("UDManager.Close", "");
  ObjectLock lock(this);
  const HRESULT hr = kRecCloseMaintenanceUD(m_session);
  // With nothing open, Close succeeds at once. Any other answer, even a failure, leads on to the
  // cleanup. The document ID may stay, because FindDocument is called only while m_embedded is
  // true.
  if (hr == quenbase::SPL_NOINIT_ERR) TAV_RETURN(S_OK);
  DeleteTemporaryCopy();
  m_embedded = VARIANT_FALSE;
  m_name.Empty();
  TAV_RETURN(hr);
}

STDMETHODIMP CUDManager::Save() {
  TAV_TRACE("UDManager.Save", "");
  ObjectLock lock(this);
  HRESULT hr = S_OK;
  if (m_embedded != VARIANT_TRUE) {
    hr = kRecSaveUDW(m_session, m_name, UDSS_ORIGINAL);
    if (FAILED(hr)) TAV_ERROR(": function kRecSaveUD failed! RECERR=", hr);
    TAV_RETURN(hr);
  }
  ATL::CComPtr<IDispatch> document;
  // The document is looked up before anything is written, so a document that is gone ends the save
  // without a temporary file to clean up.
  hr = FindDocument(_tavTrace, &document);
  if (FAILED(hr)) TAV_RETURN(hr);
  std::u16string file;
  hr = TemporaryFile(_tavTrace, file);
  if (FAILED(hr)) TAV_RETURN(hr);
  hr = kRecSaveUDW(m_session, file.c_str(), UDSS_ORIGINAL);
  if (FAILED(hr)) TAV_ERROR(": function kRecSaveUD failed! RECERR=", hr);
  if (SUCCEEDED(hr)) {
    hr = CustomData(document, kDocumentCDImport, m_name, file);
    if (FAILED(hr)) TAV_ERROR(": Document.CDImport failed! hr = ", hr);
  }
  // This file only carried the data to the document and goes whether or not the import succeeded;
  // m_copy, from which the dictionary was opened, is left in place.
  DeleteFileW(file.c_str());
  TAV_RETURN(hr);
}

// Saves to the new place; on success closes and opens the dictionary there. A failed save
// leaves the manager as it was.
STDMETHODIMP CUDManager::SaveAs(BSTR UDName, IDocument* Document) {
  TAV_TRACE("UDManager.SaveAs", "UDName=%ws, Doc=0x%x", UDName, Document);
  ObjectLock lock(this);
  // Save reads its target from the members, so the old values are kept aside while the new target
  // is tried, and put back if Save fails.
  ATL::CComBSTR name(m_name);
  const LONG documentID = m_documentID;
  const VARIANT_BOOL embedded = m_embedded;
  // With -1 Save fails in FindDocument, unless a document reports that very ID.
  if (Document && FAILED(GetLong(Document, kDocumentUniqueID, &m_documentID))) m_documentID = -1;
  m_name = UDName;
  m_embedded = Document ? VARIANT_TRUE : VARIANT_FALSE;
  HRESULT hr = Save();
  if (FAILED(hr)) {
    m_name.Attach(name.Detach());
    m_documentID = documentID;
    m_embedded = embedded;
    TAV_RETURN(hr);
  }
  // From here nothing is rolled back. Going from embedded a to file b, Save has written b, Close
  // drops the temporary copy of a, and Open loads b; UDName is passed because Close empties
  // m_name.
  hr = Close();
  if (SUCCEEDED(hr)) hr = Open(UDName, Document);
  TAV_RETURN(hr);
}

STDMETHODIMP CUDManager::Export(BSTR UDName, UDSAVESTYLE Style) {
  TAV_TRACE("UDManager.Export", "strUDName=%ws, eStyle=%i", UDName, Style);
  ObjectLock lock(this);
  // The document is not written to; an embedded dictionary is exported only while its document can
  // still be found.
  if (m_embedded == VARIANT_TRUE) {
    ATL::CComPtr<IDispatch> document;
    const HRESULT found = FindDocument(_tavTrace, &document);
    if (FAILED(found)) TAV_RETURN(found);
  }
  const HRESULT hr = kRecSaveUDW(m_session, UDName, Style);
  if (FAILED(hr)) TAV_ERROR(": function kRecSaveUD failed! RECERR=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUDManager::Import(BSTR UDName, VARIANT_BOOL KeepSections, BSTR Section) {
  TAV_TRACE("UDManager.Import", "strUDName=%ws, bKeepSections=%i, strSection=%ws", UDName, KeepSections, Section);
  ObjectLock lock(this);
  if (!UDName || !*UDName) {
    TAV_ERROR(": empty UD name!");
    TAV_RETURN(E_INVALIDARG);
  }
  const std::string section = tav::languages::BstrToAnsi(Section);
  // The pointer value -1 takes the place of a section name when sections are to be kept, and
  // Section is then ignored. Only VARIANT_TRUE selects this: a caller passing 1 gets the named
  // section.
  const HRESULT hr = kRecAddListUDW(m_session, UDName,
                                    KeepSections == VARIANT_TRUE ? reinterpret_cast<LPCSTR>(-1) : section.c_str());
  if (FAILED(hr)) TAV_ERROR(": function kRecAddListUDW failed! RECERR=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUDManager::get_IsDirty(VARIANT_BOOL* IsDirty) {
  TAV_TRACE("UDManager.get_IsDirty", "outResult=0x%x", IsDirty);
  ObjectLock lock(this);
  if (!IsDirty) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  int state = 0;
  const HRESULT hr = kRecGetUDState(m_session, &state);
  // No open dictionary counts as not dirty, not as an error.
  if (hr == quenbase::SPL_NOINIT_ERR) {
    *IsDirty = VARIANT_FALSE;
    TAV_RETURN(S_OK);
  }
  if (FAILED(hr)) {
    TAV_ERROR(": function kRecGetUDState failed! RECERR=", hr);
    TAV_RETURN(hr);
  }
  *IsDirty = state ? VARIANT_TRUE : VARIANT_FALSE;
  TAV_RETURN(hr);
}

STDMETHODIMP CUDManager::get_Name(BSTR* Name) {
  TAV_TRACE("UDManager.get_Name", "outResult=0x%x", Name);
  ObjectLock lock(this);
  const HRESULT hr = m_name.CopyTo(Name);
  if (FAILED(hr)) {
    TAV_ERROR(": CComBSTR.CopyTo failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  if (*Name) TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(S_OK);
}

STDMETHODIMP CUDManager::get_Embedded(VARIANT_BOOL* Embedded) {
  TAV_TRACE("UDManager.get_Embedded", "Embedded=0x%x", Embedded);
  ObjectLock lock(this);
  if (!Embedded) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Embedded = m_embedded;
  TAV_RETURN(S_OK);
}

STDMETHODIMP CUDManager::get_Engine(IEngine** Engine) {
  TAV_TRACE("UDManager.get_Engine", "Engine=0x%x", Engine);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}

STDMETHODIMP CUDManager::get_UDSections(IUDSections** UDSections) {
  TAV_TRACE("UDManager.get_UDSections", "LPIUDSECTIONS=0x%x", UDSections);
  // The sections are an interface of the object's own unknown; QueryInterface adds the reference
  // the client must release.
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IUDSections, reinterpret_cast<void**>(UDSections)));
}

// The ID is that of the manager's own settings collection, not of the engine session it was
// created from. FinalRelease deletes the collection, so the ID must not be used after that.
STDMETHODIMP CUDManager::get_SessionID(LONG* SessionID) {
  TAV_TRACE("UDManager.get_SessionID", "SessionId=0x%x", SessionID);
  if (!SessionID) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *SessionID = m_session;
  TAV_RETURN(S_OK);
}
