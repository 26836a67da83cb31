/*
 * Covers the page object's lifetime, its simple properties and the search for the document that
 * holds the page now. The properties call m_Page directly, so SetHubPage must have run before they
 * are used; the single-flag ones share GetStateBit and PutStateBit. The engine and document
 * interfaces are not in the page's own COM map, so Self()->QueryInterface gets them through the
 * owner. get_Document and get_SessionID both rely on CurrentDocument, which asks Holds whether the
 * page is still where it was made and otherwise tries the engine's other documents.
 */
#include "Page.h"

#include "Pages.h"
#include "core/FuncTrace.h"

namespace {

// VARIANT_TRUE is -1, not 1, so a C++ bool cannot simply be cast.
VARIANT_BOOL AsBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// ---------------------------------------------------------------------------
// Lifetime.

CKitPage::CKitPage() {
  TAV_TRACE("CKitPage.CKitPage", "");
  TAV_INFO(" Return ", S_OK);
}

CKitPage::~CKitPage() {
  TAV_TRACE("CKitPage.~CKitPage", "");
  ReleaseZoneCollections();
  ReleaseResultChildren();
  m_Page.clear();
  m_DLMManager.clear();
  // FinalRelease releases the marshaler too and nulls the pointer, so this test keeps it from
  // being released twice.
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  TAV_INFO(" Return ", S_OK);
}

HRESULT CKitPage::LockedInternalQueryInterface(REFIID riid, void** ppv) {
  // The map's cache entries fill members such as m_pOCRZones and m_pImage on first request. The
  // lock stops two threads from each creating the same child.
  ObjectLock lock(this);
  return _InternalQueryInterface(riid, ppv);
}

// Each step runs only if those before it succeeded. The collection sets the hub page after
// construction, so nothing here may use m_Page.
HRESULT CKitPage::FinalConstruct() {
  TAV_TRACE("CKitPage.FinalConstruct", "");
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  ATL::CComPtr<_IPrivateDocument> document;
  if (SUCCEEDED(hr)) hr = Self()->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&document));
  ATL::CComPtr<IUnknown> environmentUnknown;
  DM::IP<DM::IDuskmere> environment;
  if (SUCCEEDED(hr)) hr = document->get_DMPtr(&environmentUnknown);
  if (SUCCEEDED(hr)) {
    // The assignment asks the object for IDuskmere and leaves environment null when it has no such
    // interface.
    environment = environmentUnknown.p;
    if (!environment) hr = E_FAIL;
  }
  if (SUCCEEDED(hr)) {
    environment->GetDLMManager(&m_DLMManager);
    // This is the session of the document the page was made in; CurrentSession falls back on it
    // when the current document cannot supply one.
    document->get_SessionID(&m_SessionID);
  }
  TAV_INFO(" Return ", hr);
  TAV_EXIT(hr);
}

void CKitPage::FinalRelease() {
  TAV_TRACE("CKitPage.FinalRelease", "");
  // The cached children go first, while m_Page and m_DLMManager are still set.
  ReleaseZoneCollections();
  ReleaseImage();
  ReleaseResultChildren();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  m_Page.clear();
  m_DLMManager.clear();
  TAV_INFO(" Return ", S_OK);
}

// ---------------------------------------------------------------------------
// _IPrivatePage

STDMETHODIMP CKitPage::get_PAGEPtr(IUnknown** Unknown) {
  if (!Unknown) {
    TAV_RECORD(morlisk::kError, "CKitPage.get_PAGEPtr: invalid parameter!");
    return E_POINTER;
  }
  *Unknown = m_Page ? static_cast<IUnknown*>(m_Page.get()) : m_Page.raw();
  // The caller gets a reference of its own and must release it. A page object with no hub page
  // answers with an error instead of a null success.
  if (*Unknown) {
    (*Unknown)->AddRef();
    return S_OK;
  }
  TAV_RECORD(morlisk::kError, "CKitPage.get_PAGEPtr: Ptr value is NULL!");
  return Error(E_NOINTERFACE);
}

// Looked up anew on each call, because a page that has moved reports the session of its new
// document.
STDMETHODIMP CKitPage::get_SessionID(LONG* SessionID) {
  TAV_TRACE("CKitPage.get_SessionID", "SessionID=0x%x", SessionID);
  if (!SessionID) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *SessionID = CurrentSession();
  TAV_VALUE("Property", *SessionID);
  TAV_RETURN(S_OK);
}

// ---------------------------------------------------------------------------
// The page's own state, read live from the hub page.

STDMETHODIMP CKitPage::get_PageNumber(LONG* PageNumber) {
  TAV_TRACE("KitPage.get_PageNumber", "PageNumber=0x%x", PageNumber);
  if (!PageNumber) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // Read into a local so that the caller's variable stays untouched when the call fails.
  LONG index = -1;
  const HRESULT hr = m_Page->GetIndex(&index);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *PageNumber = index;
  TAV_VALUE("PageNumber", index);
  TAV_RETURN(hr);
}

// Tests one flag of the state word: with state 6, bit 4 gives 6 & 4 = 4 and so VARIANT_TRUE, while
// bit 1 gives 0 and VARIANT_FALSE. On failure value is left as it was.
HRESULT CKitPage::GetStateBit(const CFuncTrace& _tavTrace, LONG bit, VARIANT_BOOL* value) {
  if (!value) {
    TAV_INVALID_PARAMETER();
    return E_POINTER;
  }
  LONG state = 0;
  const HRESULT hr = m_Page->GetState(&state);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    return hr;
  }
  *value = AsBool((state & bit) != 0);
  return hr;
}

HRESULT CKitPage::PutStateBit(const CFuncTrace& _tavTrace, LONG bit, VARIANT_BOOL value) {
  // A caller that passes 1 for true clears the bit, since only -1 counts as set.
  const bool set = value == VARIANT_TRUE;
  // The first argument holds the bits to set and the second those to clear, so the other flags
  // keep their values and no separate read of the state is needed.
  const HRESULT hr = m_Page->ChangeState(set ? bit : 0, set ? 0 : bit);
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

STDMETHODIMP CKitPage::get_Active(VARIANT_BOOL* Active) {
  TAV_TRACE("KitPage.get_Active", "Active=0x%x", Active);
  TAV_RETURN(GetStateBit(_tavTrace, PS_ACTIVE, Active));
}

STDMETHODIMP CKitPage::get_Preprocessed(VARIANT_BOOL* Preprocessed) {
  TAV_TRACE("KitPage.get_Preprocessed", "Preprocessed=0x%x", Preprocessed);
  TAV_RETURN(GetStateBit(_tavTrace, PS_PREPROCESSED, Preprocessed));
}

STDMETHODIMP CKitPage::get_Recognized(VARIANT_BOOL* Recognized) {
  TAV_TRACE("KitPage.get_Recognized", "Recognized=0x%x", Recognized);
  TAV_RETURN(GetStateBit(_tavTrace, PS_RECOGNIZED, Recognized));
}

STDMETHODIMP CKitPage::get_FindAdditionalZones(VARIANT_BOOL* Find) {
  TAV_TRACE("KitPage.get_FindAdditionalZones", "Find=0x%x", Find);
  TAV_RETURN(GetStateBit(_tavTrace, PS_FAZ, Find));
}

STDMETHODIMP CKitPage::put_FindAdditionalZones(VARIANT_BOOL Find) {
  TAV_TRACE("KitPage.put_FindAdditionalZones", "Find=%d", Find);
  TAV_RETURN(PutStateBit(_tavTrace, PS_FAZ, Find));
}

STDMETHODIMP CKitPage::get_KeepZoneOrder(VARIANT_BOOL* Keep) {
  TAV_TRACE("KitPage.get_KeepZoneOrder", "Keep=0x%x", Keep);
  TAV_RETURN(GetStateBit(_tavTrace, PS_KEEPZONEODER, Keep));
}

STDMETHODIMP CKitPage::put_KeepZoneOrder(VARIANT_BOOL Keep) {
  TAV_TRACE("KitPage.put_KeepZoneOrder", "Keep=%d", Keep);
  TAV_RETURN(PutStateBit(_tavTrace, PS_KEEPZONEODER, Keep));
}

STDMETHODIMP CKitPage::get_Bookmarked(VARIANT_BOOL* Bookmarked) {
  TAV_TRACE("KitPage.get_Bookmarked", "Bookmarked=0x%x", Bookmarked);
  TAV_RETURN(GetStateBit(_tavTrace, PS_BOOKMARKED, Bookmarked));
}

STDMETHODIMP CKitPage::put_Bookmarked(VARIANT_BOOL Bookmarked) {
  TAV_TRACE("KitPage.put_Bookmarked", "Bookmarked=%d", Bookmarked);
  TAV_RETURN(PutStateBit(_tavTrace, PS_BOOKMARKED, Bookmarked));
}

STDMETHODIMP CKitPage::get_State(LONG* State) {
  TAV_TRACE("KitPage.get_State", "State=0x%x", State);
  if (!State) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // The whole word is returned, with the flags that have properties of their own and whatever
  // other bits the hub keeps.
  LONG state = 0;
  const HRESULT hr = m_Page->GetState(&state);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *State = state;
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::get_UniqueID(LONG* ID) {
  TAV_TRACE("KitPage.get_UniqueID", "ID=0x%x", ID);
  if (!ID) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = m_Page->GetUniqueID(ID);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::get_Selected(VARIANT_BOOL* Selected) {
  TAV_TRACE("KitPage.get_Selected", "Selected=0x%x", Selected);
  if (!Selected) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  LONG selected = 0;
  const HRESULT hr = m_Page->IsSelected(&selected);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *Selected = AsBool(selected != 0);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::put_Selected(VARIANT_BOOL Selected) {
  TAV_TRACE("KitPage.put_Selected", "Selected=%d", Selected);
  // As with the state bits, only exactly VARIANT_TRUE selects; 1 deselects the page.
  const HRESULT hr = Selected == VARIANT_TRUE ? m_Page->Select() : m_Page->Deselect();
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::get_Note(BSTR* Note) {
  TAV_TRACE("KitPage.get_Note", "Note=0x%x", Note);
  if (!Note) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::ICVVar> value;
  const OLECHAR* text = nullptr;
  HRESULT hr = m_Page->GetNote(&value);
  // A missing value object is a failure, whereas a null text inside one is a success that returns
  // a null BSTR.
  if (SUCCEEDED(hr)) hr = value ? value->GetAsString(&text) : E_FAIL;
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  // The caller owns this copy and frees it. The null test on text tells an absent note from a
  // failed allocation.
  BSTR copy = text ? SysAllocString(text) : nullptr;
  if (text && !copy) {
    TAV_FAILED(E_OUTOFMEMORY);
    TAV_RETURN(E_OUTOFMEMORY);
  }
  *Note = copy;
  TAV_VALUE("Note", static_cast<const OLECHAR*>(text ? text : u""));
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::put_Note(BSTR Note) {
  TAV_TRACE("KitPage.put_Note", "Note=%ws", Note);
  const HRESULT hr = m_Page->SetNote(Note);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::get_Engine(IEngine** Engine) {
  TAV_TRACE("KitPage.get_Engine", "Engine=0x%x", Engine);
  TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CKitPage::get_Document(IDocument** Document) {
  TAV_TRACE("KitPage.get_Document", "Document=0x%x", Document);
  if (!Document) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Document = nullptr;
  ATL::CComPtr<IDocument> document;
  // The result is null on failure; on success Detach passes the reference to the caller.
  const HRESULT hr = CurrentDocument(document);
  if (SUCCEEDED(hr)) *Document = document.Detach();
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// The page's current document. The hub moves a page object between documents as it is, so
// a page object may outlive its place in the document it was made in.

bool CKitPage::Holds(IDocument* document) {
  // Checks a single slot instead of searching the list: the hub page's current index is looked up
  // in the document's pages, and the page found there must be the same object. If the page has
  // index 2, only item 2 is compared. A null document, a negative index or any failed call counts
  // as not held.
  DM::IP<DM::IDMPages> pages;
  DM::IP<DM::IDMPage> found;
  LONG index = -1;
  if (!document || !m_Page || FAILED(m_Page->GetIndex(&index)) || index < 0) return false;
  if (FAILED(CPages::GetPages(document, pages)) || FAILED(pages->Item(index, &found)) || !found) return false;
  return static_cast<IUnknown*>(found.get()) == static_cast<IUnknown*>(m_Page.get());
}

HRESULT CKitPage::CurrentDocument(ATL::CComPtr<IDocument>& document) {
  // Emptied first, because the query writes straight into the pointer and a reference already
  // there would be lost.
  document.Release();
  HRESULT hr = Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(&document));
  // A page that never moved ends here, without a walk through the engine's documents. A failed
  // query ends here too, with its error.
  if (FAILED(hr) || Holds(document)) return hr;
  ATL::CComPtr<IEngine> engine;
  ATL::CComPtr<IDocuments> documents;
  LONG count = 0;
  // If the engine or its document list cannot be reached, the search is skipped and the original
  // document is still returned with S_OK.
  if (SUCCEEDED(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(&engine))) &&
      SUCCEEDED(engine->get_Documents(&documents)) && documents && SUCCEEDED(documents->get_Count(&count))) {
    // For a page made in document A and since moved to position 2 of B, A's item 2 is missing or a
    // different page, so the loop goes on until B's item 2 matches. A document that cannot be
    // fetched is passed over.
    for (LONG i = 0; i < count; ++i) {
      ATL::CComPtr<IDocument> other;
      if (SUCCEEDED(documents->get_Item(i, &other)) && Holds(other)) {
        document = other;
        return S_OK;
      }
    }
  }
  return S_OK;  // in no document of the engine: the page stays with the one it was made in
}

LONG CKitPage::CurrentSession() {
  ATL::CComPtr<IDocument> document;
  ATL::CComPtr<_IPrivateDocument> inner;
  // Starts from the session stored at construction, so a failure in the lookups below still yields
  // a usable number and the caller sees no error.
  LONG session = m_SessionID;
  if (SUCCEEDED(CurrentDocument(document)) &&
      SUCCEEDED(document->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&inner)))) {
    inner->get_SessionID(&session);
  }
  return session;
}
