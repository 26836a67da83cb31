/*
 * Serves a document's page list to clients: reading it, selecting and counting pages, the active
 * page, undo, and removing, moving or copying pages. The hub's list is not kept here; GetPages
 * looks it up again through the document's private interface for each operation. A hub page
 * becomes a client object in CreatePage, which makes a new wrapper on each request. Removals,
 * moves and copies ask GetWorkflowAccess before the hub call and stop if a workflow is running.
 * Hub events reach the class through the kHubEvents table, registered in FinalConstruct and
 * unregistered in FinalRelease.
 */
#include "Pages.h"

#include "Page.h"
#include "core/Enum.h"
#include "core/FuncTrace.h"
#include "core/TearOffObject.h"

namespace {

constexpr LONG kMoveOne = 3;  // IDMPages::Move of the page at the source position
constexpr LONG kAllPages = 0;  // IDMPages::Move and Copy of every page
// Ends a range that starts at 0, and is also the default target position of a transfer.
constexpr LONG kLastPage = -1;

// The hub pages collection's identity checks go through the documents' controlling unknowns.
IUnknown* IdentityOf(IUnknown* object) {
  // COM promises the same IUnknown pointer for each query on one object, so two results can be
  // compared to tell whether two interfaces belong together. The reference is given back at once:
  // use the result for comparison, not for calls. A null object or a failed query yields null.
  IUnknown* identity = nullptr;
  if (object && SUCCEEDED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
    identity->Release();  // the object itself keeps it alive
  return identity;
}

// An omitted optional argument arrives as VT_EMPTY or VT_ERROR.
bool Omitted(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_ERROR; }

// value converted to a long in a local copy; the caller's variant is left as it is.
HRESULT ToLong(const VARIANT& value, LONG& number) {
  // The system's conversion rules apply, so a string "3" becomes 3. When the conversion fails,
  // number keeps the value the caller gave it, which is how defaults survive.
  VARIANT local;
  VariantInit(&local);
  HRESULT hr = VariantChangeType(&local, const_cast<VARIANT*>(&value), 0, VT_I4);
  if (SUCCEEDED(hr)) number = local.lVal;
  VariantClear(&local);
  return hr;
}

}  // namespace

// Ties a hub event, given by source and event name, to its handler. The row of nulls ends the
// table and must stay last. Two events share OnPImageChanged, so a change to that handler affects
// both.
const CHubEventRow<CPages> CPages::kHubEvents[] = {
    {"DocMan", "PSChanged", &CPages::OnPSChanged, 0, 0, 0},
    {"DocMan", "ActPChanged", &CPages::OnActPChanged, 0, 0, 0},
    {"DocMan", "PStatisticsChanged", &CPages::OnPStatisticsChanged, 0, 0, 0},
    {"DocMan", "NewPage", &CPages::OnNewPage, 0, 0, 0},
    {"DocMan", "RemovePage", &CPages::OnRemovePage, 0, 0, 0},
    {"DocMan", "RemovePages", &CPages::OnRemovePages, 0, 0, 0},
    {"DocMan", "MovePages", &CPages::OnMovePages, 0, 0, 0},
    {"DocMan", "PImageChanged", &CPages::OnPImageChanged, 0, 0, 0},
    {"ESN_ACT_IMGPREPROC", "EN_IMGPREPROC", &CPages::OnPImageChanged, 0, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};

// ---------------------------------------------------------------------------
// Lifetime.

CPages::CPages() {
  TAV_TRACE("CPages.CPages", "");
  TAV_INFO(" Return ", S_OK);
}

CPages::~CPages() {
  TAV_TRACE("CPages.~CPages", "");
  // FinalRelease sets m_pFTM to null after releasing it, so the marshaler is released here only
  // when that step has not happened.
  m_Environment.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  TAV_INFO(" Return ", S_OK);
}

HRESULT CPages::FinalConstruct() {
  TAV_TRACE("CPages.FinalConstruct", "");
  // The free-threaded marshaler is aggregated to the controlling unknown; it lets threads of this
  // process in other apartments use the object's pointers directly, without a proxy.
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  ATL::CComPtr<_IPrivateDocument> document;
  if (SUCCEEDED(hr)) hr = Self()->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&document));
  ATL::CComPtr<IUnknown> environment;
  if (SUCCEEDED(hr)) hr = document->get_DMPtr(&environment);
  if (SUCCEEDED(hr)) {
    // The assignment turns the plain IUnknown into the environment interface. An empty pointer
    // afterwards means that the object does not offer it, and construction fails.
    m_Environment = environment.p;
    if (!m_Environment) hr = E_FAIL;
  }
  // Without an event manager the collection works and fires no page events.
  DM::IP<DM::IDMEventManager> events;
  // The manager's own result is tested apart from hr, so its absence does not fail the
  // construction. If a manager exists, a failed registration does.
  if (SUCCEEDED(hr) && SUCCEEDED(m_Environment->GetEventManager(&events)) && events) {
    hr = CHubEventHandler<CPages>::Register(m_Environment.get(), "EHN_CKitPages", this, kHubEvents);
    // Remembered so that FinalRelease unregisters only what was registered.
    m_bRegistered = SUCCEEDED(hr);
  }
  TAV_INFO(" Return ", hr);
  TAV_EXIT(hr);
}

void CPages::FinalRelease() {
  TAV_TRACE("CPages.FinalRelease", "");
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
  TAV_NOTE(": RELEASE_EVENT_HANDLER");
  // Without an earlier registration the E_FAIL stands in for a result and leads to a trace line,
  // nothing more. Unregister needs the environment, which is why m_Environment is still held at
  // this point.
  if (m_Environment) {
    const HRESULT hr = m_bRegistered ? CHubEventHandler<CPages>::Unregister(m_Environment.get(), "EHN_CKitPages")
                                     : E_FAIL;
    if (FAILED(hr)) TAV_ERROR(": RELEASE_EVENT_HANDLER failed! HRESULT = ", hr);
  }
  m_bRegistered = false;
  TAV_INFO(" Return ", S_OK);
}

// ---------------------------------------------------------------------------
// Operations shared with the page object.

HRESULT CPages::GetDocument(IUnknown* object, DM::IP<DM::IDMDocument>& hubDocument) {
  TAV_TRACE("CPages.GetDocument", "");
  // Cleared before the first check, so a failing call cannot leave the caller with the document of
  // an earlier one.
  hubDocument.clear();
  if (!object) TAV_EXIT(E_INVALIDARG);
  ATL::CComPtr<_IPrivateDocument> document;
  HRESULT hr = object->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&document));
  ATL::CComPtr<IUnknown> unknown;
  if (SUCCEEDED(hr)) hr = document->get_DOCPtr(&unknown);
  if (SUCCEEDED(hr)) {
    // As in FinalConstruct, the assignment asks for the hub interface, and an empty result is
    // turned into E_FAIL. Success therefore means that hubDocument can be used without a further
    // check.
    hubDocument = unknown.p;
    if (!hubDocument) hr = E_FAIL;
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_EXIT(hr);
}

HRESULT CPages::GetPages(IUnknown* object, DM::IP<DM::IDMPages>& pages) {
  TAV_TRACE("CPages.GetPages", "");
  pages.clear();
  DM::IP<DM::IDMDocument> document;
  // Works for any object that answers the private document interface, which is how transfers reach
  // the list of another document. On success pages is not empty, and the callers rely on that.
  HRESULT hr = GetDocument(object, document);
  if (SUCCEEDED(hr)) hr = document->GetPages(&pages);
  if (SUCCEEDED(hr) && !pages) hr = E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_EXIT(hr);
}

// The document answers IWFHandler with its workflow handler (made on this first request
// when it had none).
HRESULT CPages::GetWorkflowAccess(IUnknown* object) {
  TAV_TRACE("CPages.GetWorkflowAccess", "");
  if (!object) TAV_EXIT(E_INVALIDARG);
  ATL::CComPtr<IWFHandler> handler;
  // Starts as running, so a handler that succeeds without writing the value leads to a refusal and
  // not to an edit.
  VARIANT_BOOL running = VARIANT_TRUE;
  HRESULT hr = object->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&handler));
  if (SUCCEEDED(hr)) hr = handler->get_Running(&running);
  // The state is read at this moment and nothing is locked, so callers ask anew for each edit.
  if (SUCCEEDED(hr) && running == VARIANT_TRUE) hr = E_ACCESSDENIED;
  TAV_EXIT(hr);
}

HRESULT CPages::CreatePage(const DM::IP<DM::IDMPage>& hubPage, IPage** page) {
  TAV_TRACE("CPages.CreatePage", "");
  // Cleared first so that the client does not keep an old pointer after a failure. A null page is
  // accepted for now and reported further down.
  if (page) *page = nullptr;
  // Also catches the case in which an object from the hub's list turned out not to be a page,
  // which leaves hubPage empty.
  if (!hubPage) {
    TAV_INFO(" Return ", E_NOINTERFACE);
    TAV_EXIT(E_NOINTERFACE);
  }
  IPage* created = nullptr;
  HRESULT hr = CTearOffObject<CKitPage>::CreateInstance(this, IID_IPage, reinterpret_cast<void**>(&created));
  if (SUCCEEDED(hr) && !created) hr = E_FAIL;
  // The cast holds because the object was just created from CKitPage. The hub page is set before
  // the pointer goes out, since the wrapper's methods work through it.
  if (SUCCEEDED(hr)) static_cast<CKitPage*>(created)->SetHubPage(hubPage);
  // A missing output pointer is noticed only after the page was made, so that page is released
  // again. Through get_Item, a null Page thus gives E_POINTER for an existing page, while an error
  // of the lookup comes first.
  if (SUCCEEDED(hr) && !page) {
    created->Release();
    hr = E_POINTER;
  } else if (SUCCEEDED(hr)) {
    *page = created;
  }
  TAV_INFO(" Return ", hr);
  TAV_EXIT(hr);
}

// ---------------------------------------------------------------------------
// Reading the page list.

STDMETHODIMP CPages::get__NewEnum(IUnknown** NewEnum) {
  TAV_TRACE("Pages.get__NewEnum", "NewEnum=0x%x", NewEnum);
  // The client's pointer must be null on entry. One that still holds something is refused, so that
  // an enumerator it may refer to is not overwritten.
  if (!NewEnum || *NewEnum) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // The list is read and every page wrapped before the enumerator is handed out, so a
  // failure of the hub reaches the caller instead of an enumerator that misses pages.
  const HRESULT hr = CEnum::NewEnum(NewEnum, [this](CEnum::Items& items) {
    DM::IP<DM::IDMPages> pages;
    HRESULT hr = GetPages(Self(), pages);
    DM::IP<DM::ICVVector> list;
    // The range from 0 to kLastPage covers the full list. If the hub succeeds without a list,
    // count stays 0 and the enumerator is empty.
    if (SUCCEEDED(hr)) hr = pages->GetItems(0, kLastPage, &list);
    LONG count = 0;
    if (SUCCEEDED(hr) && list) hr = list->Count(&count);
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
      DM::IP<DM::ICVVar> item;
      IUnknown* object = nullptr;
      hr = list->Item(i, &item, 0);
      // A missing item fails the whole enumeration instead of being skipped.
      if (SUCCEEDED(hr)) hr = item ? item->GetAsObject(&object) : E_FAIL;
      DM::IP<DM::IDMPage> hubPage;
      hubPage = object;
      // hubPage has taken its own reference by the assignment above, so the one from GetAsObject
      // is given back. Releasing before that assignment could destroy the object too early.
      if (object) object->Release();
      ATL::CComPtr<IPage> page;
      if (SUCCEEDED(hr)) hr = CreatePage(hubPage, &page);
      if (SUCCEEDED(hr)) items.emplace_back(static_cast<IDispatch*>(page.p));
    }
    return hr;
  });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::get_Item(LONG Index, IPage** Page) {
  TAV_TRACE("Pages.get_Item", "Index=%l, Page=0x%x", Index, Page);
  if (Page) *Page = nullptr;
  DM::IP<DM::IDMPages> pages;
  HRESULT hr = GetPages(Self(), pages);
  DM::IP<DM::IDMPage> hubPage;
  // Index goes to the hub unchanged; there is no range check here, and an error from the hub
  // becomes the method's result.
  if (SUCCEEDED(hr)) hr = pages->Item(Index, &hubPage);
  if (SUCCEEDED(hr)) hr = CreatePage(hubPage, Page);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::ItemByUniqueID(LONG ID, IPage** Page) {
  TAV_TRACE("Pages.ItemByUniqueID", "ID=%l, Page=0x%x", ID, Page);
  if (Page) *Page = nullptr;
  DM::IP<DM::IDMPages> pages;
  HRESULT hr = GetPages(Self(), pages);
  DM::IP<DM::IDMPage> hubPage;
  if (SUCCEEDED(hr)) hr = pages->ItemByUniqueID(ID, &hubPage);
  if (SUCCEEDED(hr)) hr = CreatePage(hubPage, Page);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::get_Count(LONG* Count) {
  TAV_TRACE("Pages.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // OnHubPages supplies the list to the lambda, and the hub writes straight into the client's
  // variable.
  const HRESULT hr = OnHubPages([&](DM::IP<DM::IDMPages>& pages) { return pages->Count(Count); });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::CountByState(PAGESTATE PageFlags, PAGESTATE Mask, LONG* Count) {
  TAV_TRACE("Pages.CountByState", "PageFlags=0x%x, Mask=0x%x, Count=0x%x", PageFlags, Mask, Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = OnHubPages([&](DM::IP<DM::IDMPages>& pages) { return pages->CountByState(PageFlags, Mask, Count); });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

HRESULT CPages::StateArray(bool ids, PAGESTATE flags, PAGESTATE mask, SAFEARRAY** out) {
  *out = nullptr;
  DM::IP<DM::IDMPages> pages;
  HRESULT hr = GetPages(Self(), pages);
  DM::IP<DM::ICVVector> vector;
  // Positions and identifiers are fetched alike and differ only in this call, so Indices and
  // UniqueIDs share the rest of the method.
  if (SUCCEEDED(hr)) hr = ids ? pages->UniqueIDs(flags, mask, &vector) : pages->Indices(flags, mask, &vector);
  LONG count = 0;
  // A missing vector is an error here, whereas get__NewEnum takes a missing list as empty. A
  // vector with no entries is fine and gives an array of length 0.
  if (SUCCEEDED(hr)) hr = vector ? vector->Count(&count) : E_FAIL;
  SAFEARRAY* array = nullptr;
  if (SUCCEEDED(hr)) {
    array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(count));
    if (!array) hr = E_OUTOFMEMORY;
  }
  LONG* data = nullptr;
  if (SUCCEEDED(hr)) hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  if (SUCCEEDED(hr)) {
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
      DM::IP<DM::ICVVar> item;
      hr = vector->Item(i, &item, 0);
      // The hub writes each number directly into the locked array. The first failure ends the
      // loop, and the array is then thrown away as a whole.
      if (SUCCEEDED(hr)) hr = item ? item->GetAsLong(&data[i]) : E_FAIL;
    }
    // Done before the error check below, because a locked array could not be destroyed.
    SafeArrayUnaccessData(array);
  }
  if (FAILED(hr)) {
    if (array) SafeArrayDestroy(array);
    return hr;
  }
  *out = array;
  return S_OK;
}

STDMETHODIMP CPages::Indices(PAGESTATE PageFlags, PAGESTATE Mask, SAFEARRAY** Indices) {
  TAV_TRACE("Pages.Indices", "PageFlags=0x%x, Mask=0x%x, Indices=0x%x", PageFlags, Mask, Indices);
  if (!Indices) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = StateArray(false, PageFlags, Mask, Indices);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::UniqueIDs(PAGESTATE PageFlags, PAGESTATE Mask, SAFEARRAY** IDs) {
  TAV_TRACE("Pages.UniqueIDs", "PageFlags=0x%x, Mask=0x%x, IDs=0x%x", PageFlags, Mask, IDs);
  if (!IDs) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = StateArray(true, PageFlags, Mask, IDs);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::get_Engine(IEngine** Engine) {
  TAV_TRACE("Pages.get_Engine", "Engine=0x%x", Engine);
  // The engine is reached through the outer object's QueryInterface, and so is the document below;
  // the collection stores no pointer to either.
  TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CPages::get_Document(IDocument** Document) {
  TAV_TRACE("Pages.get_Document", "Document=0x%x", Document);
  TAV_RETURN(Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
}

// ---------------------------------------------------------------------------
// The active page.

STDMETHODIMP CPages::get_ActivePageIndex(LONG* Index) {
  TAV_TRACE("Pages.get_ActivePageIndex", "Index=0x%x", Index);
  if (!Index) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMDocument> document;
  HRESULT hr = GetDocument(Self(), document);
  // The hub writes directly to *Index. The active page is a property of the hub document, so these
  // four methods use GetDocument and not the page list.
  if (SUCCEEDED(hr)) hr = document->GetActivePageIndex(Index);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::put_ActivePageIndex(LONG Index) {
  TAV_TRACE("Pages.put_ActivePageIndex", "Index=%l", Index);
  DM::IP<DM::IDMDocument> document;
  HRESULT hr = GetDocument(Self(), document);
  if (SUCCEEDED(hr)) hr = document->SetActivePageIndex(Index, 0);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::get_ActivePageID(LONG* UniqueID) {
  TAV_TRACE("Pages.get_ActivePageID", "UniqueID=0x%x", UniqueID);
  if (!UniqueID) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMDocument> document;
  HRESULT hr = GetDocument(Self(), document);
  if (SUCCEEDED(hr)) hr = document->GetActivePageID(UniqueID);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::put_ActivePageID(LONG UniqueID) {
  TAV_TRACE("Pages.put_ActivePageID", "UniqueID=%l", UniqueID);
  DM::IP<DM::IDMDocument> document;
  HRESULT hr = GetDocument(Self(), document);
  if (SUCCEEDED(hr)) hr = document->SetActivePageID(UniqueID, 0);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// List edits within the document.

// A page object must be a page of this document: the hub would otherwise take the position
// of another document's page as one of this list.
HRESULT CPages::PositionOf(const VARIANT& item, LONG& position) {
  // Whatever is not an object is taken as a number, so both 2 and the string "2" name position 2.
  if (item.vt != VT_UNKNOWN && item.vt != VT_DISPATCH) return ToLong(item, position);
  // Reading punkVal is right for VT_DISPATCH too: both pointers share the variant's storage, and
  // IDispatch derives from IUnknown.
  if (!item.punkVal) return E_INVALIDARG;
  ATL::CComPtr<IPage> page;
  HRESULT hr = item.punkVal->QueryInterface(IID_IPage, reinterpret_cast<void**>(&page));
  ATL::CComPtr<IDocument> owner;
  if (SUCCEEDED(hr)) hr = page->get_Document(&owner);
  // Interface pointers of one document may differ, so the identities are compared and not the
  // pointers themselves. The collection's controlling unknown stands for its document.
  if (SUCCEEDED(hr) && IdentityOf(owner) != IdentityOf(GetControllingUnknown())) hr = E_INVALIDARG;
  if (SUCCEEDED(hr)) hr = page->get_PageNumber(&position);
  return hr;
}

STDMETHODIMP CPages::Remove(VARIANT Item) {
  TAV_TRACE("Pages.Remove", "Item=%i", Item.vt);
  LONG position = -1;
  DM::IP<DM::IDMPages> pages;
  // The argument is resolved first, so an unusable item is reported as such even while a workflow
  // is running.
  HRESULT hr = PositionOf(Item, position);
  if (SUCCEEDED(hr)) hr = GetPages(Self(), pages);
  // Asked last before the hub call, after the steps that only read.
  if (SUCCEEDED(hr)) hr = GetWorkflowAccess(Self());
  if (SUCCEEDED(hr)) hr = pages->Remove(position);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::MoveAt(VARIANT OldPosition, VARIANT NewPosition) {
  TAV_TRACE("Pages.MoveAt", "OldPosition=%i, NewPosition=%i", OldPosition.vt, NewPosition.vt);
  LONG from = -1, to = -1;
  DM::IP<DM::IDMPages> pages;
  HRESULT hr = PositionOf(OldPosition, from);
  // NewPosition may be a page object as well; it then stands for the place that page has now. Both
  // positions are read before anything moves.
  if (SUCCEEDED(hr)) hr = PositionOf(NewPosition, to);
  if (SUCCEEDED(hr)) hr = GetPages(Self(), pages);
  if (SUCCEEDED(hr)) hr = GetWorkflowAccess(Self());
  // Source and target are the same list. The target position precedes the source position: moving
  // page 5 to position 2 passes 2, then 5.
  if (SUCCEEDED(hr)) hr = pages->Move(kMoveOne, pages, to, from);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::RemovePages(PAGESTATE PageFlags, PAGESTATE Mask) {
  TAV_TRACE("Pages.RemovePages", "PageFlags=0x%x, Mask=0x%x", PageFlags, Mask);
  DM::IP<DM::IDMPages> pages;
  HRESULT hr = GetPages(Self(), pages);
  // The check covers RemoveSelectedPages too, which comes through this method and does not ask for
  // itself.
  if (SUCCEEDED(hr)) hr = GetWorkflowAccess(Self());
  if (SUCCEEDED(hr)) hr = pages->RemoveByState(PageFlags, Mask);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::RemoveAllPages() {
  TAV_TRACE("Pages.RemoveAllPages", "");
  DM::IP<DM::IDMPages> pages;
  HRESULT hr = GetPages(Self(), pages);
  if (SUCCEEDED(hr)) hr = GetWorkflowAccess(Self());
  // Removes the range from the first page to the last; unlike RemovePages, no page state is
  // consulted.
  if (SUCCEEDED(hr)) hr = pages->RemoveAll(0, kLastPage);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::RemoveSelectedPages() {
  TAV_TRACE("Pages.RemoveSelectedPages", "");
  // The same bit serves as the wanted value and as the mask, so the other state bits play no part
  // in the choice.
  const HRESULT hr = RemovePages(PS_SELECTED, PS_SELECTED);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Selection and undo.

STDMETHODIMP CPages::SelectAll() {
  TAV_TRACE("Pages.SelectAll", "");
  // Selecting does not go through GetWorkflowAccess, so a running workflow is no reason for
  // refusal here, unlike with removals and moves.
  const HRESULT hr = OnHubPages([&](DM::IP<DM::IDMPages>& pages) { return pages->SelectAll(); });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::DeselectAll() {
  TAV_TRACE("Pages.DeselectAll", "");
  const HRESULT hr = OnHubPages([&](DM::IP<DM::IDMPages>& pages) { return pages->DeselectAll(); });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::SelectPages(PAGESTATE PageFlags, PAGESTATE Mask) {
  TAV_TRACE("Pages.SelectPages", "PageFlags=0x%x, Mask=0x%x", PageFlags, Mask);
  const HRESULT hr = OnHubPages([&](DM::IP<DM::IDMPages>& pages) { return pages->SelectByState(PageFlags, Mask); });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Answers for both directions. can must not be null; the two getters check that. On failure it is
// set to VARIANT_FALSE in addition to the returned error, so a client that ignores the error sees
// no step to take.
HRESULT CPages::HasStep(bool redo, VARIANT_BOOL* can) {
  LONG count = 0;
  // Only the count for the wanted direction is asked for. A count of 3 becomes VARIANT_TRUE, not
  // 3, because a VARIANT_BOOL has its own value for true.
  const HRESULT hr = OnHubPages([&](DM::IP<DM::IDMPages>& pages) {
    return redo ? pages->RedoCount(&count, 0) : pages->UndoCount(&count, 0);
  });
  *can = SUCCEEDED(hr) && count != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

STDMETHODIMP CPages::get_CanUndo(VARIANT_BOOL* Can) {
  TAV_TRACE("Pages.get_CanUndo", "Can=0x%x", Can);
  if (!Can) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = HasStep(false, Can);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::get_CanRedo(VARIANT_BOOL* Can) {
  TAV_TRACE("Pages.get_CanRedo", "Can=0x%x", Can);
  if (!Can) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = HasStep(true, Can);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::Undo() {
  TAV_TRACE("Pages.Undo", "");
  // Undoes through the page list itself; whether a step exists is not checked first, so the hub's
  // answer decides the result.
  const HRESULT hr = OnHubPages([&](DM::IP<DM::IDMPages>& pages) { return pages->Undo(); });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::Redo() {
  TAV_TRACE("Pages.Redo", "");
  const HRESULT hr = OnHubPages([&](DM::IP<DM::IDMPages>& pages) { return pages->Redo(); });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Copies and moves into a document (this one or another).

HRESULT CPages::TransferPages(Transfer kind, PAGESTATE flags, PAGESTATE mask, IDocument* document,
                              const VARIANT& index) {
  if (!document) return E_INVALIDARG;
  // The default when PageIndex is omitted. ToLong overwrites it only when the conversion succeeds,
  // and a failed conversion ends the call before any list is fetched.
  LONG position = kLastPage;
  HRESULT hr = Omitted(index) ? S_OK : ToLong(index, position);
  DM::IP<DM::IDMPages> target, own;
  if (SUCCEEDED(hr)) hr = GetPages(document, target);
  if (SUCCEEDED(hr)) hr = GetWorkflowAccess(document);
  // If document is this collection's own document, target and own refer to the same page list, and
  // the transfer takes place within it.
  if (SUCCEEDED(hr)) hr = GetPages(Self(), own);
  if (FAILED(hr)) return hr;
  switch (kind) {
    case Transfer::kCopyByState:
      // The pages are chosen from own by flags and mask, and position applies to target.
      return own->CopyByState(flags, mask, target, position);
    case Transfer::kMoveByState:
      return own->MoveByState(flags, mask, target, position);
    case Transfer::kCopyAll:
      // flags and mask are not used for a transfer of all pages; their callers pass PS_NONE. The
      // last argument is the place where ListEdit passes a single page's position, and kLastPage
      // fills it here.
      return own->Copy(kAllPages, target, position, kLastPage);
    case Transfer::kMoveAll:
      return own->Move(kAllPages, target, position, kLastPage);
  }
  // Reached for a kind that has no case above; a new kind needs its own case.
  return E_UNEXPECTED;
}

STDMETHODIMP CPages::CopyPages(PAGESTATE PageFlags, PAGESTATE Mask, IDocument* Document, VARIANT PageIndex) {
  TAV_TRACE("Pages.CopyPages", "PageFlags=0x%x, Mask=0x%x, Document=0x%x, PageIndex=%i", PageFlags, Mask, Document,
            PageIndex.vt);
  // TransferPages tests this as well; checking here lets the trace record an invalid parameter.
  if (!Document) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  const HRESULT hr = TransferPages(Transfer::kCopyByState, PageFlags, Mask, Document, PageIndex);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::MovePages(PAGESTATE PageFlags, PAGESTATE Mask, IDocument* Document, VARIANT PageIndex) {
  TAV_TRACE("Pages.MovePages", "PageFlags=0x%x, Mask=0x%x, Document=0x%x, PageIndex=%i", PageFlags, Mask, Document,
            PageIndex.vt);
  if (!Document) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  const HRESULT hr = TransferPages(Transfer::kMoveByState, PageFlags, Mask, Document, PageIndex);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::CopyAllPages(IDocument* Document, VARIANT PageIndex) {
  TAV_TRACE("Pages.CopyAllPages", "Document=0x%x, PageIndex=%i", Document, PageIndex.vt);
  if (!Document) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  // Both state values are placeholders that the kCopyAll case does not read.
  const HRESULT hr = TransferPages(Transfer::kCopyAll, PS_NONE, PS_NONE, Document, PageIndex);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::MoveAllPages(IDocument* Document, VARIANT PageIndex) {
  TAV_TRACE("Pages.MoveAllPages", "Document=0x%x, PageIndex=%i", Document, PageIndex.vt);
  if (!Document) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  // As in CopyAllPages, the state values are not read for this kind.
  const HRESULT hr = TransferPages(Transfer::kMoveAll, PS_NONE, PS_NONE, Document, PageIndex);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::CopySelectedPages(IDocument* Document, VARIANT PageIndex) {
  TAV_TRACE("Pages.CopySelectedPages", "Document=0x%x, PageIndex=%i", Document, PageIndex.vt);
  // Selection is expressed as a state, as in RemoveSelectedPages. The checks of Document and
  // PageIndex are left to CopyPages, whose error code is passed on unchanged.
  const HRESULT hr = CopyPages(PS_SELECTED, PS_SELECTED, Document, PageIndex);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CPages::MoveSelectedPages(IDocument* Document, VARIANT PageIndex) {
  TAV_TRACE("Pages.MoveSelectedPages", "Document=0x%x, PageIndex=%i", Document, PageIndex.vt);
  // The counterpart for moves: the selected pages leave this list, and MovePages does the checking
  // and the access test on the target document.
  const HRESULT hr = MovePages(PS_SELECTED, PS_SELECTED, Document, PageIndex);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}
