/*
 * Keeps one page's state word, texts, image and recognition results, and serves them to the hub
 * and to COM callers. Fields are read and changed under m_lock; the document is reached
 * separately, through a weak link under m_linkLock. Changes to zones and letters pass through
 * EditResults, which brings the state bits into line, leaves the lock, marks the document modified
 * and raises the state event. That order matters because raising an event asks for the page's
 * index, which takes the document's lock, and that lock must never be taken while m_lock is held.
 */
#include "Page.h"

#include <atomic>

#include "ClientDatas.h"
#include "Document.h"
#include "ImageEdit.h"
#include "Quenbase.h"
#include "PageImage.h"
#include "Statistics.h"
#include "Letter.h"
#include "Zones.h"
#include "ValueOps.h"

namespace duskmere {
namespace {

// The private identity of the hub's own pages.
constexpr IID kPageIdentity = tav::MakeGuid("5B0E3CF0-8A5F-4C7E-9D0B-2E61A4C7F301");

// Initialised on first use; the counter starts at 0, so the first new id is 1.
std::atomic<LONG>& LastId() {
  static std::atomic<LONG> last{0};
  return last;
}

}  // namespace

LONG Page::NewId() { return ++LastId(); }

// Keeps a saved id when it lies beyond the last one issued, and moves the counter up to it. With 7
// as the last id, a saved 12 is kept and the next new id is 13, while a saved 5 is replaced by 8.
LONG Page::TakeId(LONG saved) {
  LONG last = LastId().load();
  // A failed exchange reloads last, so the saved id is tested again against ids other threads took
  // meanwhile.
  while (saved > last)
    if (LastId().compare_exchange_weak(last, saved)) return saved;
  return NewId();
}

Page::Page(EngineImage image) : Page(NewId(), std::move(image)) {}

Page::Page(LONG id, EngineImage image)
    : m_id(id), m_image(std::move(image)), m_clientData(std::make_shared<ClientDataStore>(DISP_E_BADINDEX)) {}

int Page::Sid() {
  int sid = 0;
  if (DM::IP<DM::IDMDocument> owner = Owner()) owner->GetSessionId(&sid);
  return sid;
}

// Copies everything under one hold of the lock, so the record shows a single moment of the page.
// After a failed encoding the record is only partly filled, without client data or results of this
// page.
HRESULT Page::Record(int sid, PageRecord& record) {
  std::lock_guard guard(m_lock);
  record.id = m_id;
  record.state = m_state;
  record.note = m_note;
  record.originFile = m_originFile;
  record.originPage = m_originPage;
  record.statistics = m_statistics;
  record.imageInfo = {};
  // Cleared first, so a reused record doesn't keep another page's picture when this page has no
  // image.
  record.image.clear();
  record.original.clear();
  if (m_image) {
    m_image.Info(sid, &record.imageInfo);
    HRESULT hr = m_image.Encode(sid, EngineImage::kCurrent, record.image);
    if (SUCCEEDED(hr)) hr = m_image.Encode(sid, EngineImage::kOriginal, record.original);
    if (FAILED(hr)) return hr;
  }
  record.clientData = m_clientData->Snapshot();
  record.results = m_results.Clone();
  return S_OK;
}

HRESULT Page::FromRecord(int sid, PageRecord&& record, DM::IP<DM::IDMPage>& page) {
  EngineImage image;
  // Decoded before an id is taken, so a picture that can't be read uses up no id.
  HRESULT hr = EngineImage::Decode(sid, record.image, record.original, image);
  if (FAILED(hr)) return hr;
  auto* made = new (std::nothrow) Page(TakeId(record.id), std::move(image));
  if (!made) return E_OUTOFMEMORY;
  // The smart pointer owns the new page from here, while made gives access to its private fields.
  // They're set without a lock, as no other thread can reach the page yet.
  DM::IP<DM::IDMPage> held(static_cast<DM::IDMPage*>(made));
  made->m_state = record.state & ~DM::DM_PS_ACTIVE;  // the document file names the active page
  made->m_note = std::move(record.note);
  made->m_originFile = std::move(record.originFile);
  made->m_originPage = record.originPage;
  made->m_statistics = record.statistics;
  made->m_clientData->Replace(std::move(record.clientData));
  made->m_results = std::move(record.results);
  page = held;
  return S_OK;
}

Page::~Page() = default;

// Asks for the private identity, which Extra answers with the Page itself. The result carries no
// reference of its own, so it's valid only as long as the caller keeps the page.
Page* Page::From(IUnknown* page) {
  if (!page) return nullptr;
  void* self = nullptr;
  if (FAILED(page->QueryInterface(kPageIdentity, &self))) return nullptr;
  static_cast<Page*>(self)->Release();  // the caller holds the page
  return static_cast<Page*>(self);
}

// Must answer the Page pointer and not one of its interface bases, because From casts the void
// pointer straight back to Page.
void* Page::Extra(REFIID riid) { return riid == kPageIdentity ? this : nullptr; }

DM::IP<DM::IDMDocument> Page::Owner() {
  std::lock_guard guard(m_linkLock);
  DM::IP<DM::IDMDocument> owner;
  // The link isn't counted, so the document may already be going away; a refused TryAddRef then
  // reads as no owner. The smart pointer adds its own reference, after which the first one is
  // given back.
  if (m_owner && m_owner->TryAddRef()) {
    owner = DM::IP<DM::IDMDocument>(m_owner);
    m_owner->Release();
  }
  return owner;
}

void Page::Attach(Document* owner) {
  std::lock_guard guard(m_linkLock);
  m_owner = owner;
  // Page 12 gets the working file's name followed by "|page12", which keeps the paths of pages in
  // one document apart.
  m_clientData->SetPathBase(owner->WorkingFileName() + u"|page" + tav::ToUtf16(std::to_string(m_id)));
}

void Page::Detach(const Document* owner) {
  std::lock_guard guard(m_linkLock);
  // The comparison keeps a late call from a former document from cutting the link to a new one.
  if (m_owner == owner) m_owner = nullptr;
}

LONG Page::State() {
  std::lock_guard guard(m_lock);
  return m_state;
}

LONG Page::ChangeBits(LONG set, LONG clear) {
  std::lock_guard guard(m_lock);
  LONG old = m_state;
  // Clearing comes before setting, so a bit in both masks ends up set: state 6 with set 1 and
  // clear 3 gives 5.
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
  // The note bit is changed under the same lock as the text, so the two can't be seen out of step.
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

void Page::SetLoadTimes(std::chrono::steady_clock::duration load, std::chrono::steady_clock::duration preprocess) {
  std::lock_guard guard(m_lock);
  m_statistics.loadTime = Milliseconds(load);
  m_statistics.preprocessTime = Milliseconds(preprocess);
}

void Page::SetPreprocessTime(std::chrono::steady_clock::duration preprocess) {
  std::lock_guard guard(m_lock);
  m_statistics.preprocessTime = Milliseconds(preprocess);
}

// Whole milliseconds, rounded up: work that took any time shows.
LONG Page::Milliseconds(std::chrono::steady_clock::duration time) {
  // For example, 200 microseconds give 1 and 2.1 milliseconds give 3, while exactly 2 stay 2.
  return static_cast<LONG>(std::chrono::ceil<std::chrono::milliseconds>(time).count());
}

void Page::SetStatistics(const DM::DMStatisticsData& data) {
  {
    // The inner block ends the lock before GetIndex below, which takes the document's lock.
    std::lock_guard guard(m_lock);
    m_statistics = data;
  }
  EventBatch events;
  LONG index = -1;
  GetIndex(&index);
  events.Add("PStatisticsChanged").Set("Index", index).Set("PageId", m_id);
  Raise(events);
}

void Page::SetImage(EngineImage image) {
  std::lock_guard guard(m_lock);
  m_image = std::move(image);
}

HRESULT Page::Duplicate(int sid, DM::IP<DM::IDMPage>& copy) {
  EngineImage image;
  // Held until the copy is complete, so its image, state and results belong together. The copy has
  // no owner until a document attaches it.
  std::lock_guard guard(m_lock);
  HRESULT hr = m_image.Duplicate(sid, image);
  if (FAILED(hr)) return hr;
  auto* made = new (std::nothrow) Page(std::move(image));
  if (!made) return E_OUTOFMEMORY;
  DM::IP<DM::IDMPage> held(static_cast<DM::IDMPage*>(made));
  made->m_state = m_state & ~(DM::DM_PS_SELECTED | DM::DM_PS_ACTIVE);
  made->m_note = m_note;
  made->m_originFile = m_originFile;
  made->m_originPage = m_originPage;
  made->m_statistics = m_statistics;
  // The constructor gave the copy a store of its own, which is filled here from a snapshot instead
  // of being shared.
  made->m_clientData->Replace(m_clientData->Snapshot());
  made->m_results = m_results.Clone();
  copy = held;
  return S_OK;
}

void Page::Raise(EventBatch& events) {
  DM::IP<DM::IDMDocument> owner = Owner();
  // Events of a page without a document are dropped. The reference in owner keeps the document
  // alive during the call.
  if (owner) Document::From(owner.get())->Raise(events);
}

// Must be called without m_lock, since GetIndex takes the document's lock. Equal words raise
// nothing, so selecting a selected page is silent.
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
  // The new word is worked out from the old one, not read again, so a change by another thread in
  // between isn't reported as part of this one.
  RaiseStateChange(old, (old & ~clear) | set);
}

STDMETHODIMP Page::GetIndex(LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  DM::IP<DM::IDMDocument> owner = Owner();
  // A page outside a document is no error: the answer is S_OK with index -1.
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
  // A bit outside the client's set in either mask refuses the whole call, before anything changes.
  // The hub's own steps use Change, which has no such limit.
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

// A null note counts as empty and clears the note bit. The event follows the state word, so
// replacing one text with another raises none.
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
  if (HRESULT hr = CheckOpen(); FAILED(hr)) return hr;
  *page = static_cast<DM::IDMKernelPage*>(this);
  return S_OK;
}

STDMETHODIMP Page::GetHPage(DM::HENGINEPAGE* page) {
  if (!page) return E_POINTER;
  std::lock_guard guard(m_lock);
  *page = static_cast<DM::HENGINEPAGE>(m_image.Handle());
  return S_OK;
}

// The engine page gets the user zones (pixels), which a zones-only recognition reads.
STDMETHODIMP Page::PrepareKernelPage() {
  if (HRESULT hr = CheckOpen(); FAILED(hr)) return hr;
  DM::DMImageInfo info{};
  // Fetched before m_lock is taken, because it calls into the document.
  const int sid = Sid();
  void* image = nullptr;
  {
    std::lock_guard guard(m_lock);
    if (!m_image) return E_FAIL;
    HRESULT hr = m_image.Info(sid, &info);
    if (FAILED(hr)) return hr;
    image = m_image.Handle();
  }
  // Without a known resolution 300 dpi is assumed, so zones can still be converted.
  const LONG dpiX = info.dpiX > 0 ? info.dpiX : 300, dpiY = info.dpiY > 0 ? info.dpiY : 300;
  // There are 1440 twips to the inch, and adding 720 rounds to the nearest pixel: 8 twips at 300
  // dpi are 1.67 pixels and give 2. The product is made in 64 bits so that large coordinates don't
  // overflow.
  auto pixels = [](LONG twips, LONG dpi) { return static_cast<LONG>((twips * static_cast<int64_t>(dpi) + 720) / 1440); };
  std::vector<RECT> zones;
  // ReadResults takes m_lock itself, and the mutex isn't recursive, so the block above had to end
  // first.
  ReadResults([&](PageResults& results) {
    for (const ZoneData& zone : results.zones[1]) {
      // A zone of any shape reaches the engine as its bounding rectangle.
      RECT b = zone.shape->region.Bounds();
      zones.push_back(RECT{pixels(b.left, dpiX), pixels(b.top, dpiY), pixels(b.right, dpiX), pixels(b.bottom, dpiY)});
    }
    return S_OK;
  });
  RECERR rc = kRecSetPageZones(static_cast<HIMG>(image), zones.data(), static_cast<int>(zones.size()));
  return rc < 0 && !zones.empty() ? static_cast<HRESULT>(rc) : S_OK;  // forgetting none is no failure
}

STDMETHODIMP Page::GetImage(LONG kind, DM::IP<DM::IDMImage>* image) {
  if (!image) return E_POINTER;
  if (kind != 2) return E_INVALIDARG;
  DM::DMImageInfo info{};
  int sid = Sid();
  {
    std::lock_guard guard(m_lock);
    HRESULT hr = m_image.Info(sid, &info);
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

// The callback runs with m_lock held, so it mustn't call page methods that take the lock, and
// pointers into the results mustn't be used after it returns.
HRESULT Page::ReadResults(const std::function<HRESULT(PageResults&)>& read) {
  std::lock_guard guard(m_lock);
  return read(m_results);
}

// The common path for changes to zones and letters. The edit may also change m_state directly,
// since the lock is held and the old word is already saved. If it fails, the method returns at
// once: no bits are adjusted, the document isn't marked and no event is raised, but whatever the
// edit had already altered stays.
HRESULT Page::EditResults(const std::function<HRESULT(PageResults&)>& edit, bool userEdit) {
  LONG old = 0, now = 0;
  {
    std::lock_guard guard(m_lock);
    old = m_state;
    HRESULT hr = edit(m_results);
    if (FAILED(hr)) return hr;
    m_state = m_results.HasZones() ? m_state | DM::DM_PS_HAS_ZONES : m_state & ~DM::DM_PS_HAS_ZONES;
    if (userEdit) m_state |= DM::DM_PS_ZONES_EDITED;
    // This step can only clear the text bit; setting it is left to SetRecognition.
    if (m_results.letters.empty()) m_state &= ~DM::DM_PS_HAS_TEXT;
    now = m_state;
  }
  // Both calls below reach the document, so they wait until m_lock is released.
  if (DM::IP<DM::IDMDocument> owner = Owner()) Document::From(owner.get())->MarkModified();
  RaiseStateChange(old, now);
  return S_OK;
}

namespace {
// Gives the zones fresh ids of the page.
void Renumber(std::vector<ZoneData>& zones, PageResults& results) {
  for (ZoneData& zone : zones) zone.id = results.NewZoneId();
}
}  // namespace

void Page::SetRecognition(std::vector<ZoneData> ocrZones, std::vector<LetterData> letters) {
  EditResults(
      [&](PageResults& results) {
        // Starts a new empty list, dropping what an earlier recognition kept. The zones are cloned
        // because the originals stay in use as the page's user zones.
        results.keptUserZones.emplace();
        for (const ZoneData& zone : results.zones[1]) results.keptUserZones->push_back(zone.Clone());
        Renumber(ocrZones, results);
        results.zones[0] = std::move(ocrZones);
        results.letters = std::move(letters);
        // Tests the stored list, as the letters parameter has been moved from. When it's empty,
        // EditResults also clears a text bit left by an earlier recognition.
        m_state |= DM::DM_PS_RECOGNIZED | (results.letters.empty() ? 0 : DM::DM_PS_HAS_TEXT);
        return S_OK;
      },
      false);
}

// The kind is the index into results.zones, so it must be a valid list number. The user zones kept
// for RestoreUserZones aren't affected.
void Page::SetZoneList(int kind, std::vector<ZoneData> zones) {
  EditResults(
      [&](PageResults& results) {
        Renumber(zones, results);
        results.zones[kind] = std::move(zones);
        return S_OK;
      },
      false);
}

void Page::ClearRecognition() {
  EditResults(
      [&](PageResults& results) {
        // Just the OCR list goes; user and background zones stay, so the page may still count as
        // having zones.
        results.zones[0].clear();
        results.letters.clear();
        m_state &= ~(DM::DM_PS_RECOGNIZED | DM::DM_PS_HAS_TEXT);
        return S_OK;
      },
      false);
}

bool Page::PageBounds(RECT& bounds) {
  DM::DMImageInfo info{};
  int sid = Sid();
  std::lock_guard guard(m_lock);
  if (!m_image || FAILED(m_image.Info(sid, &info)) || info.dpiX <= 0 || info.dpiY <= 0) return false;
  // Half the resolution is added to round to the nearest twip: 2550 pixels at 300 dpi give 12240,
  // or 8.5 inches.
  bounds = RECT{0, 0, static_cast<LONG>((info.width * 1440LL + info.dpiX / 2) / info.dpiX),
                static_cast<LONG>((info.height * 1440LL + info.dpiY / 2) / info.dpiY)};
  return true;
}

STDMETHODIMP Page::GetOCRZones(DM::IP<DM::IDMZones>* zones) { return Zones::Make(this, 0, zones); }
STDMETHODIMP Page::GetUserZones(DM::IP<DM::IDMZones>* zones) { return Zones::Make(this, 1, zones); }
STDMETHODIMP Page::GetBackgroundZones(DM::IP<DM::IDMZones>* zones) { return Zones::Make(this, 2, zones); }

STDMETHODIMP Page::GetLetterCount(const DM::DMLetterScope* scope, LONG* count) {
  if (!scope || !count) return E_POINTER;
  return ReadResults([&](PageResults& results) {
    std::vector<const LetterData*> letters;
    HRESULT hr = results.Select(*scope, letters);
    if (FAILED(hr)) return hr;
    // A letter of 0 or more is a position within the selection. With 40 letters selected, 39
    // counts 1, 40 is a bad index, and a negative value counts all 40.
    if (scope->letter >= 0 && static_cast<size_t>(scope->letter) >= letters.size()) return DISP_E_BADINDEX;
    *count = scope->letter >= 0 ? 1 : static_cast<LONG>(letters.size());
    return S_OK;
  });
}

STDMETHODIMP Page::GetLetters(const DM::DMLetterScope* scope, DM::IP<DM::ICVVector>* out) {
  if (!scope || !out) return E_POINTER;
  // The selection consists of pointers into the page's own list, so the letters are copied under
  // the lock. The COM objects are made from the copies after it's released.
  std::vector<LetterData> chosen;
  HRESULT hr = ReadResults([&](PageResults& results) {
    std::vector<const LetterData*> letters;
    HRESULT selected = results.Select(*scope, letters);
    if (FAILED(selected)) return selected;
    if (scope->letter >= 0) {
      if (static_cast<size_t>(scope->letter) >= letters.size()) return DISP_E_BADINDEX;
      chosen.push_back(*letters[static_cast<size_t>(scope->letter)]);
    } else {
      for (const LetterData* l : letters) chosen.push_back(*l);
    }
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  return Letter::Vector(std::move(chosen), *out);
}

STDMETHODIMP Page::NotifyZoneChange(LONG) {
  // The edit itself is empty; the call is made for what EditResults does around it: refreshing the
  // zone bits, setting the edited bit, marking the document and raising the event.
  return EditResults([](PageResults&) { return S_OK; }, true);
}

STDMETHODIMP Page::GetFormFieldName(LONG zone, DM::IP<DM::ICVVar>* name) {
  if (!name) return E_POINTER;
  std::u16string text;
  ReadResults([&](PageResults& results) {
    auto it = results.formFields.find(zone);
    if (it != results.formFields.end()) text = it->second;
    return S_OK;
  });
  *name = ValueOps::Text(text);
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Page::SetFormFieldName(LONG zone, BSTR name) {
  return EditResults(
      [&](PageResults& results) {
        // A null or empty name removes the entry, so this method stores no empty names.
        if (!name || !*name)
          results.formFields.erase(zone);
        else
          results.formFields[zone] = name;
        return S_OK;
      },
      false);
}

// Puts back the user zones saved by the last SetRecognition. The saved list is used up, so a
// second call answers S_FALSE until another recognition has run.
STDMETHODIMP Page::RestoreUserZones() {
  bool restored = false;
  HRESULT hr = EditResults(
      [&](PageResults& results) {
        if (!results.keptUserZones) return S_OK;
        results.zones[1] = std::move(*results.keptUserZones);
        results.keptUserZones.reset();
        restored = true;
        return S_OK;
      },
      false);
  return FAILED(hr) ? hr : restored ? S_OK : S_FALSE;
}

}  // namespace duskmere

namespace duskmere {

STDMETHODIMP Page::SetResolution(const SIZE* dpi) {
  if (!dpi) return E_POINTER;
  if (dpi->cx <= 0 || dpi->cy <= 0) return E_INVALIDARG;
  int sid = Sid();
  void* image = nullptr;
  {
    std::lock_guard guard(m_lock);
    image = m_image.Handle();
  }
  if (!image) return E_FAIL;
  // The pixels stay and the dpi changes, so the page's extent in twips changes too: 2550 pixels
  // wide is 12240 twips at 300 dpi but 24480 at 150.
  HRESULT hr = ImageEdit::Resolution(sid, image, dpi->cx, dpi->cy);
  if (FAILED(hr)) return hr;
  // Called with m_lock free, since it marks the document modified and raises an event.
  ImageChanged();
  return S_OK;
}

}  // namespace duskmere

namespace duskmere {

// Each call makes a new editor, but all of them get the page's one history, so edits made through
// one are known to the others.
STDMETHODIMP Page::GetRealTimeZoneManager(DM::IP<DM::IDMRealTimeZoneManager>* editor) {
  if (!editor) return E_POINTER;
  *editor = MakeObject<RealTimeZoneManager>(DM::IP<DM::IDMPage>(this), m_zoneEdits);
  return *editor ? S_OK : E_OUTOFMEMORY;
}

}  // namespace duskmere
