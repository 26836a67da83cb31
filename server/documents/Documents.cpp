/*
 * Keeps the list of open documents and stands between them and the hub's document manager, which
 * it creates, initialises and shuts down. The list holds plain pointers, so code that uses a
 * listed document first takes a reference with TryAddRef under the collection's lock. Calls into
 * documents and event sinks are mostly made after that lock is released, on a snapshot or on a
 * single referenced document. Add and Remove change the list and then fire their events, first to
 * the IDocumentsEvents sinks and then to the DDocumentsEvents sinks. The relays at the end pass on
 * notifications in the same order.
 */
#include "Documents.h"

#include "Document.h"
#include "Quenbase.h"
#include "core/Engine.h"
#include "core/Enum.h"
#include "core/FuncTrace.h"
#include "core/TearOffObject.h"

namespace {

constexpr int kTempPathChars = 520;

// Gives back the references that LiveDocuments took and empties the vector, so no pointer without
// a reference stays behind.
void ReleaseAll(std::vector<IDocument*>& documents) {
  for (IDocument* document : documents) document->Release();
  documents.clear();
}

// An id that cannot be read becomes 0, so events still go out for such a document.
LONG UniqueIdOf(IDocument* document) {
  LONG id = 0;
  if (FAILED(document->get_UniqueID(&id))) id = 0;
  return id;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifetime.

CDocuments::CDocuments() {
  TAV_TRACE("CDocuments.CDocuments", "");
  TAV_INFO(" Return ");
}

// FinalRelease sets the same members to null, so after it has run nothing is released a second
// time here.
CDocuments::~CDocuments() {
  TAV_TRACE("CDocuments.~CDocuments", "");
  m_DocManager.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  TAV_INFO(" Return ");
}

// Each step runs only if the one before succeeded, and the order matters: the manager must exist
// and be initialised before the mode and the temporary folder can be set on it. The first failure
// is returned.
HRESULT CDocuments::FinalConstruct() {
  TAV_TRACE("CDocuments.FinalConstruct", "");
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  if (SUCCEEDED(hr)) hr = CreateDocManager();
  if (SUCCEEDED(hr)) hr = m_DocManager->Init();
  if (SUCCEEDED(hr)) hr = put_ActiveDocumentMode(ADM_ALL);
  if (SUCCEEDED(hr)) {
    // The manager is given the engine's own temporary folder, so both work in the same place.
    OLECHAR folder[kTempPathChars] = {};
    hr = kRecGetTmpPathW(folder, kTempPathChars);
    if (SUCCEEDED(hr)) hr = m_DocManager->SetTempPath(folder);
  }
  // The .NET bridge is not loaded on this platform: no caller is ever managed, so Add never
  // asks for a garbage collection.
  TAV_INFO(" Return ", hr);
  return hr;
}

// The engine's hub, its component service, and the document manager made by it.
HRESULT CDocuments::CreateDocManager() {
  _IPrivateEngine* engine = nullptr;
  // The engine's private interface is needed only to fetch the hub pointer and is released right
  // after that call, before its result is examined, so no early return leaks it.
  HRESULT hr = m_pOwner->GetUnknown()->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&engine));
  if (FAILED(hr)) return hr;
  IUnknown* hubUnknown = nullptr;
  hr = engine->get_DMPtr(&hubUnknown);
  engine->Release();
  DM::IP<DM::IDuskmere> hub;
  // The smart pointer takes the hub interface and the raw reference is dropped before hr is
  // tested. A successful call that yields no usable hub becomes E_FAIL, and the service and the
  // manager below are treated the same way.
  hub = hubUnknown;
  if (hubUnknown) hubUnknown->Release();
  if (FAILED(hr)) return hr;
  if (!hub) return E_FAIL;
  DM::IP<DM::IDMDLMManager> service;
  hr = hub->GetDLMManager(&service);
  if (SUCCEEDED(hr) && !service) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  m_DocManager.clear();
  DM::IDMDocManager* manager = nullptr;
  hr = service->CreateInstance(DM::CLSID_DMDocManager, DM::IID_IDMDocManager, reinterpret_cast<void**>(&manager));
  if (SUCCEEDED(hr) && !manager) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  m_DocManager = DM::IP<DM::IDMDocManager>(manager);
  // The smart pointer holds the object by now, so the reference that came from CreateInstance is
  // given up.
  manager->Release();
  return S_OK;
}

void CDocuments::FinalRelease() {
  TAV_TRACE("CDocuments.FinalRelease", "");
  // Every document holds the engine, so none is left by the time the engine lets the
  // collection go; a listed one is closed all the same.
  for (IDocument* document : LiveDocuments()) {
    document->Close();
    document->Release();
  }
  // Uninit needs the manager, so it comes before the pointer is cleared.
  if (m_DocManager) m_DocManager->Uninit();
  m_DocManager.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  TAV_INFO(" Return ");
}

// ---------------------------------------------------------------------------
// The list.

std::vector<IDocument*> CDocuments::LiveDocuments() {
  std::vector<IDocument*> live;
  // The lock covers only the copying. Callers then work on the snapshot without it, so documents
  // can take the lock themselves to leave the list.
  ObjectLock lock(this);
  // Reserved before the first TryAddRef, so no push_back has to allocate while references are
  // already held.
  live.reserve(m_Documents.size());
  for (CKitDocument* document : m_Documents)
    if (document->TryAddRef()) live.push_back(document->Face());
  return live;
}

bool CDocuments::Unlink(const IDocument* document) {
  ObjectLock lock(this);
  for (auto it = m_Documents.begin(); it != m_Documents.end(); ++it) {
    // Compares interface pointers, so the caller has to pass the IDocument face itself, as
    // obtained by QueryInterface, and not another interface of the object.
    if ((*it)->Face() != document) continue;
    m_Documents.erase(it);
    return true;
  }
  return false;
}

STDMETHODIMP CDocuments::Add(IDocument** Document) {
  TAV_TRACE("Documents.Add", "LPIDOCUMENT=0x%x", Document);
  // The reference from the creation goes to the caller; the list entry below adds none.
  HRESULT hr = CTearOffObject<CKitDocument>::CreateInstance(m_pOwner, IID_IDocument, reinterpret_cast<void**>(Document));
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  {
    // The lock ends with this block, so sinks can call back into the collection from the events
    // below and already find the new document there.
    ObjectLock lock(this);
    m_Documents.push_back(CKitDocument::FromFace(*Document));
  }
  CProxyIDocumentsEvents<CDocuments>::Fire_DocumentAdded(*Document, UniqueIdOf(*Document));
  CProxyDDocumentsEvents<CDocuments>::Fire_DocumentAdded(*Document, UniqueIdOf(*Document));
  TAV_RETURN(hr);
}

// Accepts either an interface pointer or something that converts to an index. Both branches leave
// one reference in document, which is released at the end on success and on failure alike.
STDMETHODIMP CDocuments::Remove(VARIANT Item) {
  TAV_TRACE("Documents.Remove", "vItem=%i", Item.vt);
  IDocument* document = nullptr;  // one reference, for the close and the event
  // A late-bound client may pass the item by reference.
  VARIANT item;
  VariantInit(&item);
  HRESULT hr = VariantCopyInd(&item, &Item);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  if (item.vt == VT_UNKNOWN || item.vt == VT_DISPATCH) {
    hr = item.punkVal ? item.punkVal->QueryInterface(IID_IDocument, reinterpret_cast<void**>(&document))
                      : E_INVALIDARG;
    // Found by identity: an IDocument that is no listed document matches nothing.
    if (SUCCEEDED(hr) && !Unlink(document)) hr = DISP_E_BADINDEX;
  } else {
    VARIANT index;
    VariantInit(&index);
    // Strings and other number types work too: with three documents listed, "2" removes the third,
    // while 3 or -1 gives DISP_E_BADINDEX.
    hr = VariantChangeType(&index, &item, 0, VT_I4);
    if (SUCCEEDED(hr)) {
      // Range check, reference and erase happen under one lock, so the index cannot come to mean
      // another document in between.
      ObjectLock lock(this);
      // A document whose last reference is going is skipped: it takes itself out.
      const LONG at = index.lVal;
      // TryAddRef stands last, so a reference is taken only when the index is in range.
      if (at < 0 || static_cast<size_t>(at) >= m_Documents.size() || !m_Documents[at]->TryAddRef()) {
        hr = DISP_E_BADINDEX;
      } else {
        document = m_Documents[at]->Face();
        m_Documents.erase(m_Documents.begin() + at);
      }
    }
  }
  if (SUCCEEDED(hr)) {
    // Read before Close, so both events carry the id the document had while open. The document is
    // off the list by now, and the lock is not held during the close and the events.
    const LONG id = UniqueIdOf(document);
    document->Close();
    CProxyIDocumentsEvents<CDocuments>::Fire_DocumentRemoved(document, id);
    CProxyDDocumentsEvents<CDocuments>::Fire_DocumentRemoved(document, id);
  }
  if (document) document->Release();
  VariantClear(&item);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CDocuments::get_Item(LONG Index, IDocument** Document) {
  TAV_TRACE("Documents.get_Item", "Index=%i, LPIDOCUMENT=0x%x", Index, Document);
  if (!Document) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Document = nullptr;
  ObjectLock lock(this);
  // The reference taken by TryAddRef passes to the caller. Indexes start at 0, and a document on
  // its way out is reported as a bad index, although its entry still counts.
  if (Index < 0 || static_cast<size_t>(Index) >= m_Documents.size() || !m_Documents[Index]->TryAddRef()) {
    TAV_ERROR(": Index is invalid parameter!");
    TAV_RETURN(DISP_E_BADINDEX);
  }
  *Document = m_Documents[Index]->Face();
  TAV_RETURN(S_OK);
}

STDMETHODIMP CDocuments::ItemByUniqueID(LONG UniqueID, IDocument** Document) {
  TAV_TRACE("Documents.get_ItemByUniqueID", "lID=%i, LPIDOCUMENT=0x%x", UniqueID, Document);
  HRESULT hr = E_NOINTERFACE;
  // The target must be null on entry, so a pointer the caller still holds is never overwritten. An
  // id that is not found gives E_NOINTERFACE.
  if (!Document || *Document) {
    hr = E_POINTER;
  } else {
    ObjectLock lock(this);
    for (CKitDocument* document : m_Documents) {
      // The id is compared first, so a reference is taken only on the document that is handed out.
      if (document->UniqueId() != UniqueID || !document->TryAddRef()) continue;
      *Document = document->Face();
      hr = S_OK;
      break;
    }
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CDocuments::get_Count(LONG* Count) {
  TAV_TRACE("Documents.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  {
    // Counts the entries as listed, including documents whose last reference is just going, so it
    // can exceed the number that LiveDocuments returns.
    ObjectLock lock(this);
    *Count = static_cast<LONG>(m_Documents.size());
  }
  TAV_VALUE("Count", *Count);
  return _tavTrace.Exit(S_OK, __LINE__);
}

STDMETHODIMP CDocuments::get__NewEnum(IUnknown** ppEnum) {
  TAV_TRACE("Documents.get__NewEnum", "LPUNKNOWN=0x%x", ppEnum);
  if (!ppEnum || *ppEnum) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // The enumerator gets a snapshot, so later calls to Add or Remove do not change what it goes
  // through.
  const HRESULT hr = CEnum::NewEnum(ppEnum, [&](CEnum::Items& items) {
    std::vector<IDocument*> live = LiveDocuments();
    items.reserve(live.size());
    for (IDocument* document : live) {
      VARIANT item;
      item.vt = VT_DISPATCH;
      item.pdispVal = document;  // the reference taken for the list passes to the item
      // Attach moves the VARIANT without another AddRef, so the item's own clearing gives back the
      // reference from LiveDocuments.
      items.emplace_back().Attach(&item);
    }
    return S_OK;
  });
  if (FAILED(hr)) {
    TAV_ERROR(": CreateInstance(CEnum) failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  return _tavTrace.Exit(S_OK, __LINE__);
}

STDMETHODIMP CDocuments::get_Engine(IEngine** Engine) {
  TAV_TRACE("Documents.get_Engine", "IEngine=0x%x", Engine);
  TAV_RETURN(m_pOwner->GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

// ---------------------------------------------------------------------------
// Active-document mode.

STDMETHODIMP CDocuments::get_ActiveDocumentMode(ACTIVEDOCMODE* Mode) {
  TAV_TRACE("Documents.get_ActiveDocumentMode", "");
  if (!Mode) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Mode = ADM_ALL;
  // Starts at 1, and Mode starts as ADM_ALL, so only a successful answer of 0 gives ADM_ONE.
  // Without a manager the caller gets E_FAIL with ADM_ALL filled in.
  LONG value = 1;
  const HRESULT hr = m_DocManager ? m_DocManager->GetActiveDocumentMode(&value) : E_FAIL;
  if (SUCCEEDED(hr) && value == 0) *Mode = ADM_ONE;
  TAV_INFO(", ActiveDocumentMode =  ", *Mode);
  TAV_RETURN(hr);
}

STDMETHODIMP CDocuments::put_ActiveDocumentMode(ACTIVEDOCMODE Mode) {
  TAV_TRACE("Documents.put_ActiveDocumentMode", "ACTIVEDOCMODE=%d", Mode);
  // The manager receives just true or false, so all nonzero modes are the same to it.
  TAV_RETURN(m_DocManager ? m_DocManager->SetActiveDocumentMode(Mode != 0) : E_FAIL);
}

// ---------------------------------------------------------------------------
// Spreading the engine's time-out and language.

STDMETHODIMP CDocuments::put_TimeOut(LONG Milliseconds) {
  TAV_TRACE("Documents.put_TimeOut", "Milliseconds=%i", Milliseconds);
  // A failing document does not stop the others. The last failure is returned: if the first and
  // third of three documents fail, the caller gets the third's code.
  HRESULT result = S_OK;
  std::vector<IDocument*> live = LiveDocuments();
  for (IDocument* document : live) {
    _IPrivateSettingManager* settings = nullptr;
    HRESULT hr = document->QueryInterface(IID__IPrivateSettingManager, reinterpret_cast<void**>(&settings));
    if (SUCCEEDED(hr)) {
      hr = settings->put_TimeOut(Milliseconds);
      settings->Release();
    }
    if (FAILED(hr)) result = hr;
  }
  ReleaseAll(live);
  TAV_RETURN(result);
}

STDMETHODIMP CDocuments::put_UILang(LONG Lang) {
  TAV_TRACE("Documents.put_UILang", "LANGUAGES=%i", Lang);
  HRESULT result = S_OK;
  std::vector<IDocument*> live = LiveDocuments();
  for (IDocument* document : live) {
    // Failures are collected as in put_TimeOut, so the remaining documents still get the language.
    const HRESULT hr = document->put_UILang(static_cast<LANGUAGES>(Lang));
    if (FAILED(hr)) result = hr;
  }
  ReleaseAll(live);
  TAV_RETURN(result);
}

// ---------------------------------------------------------------------------
// Relays of the documents' hub notifications: the sinks' answers are not looked at.

STDMETHODIMP CDocuments::WaitForUIMode(IDocument* Document, LONG UniqueID) {
  TAV_TRACE("Documents.WaitForUIMode", "pDocument=%p", Document);
  CProxyIDocumentsEvents<CDocuments>::Fire_WaitForUIMode(Document, UniqueID);
  CProxyDDocumentsEvents<CDocuments>::Fire_WaitForUIMode(Document, UniqueID);
  TAV_EXIT(S_OK);
}

STDMETHODIMP CDocuments::EnterUIMode(IDocument* Document, LONG UniqueID, VARIANT_BOOL* Stop) {
  TAV_TRACE("Documents.EnterUIMode", "pDocument=%p", Document);
  // Both groups of sinks get the same Stop pointer, so the second can see and replace what the
  // first has set.
  CProxyIDocumentsEvents<CDocuments>::Fire_EnterUIMode(Document, UniqueID, Stop);
  CProxyDDocumentsEvents<CDocuments>::Fire_EnterUIMode(Document, UniqueID, Stop);
  TAV_EXIT(S_OK);
}

STDMETHODIMP CDocuments::LeaveUIMode(IDocument* Document, LONG UniqueID) {
  TAV_TRACE("Documents.LeaveUIMode", "pDocument=%p", Document);
  CProxyIDocumentsEvents<CDocuments>::Fire_LeaveUIMode(Document, UniqueID);
  CProxyDDocumentsEvents<CDocuments>::Fire_LeaveUIMode(Document, UniqueID);
  TAV_EXIT(S_OK);
}

STDMETHODIMP CDocuments::DocumentActivated(IDocument* Document, LONG UniqueID) {
  TAV_TRACE("Documents.DocumentActivated", "pDocument=%p", Document);
  CProxyIDocumentsEvents<CDocuments>::Fire_DocumentActivated(Document, UniqueID);
  CProxyDDocumentsEvents<CDocuments>::Fire_DocumentActivated(Document, UniqueID);
  TAV_EXIT(S_OK);
}

STDMETHODIMP CDocuments::DocumentTitleChanged(IDocument* Document, LONG UniqueID, BSTR Title) {
  TAV_TRACE("Documents.DocumentTitleChanged", "pDocument=%p", Document);
  CProxyIDocumentsEvents<CDocuments>::Fire_DocumentTitleChanged(Document, UniqueID, Title);
  CProxyDDocumentsEvents<CDocuments>::Fire_DocumentTitleChanged(Document, UniqueID, Title);
  TAV_EXIT(S_OK);
}

STDMETHODIMP CDocuments::DocumentChanged(IDocument* Document, LONG UniqueID, BSTR OldWorkingFile,
                                         BSTR NewWorkingFile) {
  TAV_TRACE("Documents.DocumentChanged", "pDocument=%p", Document);
  CProxyIDocumentsEvents<CDocuments>::Fire_DocumentChanged(Document, UniqueID, OldWorkingFile, NewWorkingFile);
  CProxyDDocumentsEvents<CDocuments>::Fire_DocumentChanged(Document, UniqueID, OldWorkingFile, NewWorkingFile);
  TAV_EXIT(S_OK);
}

STDMETHODIMP CDocuments::DocumentClosed(IDocument* Document, LONG UniqueID) {
  TAV_TRACE("Documents.DocumentClosed", "pDocument=%p", Document);
  CProxyIDocumentsEvents<CDocuments>::Fire_DocumentClosed(Document, UniqueID);
  CProxyDDocumentsEvents<CDocuments>::Fire_DocumentClosed(Document, UniqueID);
  TAV_EXIT(S_OK);
}

STDMETHODIMP CDocuments::get_DOCMGRPtr(IUnknown** ppUnk) {
  if (!ppUnk) {
    TAV_RECORD(morlisk::kError, "Documents.get_DOCMGRPtr: invalid parameter!");
    return E_POINTER;
  }
  *ppUnk = m_DocManager ? static_cast<IUnknown*>(m_DocManager.get()) : m_DocManager.raw();
  if (*ppUnk) {
    (*ppUnk)->AddRef();
    return S_OK;
  }
  TAV_RECORD(morlisk::kError, "Documents.get_DOCMGRPtr: DOCMGRPtr value is NULL!");
  return Error(E_NOINTERFACE);
}
