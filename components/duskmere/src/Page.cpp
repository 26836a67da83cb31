#include "Page.h"

#include <atomic>

#include "ClientDatas.h"
#include "Document.h"
#include "PageImage.h"
#include "Statistics.h"
#include "ValueOps.h"

namespace duskmere {
namespace {

// The private identity of the hub's own pages.
constexpr IID kPageIdentity = tav::MakeGuid("5B0E3CF0-8A5F-4C7E-9D0B-2E61A4C7F301");

std::atomic<LONG>& LastId() {
  static std::atomic<LONG> last{0};
  return last;
}

}  // namespace

LONG Page::NewId() { return ++LastId(); }

LONG Page::TakeId(LONG saved) {
  LONG last = LastId().load();
  while (saved > last)
    if (LastId().compare_exchange_weak(last, saved)) return saved;
  return NewId();
}

Page::Page(EngineImage image)
    : m_id(NewId()), m_image(std::move(image)), m_clientData(std::make_shared<ClientDataStore>(DISP_E_BADINDEX)) {}

Page::~Page() = default;

Page* Page::From(IUnknown* page) {
  if (!page) return nullptr;
  void* self = nullptr;
  if (FAILED(page->QueryInterface(kPageIdentity, &self))) return nullptr;
  static_cast<Page*>(self)->Release();  // the caller holds the page
  return static_cast<Page*>(self);
}

void* Page::Extra(REFIID riid) { return riid == kPageIdentity ? this : nullptr; }

DM::IP<DM::IDMDocument> Page::Owner() {
  std::lock_guard guard(m_linkLock);
  DM::IP<DM::IDMDocument> owner;
  if (m_owner && m_owner->TryAddRef()) {
    owner = DM::IP<DM::IDMDocument>(m_owner);
    m_owner->Release();
  }
  return owner;
}

void Page::Attach(Document* owner) {
  std::lock_guard guard(m_linkLock);
  m_owner = owner;
  m_clientData->SetPathBase(owner->WorkingFileName() + u"|page" + tav::ToUtf16(std::to_string(m_id)));
}

void Page::Detach(const Document* owner) {
  std::lock_guard guard(m_linkLock);
  if (m_owner == owner) m_owner = nullptr;
}

LONG Page::State() {
  std::lock_guard guard(m_lock);
  return m_state;
}

LONG Page::ChangeBits(LONG set, LONG clear) {
  std::lock_guard guard(m_lock);
  LONG old = m_state;
  m_state = (m_state & ~clear) | set;
  return old;
}

std::u16string Page::Note() {
  std::lock_guard guard(m_lock);
  return m_note;
}

void Page::SetNoteText(std::u16string note) {
  std::lock_guard guard(m_lock);
  m_note = std::move(note);
  m_state = m_note.empty() ? m_state & ~DM::DM_PS_HAS_NOTE : m_state | DM::DM_PS_HAS_NOTE;
}

void Page::Origin(std::u16string& file, LONG& page) {
  std::lock_guard guard(m_lock);
  file = m_originFile;
  page = m_originPage;
}

void Page::SetOrigin(std::u16string file, LONG page) {
  std::lock_guard guard(m_lock);
  m_originFile = std::move(file);
  m_originPage = page;
}

DM::DMStatisticsData Page::Statistics() {
  std::lock_guard guard(m_lock);
  return m_statistics;
}

void Page::SetStatistics(const DM::DMStatisticsData& data) {
  {
    std::lock_guard guard(m_lock);
    m_statistics = data;
  }
  EventBatch events;
  LONG index = -1;
  GetIndex(&index);
  events.Add("PStatisticsChanged").Set("Index", index).Set("PageId", m_id);
  Raise(events);
}

HRESULT Page::EncodeImage(std::vector<BYTE>& bytes) {
  std::lock_guard guard(m_lock);
  return m_image.Encode(bytes);
}

void Page::SetImage(EngineImage image) {
  std::lock_guard guard(m_lock);
  m_image = std::move(image);
}

HRESULT Page::Duplicate(DM::IP<DM::IDMPage>& copy) {
  EngineImage image;
  std::lock_guard guard(m_lock);
  HRESULT hr = m_image.Duplicate(image);
  if (FAILED(hr)) return hr;
  auto* made = new (std::nothrow) Page(std::move(image));
  if (!made) return E_OUTOFMEMORY;
  DM::IP<DM::IDMPage> held(static_cast<DM::IDMPage*>(made));
  made->m_state = m_state & ~(DM::DM_PS_SELECTED | DM::DM_PS_ACTIVE);
  made->m_note = m_note;
  made->m_originFile = m_originFile;
  made->m_originPage = m_originPage;
  made->m_statistics = m_statistics;
  made->m_clientData->Replace(m_clientData->Snapshot());
  copy = held;
  return S_OK;
}

void Page::Raise(EventBatch& events) {
  DM::IP<DM::IDMDocument> owner = Owner();
  if (owner) Document::From(owner.get())->Raise(events);
}

void Page::RaiseStateChange(LONG oldState, LONG newState) {
  if (oldState == newState) return;
  LONG index = -1;
  GetIndex(&index);
  EventBatch events;
  events.Add("PSChanged").Set("Index", index).Set("PageId", m_id).Set("OldState", oldState).Set("NewState", newState);
  Raise(events);
}

void Page::Change(LONG set, LONG clear) {
  LONG old = ChangeBits(set, clear);
  RaiseStateChange(old, (old & ~clear) | set);
}

STDMETHODIMP Page::GetIndex(LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  DM::IP<DM::IDMDocument> owner = Owner();
  if (!owner) return S_OK;
  Document* document = Document::From(owner.get());
  std::lock_guard guard(document->Lock());
  *index = static_cast<LONG>(document->Pages().IndexOf(this));
  return S_OK;
}

STDMETHODIMP Page::GetUniqueID(LONG* id) {
  if (!id) return E_POINTER;
  *id = m_id;
  return S_OK;
}

STDMETHODIMP Page::GetState(LONG* state) {
  if (!state) return E_POINTER;
  *state = State();
  return S_OK;
}

STDMETHODIMP Page::ChangeState(LONG set, LONG clear) {
  if ((set | clear) & ~DM::DM_PS_CLIENTBITS) return E_INVALIDARG;
  Change(set, clear);
  return S_OK;
}

STDMETHODIMP Page::IsSelected(LONG* selected) {
  if (!selected) return E_POINTER;
  *selected = (State() & DM::DM_PS_SELECTED) ? 1 : 0;
  return S_OK;
}

STDMETHODIMP Page::Select() {
  Change(DM::DM_PS_SELECTED, 0);
  return S_OK;
}

STDMETHODIMP Page::Deselect() {
  Change(0, DM::DM_PS_SELECTED);
  return S_OK;
}

STDMETHODIMP Page::GetNote(DM::IP<DM::ICVVar>* note) {
  if (!note) return E_POINTER;
  *note = ValueOps::Text(Note());
  return *note ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Page::SetNote(const OLECHAR* note) {
  LONG old = State();
  SetNoteText(note ? note : u"");
  RaiseStateChange(old, State());
  return S_OK;
}

STDMETHODIMP Page::GetOrigin(DM::IP<DM::ICVVar>* source, LONG* page) {
  if (!source || !page) return E_POINTER;
  std::u16string file;
  Origin(file, *page);
  *source = ValueOps::Text(file);
  return *source ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Page::GetKernelPage(DM::IP<DM::IDMKernelPage>* page) {
  if (!page) return E_POINTER;
  *page = static_cast<DM::IDMKernelPage*>(this);
  return S_OK;
}

STDMETHODIMP Page::GetHPage(DM::HENGINEPAGE* page) {
  if (!page) return E_POINTER;
  std::lock_guard guard(m_lock);
  *page = m_image.Handle();
  return S_OK;
}

STDMETHODIMP Page::PrepareKernelPage() {
  std::lock_guard guard(m_lock);
  return m_image ? S_OK : E_FAIL;
}

STDMETHODIMP Page::GetImage(LONG kind, DM::IP<DM::IDMImage>* image) {
  if (!image) return E_POINTER;
  if (kind != 2) return E_INVALIDARG;
  DM::DMImageInfo info{};
  {
    std::lock_guard guard(m_lock);
    HRESULT hr = m_image.Info(&info);
    if (FAILED(hr)) return hr;
  }
  *image = MakeObject<PageImage>(info);
  return *image ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Page::GetStatistics(DM::IP<DM::IDMStatistics>* statistics) {
  if (!statistics) return E_POINTER;
  *statistics = MakeObject<duskmere::Statistics>(DM::IP<DM::IDMPage>(this), DM::IP<DM::IDMDocument>());
  return *statistics ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Page::GetClientDatas(DM::IP<DM::IDMClientDatas>* datas) {
  if (!datas) return E_POINTER;
  *datas = MakeObject<ClientDatas>(m_clientData);
  return *datas ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Page::AfterInsert() { return S_OK; }

STDMETHODIMP Page::GetOCRZones(DM::IP<DM::IDMZones>*) { return E_NOTIMPL; }
STDMETHODIMP Page::GetUserZones(DM::IP<DM::IDMZones>*) { return E_NOTIMPL; }
STDMETHODIMP Page::GetBackgroundZones(DM::IP<DM::IDMZones>*) { return E_NOTIMPL; }
STDMETHODIMP Page::GetLetterCount(const DM::DMLetterScope*, LONG*) { return E_NOTIMPL; }
STDMETHODIMP Page::GetLetters(const DM::DMLetterScope*, DM::IP<DM::ICVVector>*) { return E_NOTIMPL; }
STDMETHODIMP Page::NotifyZoneChange(LONG) { return E_NOTIMPL; }
STDMETHODIMP Page::GetFormFieldName(LONG, DM::IP<DM::ICVVar>*) { return E_NOTIMPL; }
STDMETHODIMP Page::SetFormFieldName(LONG, BSTR) { return E_NOTIMPL; }
STDMETHODIMP Page::RestoreUserZones() { return E_NOTIMPL; }

}  // namespace duskmere
