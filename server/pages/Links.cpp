/*
 * Lists the hub's links of one type and wraps them for clients. Construction climbs from the
 * engine to the hub, then to its component manager, and creates the link list there. Reading a
 * link takes an iterator over that list, creates the link object for the current entry and puts it
 * into a new child object. The link type must be set before the first read, because it is passed
 * with each request to the list.
 */
#include "Links.h"

#include "Link.h"
#include "core/Engine.h"
#include "core/Enum.h"
#include "core/FuncTrace.h"
#include "core/TearOffObject.h"
#include "languages/ChildItems.h"

HRESULT CLinks::FinalConstruct() {
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  _IPrivateEngine* engine = nullptr;
  IUnknown* hubUnknown = nullptr;
  if (SUCCEEDED(hr)) hr = GetUnknown()->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&engine));
  if (SUCCEEDED(hr)) hr = engine->get_DMPtr(&hubUnknown);
  if (engine) engine->Release();
  DM::IP<DM::IDuskmere> hub;
  if (hubUnknown) {
    // The raw reference from get_DMPtr is given back as soon as hub has been assigned, whatever hr
    // says.
    hub = hubUnknown;
    hubUnknown->Release();
  }
  if (SUCCEEDED(hr) && !hub) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = hub->GetDLMManager(&m_manager);
  if (SUCCEEDED(hr) && !m_manager) hr = E_FAIL;
  IUnknown* list = nullptr;
  // The list is requested as a plain hub object and converted by the assignment to m_list. An
  // object lacking the list interface therefore shows up as an empty m_list and is reported as
  // E_NOINTERFACE.
  if (SUCCEEDED(hr)) hr = m_manager->CreateInstance(DM::CLSID_DMLinkList, IidOf<DM::IDMObject>(), reinterpret_cast<void**>(&list));
  if (SUCCEEDED(hr)) {
    m_list = list;
    list->Release();
    if (!m_list) hr = E_NOINTERFACE;
  }
  TAV_RECORD(morlisk::kInformation, "CLinks.FinalConstruct ", hr);
  return hr;
}

void CLinks::FinalRelease() {
  // The list goes before the manager that created it.
  m_list.clear();
  m_manager.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

HRESULT CLinks::Iterator(DM::IP<DM::IDMLinkIterator>& iterator) {
  DM::IP<DM::IDMLinkCollection> links;
  HRESULT hr = m_list->GetLinks(DM::IID_IDMLink, &links, m_type);
  if (SUCCEEDED(hr)) hr = links ? links->GetIterator(&iterator) : E_FAIL;
  // Success guarantees a non-null iterator, which lets callers use it without a test.
  if (SUCCEEDED(hr) && !iterator) hr = E_FAIL;
  return hr;
}

HRESULT CLinks::CurrentLink(DM::IDMLinkIterator* iterator, DM::IP<DM::IDMLink>& link, GUID& iid) {
  DM::IP<DM::IDMLinkEntry> entry;
  const GUID* id = nullptr;
  HRESULT hr = iterator->GetCurrent(&entry);
  if (SUCCEEDED(hr)) hr = entry ? entry->GetIID(&id) : E_FAIL;
  if (SUCCEEDED(hr) && !id) hr = E_FAIL;
  IUnknown* object = nullptr;
  // The class is the same for every link; the entry's identifier selects the interface and with it
  // the link. It is copied to iid while entry is still held.
  if (SUCCEEDED(hr)) hr = m_manager->CreateInstance(DM::CLSID_DMLinkList, *id, reinterpret_cast<void**>(&object));
  if (SUCCEEDED(hr)) {
    iid = *id;
    link = object;
    object->Release();
    if (!link) hr = E_NOINTERFACE;
  }
  return hr;
}

HRESULT CLinks::MakeLink(DM::IP<DM::IDMLink> link, const GUID& iid, LONG capabilities, ILink** out) {
  HRESULT hr = CTearOffObject<CLink>::CreateInstance(this, IID_ILink, reinterpret_cast<void**>(out));
  // The child is created with this collection as its owner and is filled before anyone sees it. If
  // Init fails, the child is released and out is null again.
  if (SUCCEEDED(hr)) hr = static_cast<CLink*>(*out)->Init(std::move(link), iid, capabilities);
  if (FAILED(hr) && *out) {
    (*out)->Release();
    *out = nullptr;
  }
  return hr;
}

STDMETHODIMP CLinks::get__NewEnum(IUnknown** ppUnk) {
  TAV_TRACE("Links.get__NewEnum", "LPUNKNOWN=0x%x", ppUnk);
  // The client's pointer must already be null; a non-null value is refused with E_POINTER and not
  // overwritten.
  if (!ppUnk || *ppUnk) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = CEnum::NewEnum(ppUnk, [&](CEnum::Items& items) {
    DM::IP<DM::IDMLinkIterator> iterator;
    if (FAILED(Iterator(iterator))) return S_OK;  // hub failures leave the enumeration empty
    for (; iterator->IsValid() == S_OK; iterator->Next()) {
      DM::IP<DM::IDMLink> link;
      GUID iid{};
      LONG capabilities = 0;
      ILink* item = nullptr;
      // A link that can't be created is left out and the loop moves on, so an enumeration can hold
      // fewer items than Count reports. get_Item returns the error for such a link instead.
      if (FAILED(CurrentLink(iterator.get(), link, iid))) continue;
      link->GetCapabilities(&capabilities);
      if (SUCCEEDED(MakeLink(link, iid, capabilities, &item))) tav::languages::AppendChild(items, item);
    }
    return S_OK;
  });
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(CEnum) failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CLinks::get_Item(LONG Index, ILink** Link) {
  TAV_TRACE("Links.get_Item", "lIndex=%i, LPILINK=0x%x", Index, Link);
  if (!Link) TAV_RETURN(E_POINTER);
  *Link = nullptr;
  if (Index < 0) {
    TAV_ERROR(": lIndex parameter is invalid!");
    TAV_RETURN(DISP_E_BADINDEX);
  }
  DM::IP<DM::IDMLinkIterator> iterator;
  HRESULT hr = Iterator(iterator);
  // Index counts from 0. With two links, Index 1 stops at step 1 on the second, while Index 2
  // finds the iterator invalid at step 2 and gives DISP_E_BADINDEX. Validity is tested before the
  // comparison, so a match is always a real entry.
  for (LONG step = 0; SUCCEEDED(hr); ++step) {
    if (iterator->IsValid() != S_OK) {
      hr = DISP_E_BADINDEX;
      break;
    }
    if (step == Index) break;
    iterator->Next();
  }
  DM::IP<DM::IDMLink> link;
  GUID iid{};
  LONG capabilities = 0;
  if (SUCCEEDED(hr)) hr = CurrentLink(iterator.get(), link, iid);
  if (SUCCEEDED(hr)) hr = link->GetCapabilities(&capabilities);
  if (SUCCEEDED(hr)) hr = MakeLink(link, iid, capabilities, Link);
  if (FAILED(hr)) TAV_ERROR(": failed!");
  TAV_RETURN(hr);
}

STDMETHODIMP CLinks::get_Count(LONG* Count) {
  TAV_TRACE("Links.get_Count", "plCount=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMLinkCollection> links;
  HRESULT hr = m_list->GetLinks(DM::IID_IDMLink, &links, m_type);
  if (SUCCEEDED(hr) && !links) hr = E_FAIL;
  if (FAILED(hr)) {
    TAV_ERROR(": failed!");
    TAV_RETURN(hr);
  }
  *Count = 0;
  hr = links->GetCount(Count);
  // Whatever a failed call left in Count is replaced by 0.
  if (FAILED(hr)) *Count = 0;
  TAV_RETURN(hr);
}

STDMETHODIMP CLinks::get_Engine(IEngine** Engine) {
  TAV_TRACE("Links.get_Engine", "LPIENGINE=0x%x", Engine);
  if (!Engine) TAV_RETURN(E_POINTER);
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}
