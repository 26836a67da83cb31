/*
 * Implements the hub document: small locked accessors for its state, and COM methods built on them
 * that check their arguments and return HRESULTs. Methods that change something visible outside
 * collect events in an EventBatch while they work and raise it once the lock is free, so a
 * listener can call back into the document. Whether the document counts as active is settled
 * together with the manager, while pages, statistics, properties and client data are handed out as
 * newly made objects. Close runs its work once and takes the document off the manager's list.
 */
#include "Document.h"

#include "ClientDatas.h"
#include "DocManager.h"
#include "DocProperties.h"
#include "Page.h"
#include "Pages.h"
#include "Statistics.h"
#include "TextSearch.h"
#include "ValueOps.h"
#include "Quenbase.h"

namespace duskmere {
namespace {

// Private interface id that only serves to recognise this class: Extra answers it with the object
// itself, and From asks for it.
constexpr IID kDocumentIdentity = tav::MakeGuid("5B0E3CF1-8A5F-4C7E-9D0B-2E61A4C7F301");

// An event value name from a map key of any text or integer kind.
std::string KeyName(DM::ICVVar* key) {
  // The conversions are tried in turn and the first that succeeds wins, so an integer key 12 gives
  // "12". A key that fits none gives an empty name, which SendCDChangeEvent skips.
  const char* narrow = nullptr;
  if (SUCCEEDED(key->GetAsStringA(&narrow))) return narrow;
  const OLECHAR* wide = nullptr;
  if (SUCCEEDED(key->GetAsString(&wide))) return tav::ToUtf8(wide);
  LONG number = 0;
  if (SUCCEEDED(key->GetAsLong(&number))) return std::to_string(number);
  return {};
}

}  // namespace

// The manager is kept twice: m_managerRef is counted and keeps it alive, m_manager is the plain
// pointer used for calls. Members go away after the destructor body, so the pointer is still valid
// there.
Document::Document(DocManager* manager, DM::IP<DM::IDuskmere> environment, int sid, const std::u16string& tempFolder)
    : m_managerRef(static_cast<DM::IDMDocManager*>(manager)),
      m_manager(manager),
      m_environment(std::move(environment)),
      m_sid(sid),
      m_workingFile(tempFolder),
      m_clientData(std::make_shared<ClientDataStore>(S_FALSE)),
      m_pages(this) {
  m_clientData->SetPathBase(m_workingFile.Name());
}

Document::~Document() {
  // Close makes this call too; here it covers a document released without being closed. The
  // manager's list is not counted, so an entry left behind would dangle.
  m_manager->Forget(this);
  m_pages.DetachAll();
}

// Gives the Document behind an interface pointer, or null for a null pointer or a foreign object.
// The result is borrowed: the reference that QueryInterface added is dropped again at once.
Document* Document::From(IUnknown* document) {
  void* self = nullptr;
  if (!document || FAILED(document->QueryInterface(kDocumentIdentity, &self))) return nullptr;
  static_cast<Document*>(self)->Release();  // the caller holds the document
  return static_cast<Document*>(self);
}

void* Document::Extra(REFIID riid) { return riid == kDocumentIdentity ? this : nullptr; }

HRESULT Document::Text(const std::u16string& text, DM::IP<DM::ICVVar>* out) {
  if (!out) return E_POINTER;
  *out = ValueOps::Text(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

void Document::MarkModified() {
  std::lock_guard guard(m_lock);
  m_modified = true;
}

// Returns a copy, so the caller can use the text after the lock is left.
std::u16string Document::PropertyText(Property which) {
  std::lock_guard guard(m_lock);
  return m_properties[which];
}

void Document::SetPropertyText(Property which, const OLECHAR* text) {
  std::lock_guard guard(m_lock);
  // A null text clears the property. The modified flag is set even when the text stays the same,
  // so loading code has to reset it afterwards.
  m_properties[which] = text ? text : u"";
  m_modified = true;
}

std::u16string Document::FileName() {
  std::lock_guard guard(m_lock);
  return m_fileName;
}

void Document::SetFileName(std::u16string name) {
  std::lock_guard guard(m_lock);
  m_fileName = std::move(name);
}

std::u16string Document::WorkingFileName() { return m_workingFile.Name(); }  // fixed at construction

void Document::Thumbnail(DM::DMThumbInfo& info, OLE_COLOR& background) {
  std::lock_guard guard(m_lock);
  info = m_thumb;
  background = m_thumbBackground;
}

// Leaves the modified flag alone, since loading uses this too; SetThumbnailImgInfo marks the
// change itself.
void Document::SetThumbnail(const DM::DMThumbInfo& info, OLE_COLOR background) {
  std::lock_guard guard(m_lock);
  m_thumb = info;
  m_thumbBackground = background;
}

bool Document::ActiveFlag() {
  std::lock_guard guard(m_lock);
  return m_active;
}

bool Document::Closed() {
  std::lock_guard guard(m_lock);
  return m_closed;
}

void Document::SetActiveFlag(bool active, EventBatch& events) {
  std::lock_guard guard(m_lock);
  // Without a change no event is added. The caller owns the batch and raises it after the lock is
  // left.
  if (m_active == active) return;
  m_active = active;
  events.Add("ActiveDocChanged");
}

STDMETHODIMP Document::Close(LONG) {
  {
    std::lock_guard guard(m_lock);
    // A second Close succeeds without removing the working file or raising "EndCloseDoc" again.
    if (m_closed) return S_OK;
    m_closed = true;
    m_workingFile.Remove();
  }
  m_manager->Forget(this);
  EventBatch events;
  events.Add("EndCloseDoc").Set("Document", DM::IP<IUnknown>(static_cast<DM::IDMDocument*>(this)));
  Raise(events);
  return S_OK;
}

STDMETHODIMP Document::GetFileName(DM::IP<DM::ICVVar>* name, LONG) { return Text(FileName(), name); }

STDMETHODIMP Document::GetWorkingFileName(DM::IP<DM::ICVVar>* name, LONG) { return Text(WorkingFileName(), name); }

STDMETHODIMP Document::GetModified(LONG* modified) {
  if (!modified) return E_POINTER;
  std::lock_guard guard(m_lock);
  *modified = m_modified ? 1 : 0;
  return S_OK;
}

STDMETHODIMP Document::SetModified(LONG modified) {
  // Only 0 and 1 are accepted; 2 or -1 gives E_INVALIDARG and leaves the flag as it was.
  if (modified != 0 && modified != 1) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  m_modified = modified != 0;
  return S_OK;
}

STDMETHODIMP Document::GetTitle(DM::IP<DM::ICVVar>* title) { return Text(PropertyText(kTitle), title); }

STDMETHODIMP Document::SetTitle(const OLECHAR* title) {
  SetPropertyText(kTitle, title);
  return S_OK;
}

STDMETHODIMP Document::EnableUIMode(bool enable) {
  std::lock_guard guard(m_lock);
  m_uiMode = enable;
  return S_OK;
}

// Reports 1 when the manager treats all documents as active, whatever this document's own flag
// says; otherwise the flag decides.
STDMETHODIMP Document::GetActive(LONG* active) {
  if (!active) return E_POINTER;
  *active = m_manager->AllActive() || ActiveFlag() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP Document::SetActive(bool active, LONG* done) { return m_manager->Activate(this, active, done); }

STDMETHODIMP Document::SetSessionId(int sid) {
  std::lock_guard guard(m_lock);
  m_sid = sid;
  return S_OK;
}

STDMETHODIMP Document::GetSessionId(int* sid) {
  if (!sid) return E_POINTER;
  std::lock_guard guard(m_lock);
  *sid = m_sid;
  return S_OK;
}

// Makes a new object on each call; it holds a reference to this document.
STDMETHODIMP Document::GetDocProperties(DM::IP<DM::IDMDocProperties>* properties) {
  if (!properties) return E_POINTER;
  *properties = MakeObject<DocProperties>(DM::IP<DM::IDMDocument>(this));
  return *properties ? S_OK : E_OUTOFMEMORY;
}

// The new object shares the store itself, not a copy, so changes made through it are changes to
// this document's client data.
STDMETHODIMP Document::GetClientDatas(DM::IP<DM::IDMClientDatas>* datas) {
  if (!datas) return E_POINTER;
  *datas = MakeObject<ClientDatas>(m_clientData);
  return *datas ? S_OK : E_OUTOFMEMORY;
}

// The class name is qualified because inside Document plain Pages means the member function.
STDMETHODIMP Document::GetPages(DM::IP<DM::IDMPages>* pages) {
  if (!pages) return E_POINTER;
  *pages = MakeObject<duskmere::Pages>(DM::IP<DM::IDMDocument>(this));
  return *pages ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Document::SetThumbnailImgInfo(const DM::DMThumbInfo* info, OLE_COLOR background) {
  if (!info) return E_POINTER;
  // Zero sizes pass; only negative ones are refused here.
  if (info->Width < 0 || info->Height < 0) return E_INVALIDARG;
  // The engine makes the thumbnails: it keeps the parameters in the document's collection.
  int sid = 0;
  GetSessionId(&sid);
  const THUMB_INFO engineInfo = {info->Width, info->Height, info->DPIX, info->DPIY, info->BytesPerLine,
                                 info->ColorFormat};
  const RECERR rc = kRecSetThumbnailImgInfo(sid, &engineInfo, static_cast<int>(background));
  // The engine goes first: on a negative code the stored parameters, the modified flag and the
  // listeners are left untouched. Codes of zero and above go on as success.
  if (rc < 0) return rc;
  SetThumbnail(*info, background);
  MarkModified();
  EventBatch events;
  events.Add("ThumbImgChanged")
      .Set("ThumbImgWidth", info->Width)
      .Set("ThumbImgHeight", info->Height)
      .Set("ThumbImgBGColor", static_cast<LONG>(background));
  Raise(events);
  return S_OK;
}

STDMETHODIMP Document::GetThumbnailImgInfo(DM::DMThumbInfo* info, OLE_COLOR* background) {
  if (!info || !background) return E_POINTER;
  Thumbnail(*info, *background);
  return S_OK;
}

STDMETHODIMP Document::CleanBuffers() { return S_OK; }  // page images are the engine's; no cache of our own

// Raises "CDChanged" in the name of sender, with one parameter for each usable map entry. An entry
// whose name or value can't be read, or whose parameter can't be had, is skipped and the others
// still go out. A null map gives an event without parameters from here.
STDMETHODIMP Document::SendCDChangeEvent(const char* sender, DM::IP<DM::ICVC_Map> change) {
  if (!sender || !*sender) return E_INVALIDARG;
  DM::IP<DM::IDMEventManager> manager;
  DM::IP<DM::_IDMEvent> event;
  HRESULT hr = m_environment->GetEventManager(&manager);
  if (SUCCEEDED(hr)) hr = manager->CreateEvent(sender, "CDChanged", &event);
  if (FAILED(hr)) return hr;
  DM::IP<DM::ICVIter> it;
  if (change && SUCCEEDED(change->GetIterator(&it))) {
    for (; it->IsEnd() == S_OK; it->Next()) {
      DM::IP<DM::ICVVar> key, value, holder;
      if (FAILED(it->GetName(&key)) || FAILED(it->GetValue(&value))) continue;
      std::string name = KeyName(key.get());
      if (name.empty() || FAILED(event->GetParamForWrite(name.c_str(), &holder))) continue;
      ValueOps::Assign(holder.get(), value.get());
    }
  }
  return manager->RaiseEvent(event);
}

STDMETHODIMP Document::FindText(LONG page, LONG position, const OLECHAR** words, LONG flags, LONG environment,
                                DM::IP<IUnknown>* result) {
  if (!result) return E_POINTER;
  HRESULT hr = TextSearch::Start(DM::IP<DM::IDMDocument>(this), page, position, words, flags, environment, *result);
  return hr == S_FALSE ? S_OK : hr;  // no match: S_OK and no search
}

STDMETHODIMP Document::GetActivePageIndex(LONG* index) {
  if (!index) return E_POINTER;
  std::lock_guard guard(m_lock);
  *index = static_cast<LONG>(m_pages.IndexOfId(m_pages.ActiveId()));
  return S_OK;
}

STDMETHODIMP Document::GetActivePageID(LONG* id) {
  if (!id) return E_POINTER;
  // The stored id is reported only while a page with that id is in the list; otherwise the answer
  // is -1.
  std::lock_guard guard(m_lock);
  *id = m_pages.IndexOfId(m_pages.ActiveId()) >= 0 ? m_pages.ActiveId() : -1;
  return S_OK;
}

HRESULT Document::ActivatePage(long index) {
  EventBatch events;
  {
    std::lock_guard guard(m_lock);
    // -1 stands for no active page. With 3 pages, -1 to 2 are accepted and 3 gives
    // DISP_E_BADINDEX. The check and the change share one lock, so the count can't move between
    // them.
    if (index < -1 || index >= static_cast<long>(m_pages.Count())) return DISP_E_BADINDEX;
    m_pages.SetActive(index, events);
  }
  Raise(events);
  return S_OK;
}

STDMETHODIMP Document::SetActivePageIndex(LONG index, LONG) { return ActivatePage(index); }

STDMETHODIMP Document::SetActivePageID(LONG id, LONG) {
  long index = -1;
  if (id != -1) {
    std::lock_guard guard(m_lock);
    index = m_pages.IndexOfId(id);
    // An unknown id has to stop here: its negative index would otherwise reach ActivatePage as -1
    // and clear the active page.
    if (index < 0) return DISP_E_BADINDEX;
  }
  return ActivatePage(index);
}

// The empty page pointer together with this document asks for statistics of the document, not of a
// single page.
STDMETHODIMP Document::GetStatistics(DM::IP<DM::IDMStatistics>* statistics) {
  if (!statistics) return E_POINTER;
  *statistics = MakeObject<duskmere::Statistics>(DM::IP<DM::IDMPage>(), DM::IP<DM::IDMDocument>(this));
  return *statistics ? S_OK : E_OUTOFMEMORY;
}

}  // namespace duskmere
