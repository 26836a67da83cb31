/*
 * Implements a document's page collection: counting, lookup, listing, moving, copying, removing,
 * selecting, undo and inserting an image. The object keeps only a reference to its document; calls
 * find the Document through Owner and work on its PageList under the document's lock. Moves and
 * copies run through Transfer and removals through RemovePositions, both taking a callback that
 * picks positions once the lock is held. These edits and InsertImage call Remember, change the
 * list while collecting events in an EventBatch, then mark the document modified. Events are
 * raised only after the lock is released.
 */
#include "Pages.h"

#include <chrono>
#include <mutex>

#include "CVVector.h"
#include "Document.h"
#include "Page.h"
#include "Quenbase.h"
#include "ValueOps.h"

namespace duskmere {
namespace {

// Private interface id: asking for it yields the Pages pointer itself rather than a COM interface,
// so only From has a use for it.
constexpr IID kPagesIdentity = tav::MakeGuid("5B0E3CF3-8A5F-4C7E-9D0B-2E61A4C7F301");

// -1 stands for the end, and a position equal to count is also accepted. With 3 pages, -1 and 0 to
// 3 pass, while 4 and -2 are refused.
bool ValidInsertion(LONG position, size_t count) {
  return position == -1 || (position >= 0 && static_cast<size_t>(position) <= count);
}

}  // namespace

Pages::Pages(DM::IP<DM::IDMDocument> document) : m_document(std::move(document)) {}

void* Pages::Extra(REFIID riid) { return riid == kPagesIdentity ? this : nullptr; }

// Gets back the implementation behind an interface pointer, or null for a null pointer or an
// object that does not answer to the private id. The result carries no reference of its own, so it
// is valid only while the caller keeps the object alive.
Pages* Pages::From(IUnknown* pages) {
  void* self = nullptr;
  if (!pages || FAILED(pages->QueryInterface(kPagesIdentity, &self))) return nullptr;
  static_cast<Pages*>(self)->Release();  // the caller holds the list
  return static_cast<Pages*>(self);
}

Document* Pages::Owner() const { return Document::From(m_document.get()); }

STDMETHODIMP Pages::Count(LONG* count) {
  if (!count) return E_POINTER;
  Document* document = Owner();
  std::lock_guard guard(document->Lock());
  *count = static_cast<LONG>(document->Pages().Count());
  return S_OK;
}

STDMETHODIMP Pages::Item(LONG index, DM::IP<DM::IDMPage>* page) {
  if (!page) return E_POINTER;
  Document* document = Owner();
  std::lock_guard guard(document->Lock());
  if (index < 0 || static_cast<size_t>(index) >= document->Pages().Count()) return DISP_E_BADINDEX;
  *page = document->Pages().Item(static_cast<size_t>(index));
  return S_OK;
}

STDMETHODIMP Pages::ItemByUniqueID(LONG id, DM::IP<DM::IDMPage>* page) {
  if (!page) return E_POINTER;
  Document* document = Owner();
  std::lock_guard guard(document->Lock());
  long index = document->Pages().IndexOfId(id);
  if (index < 0) return DISP_E_BADINDEX;
  *page = document->Pages().Item(static_cast<size_t>(index));
  return S_OK;
}

STDMETHODIMP Pages::CountByState(LONG flags, LONG mask, LONG* count) {
  if (!count) return E_POINTER;
  Document* document = Owner();
  std::lock_guard guard(document->Lock());
  *count = static_cast<LONG>(document->Pages().Matching(flags, mask).size());
  return S_OK;
}

// Shared by Indices and UniqueIDs. The values are copied under the lock and the vector is built
// after it, so the result is a snapshot: a later insert or removal can make the positions stale.
HRESULT Pages::List(LONG flags, LONG mask, bool ids, DM::IP<DM::ICVVector>* out) {
  if (!out) return E_POINTER;
  std::vector<LONG> values;
  {
    Document* document = Owner();
    std::lock_guard guard(document->Lock());
    for (size_t index : document->Pages().Matching(flags, mask))
      values.push_back(ids ? document->Pages().At(index)->Id() : static_cast<LONG>(index));
  }
  *out = CVVector::OfLongs(values);
  return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Pages::Indices(LONG flags, LONG mask, DM::IP<DM::ICVVector>* indices) {
  return List(flags, mask, false, indices);
}

STDMETHODIMP Pages::UniqueIDs(LONG flags, LONG mask, DM::IP<DM::ICVVector>* ids) { return List(flags, mask, true, ids); }

STDMETHODIMP Pages::GetItems(LONG first, LONG last, DM::IP<DM::ICVVector>* pages) {
  if (!pages) return E_POINTER;
  // Filled locally and assigned to the output only at the end, so a failure midway leaves the
  // caller's pointer as it was.
  DM::IP<DM::ICVVector> vector = MakeObject<CVVector>();
  if (!vector) return E_OUTOFMEMORY;
  Document* document = Owner();
  std::lock_guard guard(document->Lock());
  PageList& list = document->Pages();
  // A negative last means through the final page, and both ends are inclusive: with 5 pages, first
  // 2 and last -1 return pages 2, 3 and 4.
  LONG end = last < 0 ? static_cast<LONG>(list.Count()) - 1 : last;
  if (first < 0 || (list.Count() && (end >= static_cast<LONG>(list.Count()) || first > end))) return DISP_E_BADINDEX;
  for (LONG i = first; i <= end; ++i) {
    DM::IP<DM::ICVVar> value = ValueOps::Object(list.Item(static_cast<size_t>(i)).get());
    if (!value) return E_OUTOFMEMORY;
    vector->Add(value, 1);
  }
  *pages = vector;
  return S_OK;
}

// Mode 0 picks every page and ignores source; mode 3 picks the single page at source; other modes
// are refused. It takes no lock itself and relies on Transfer or RemovePositions holding it.
HRESULT Pages::Choose(LONG mode, LONG source, std::vector<size_t>& positions) {
  size_t count = Owner()->Pages().Count();
  positions.clear();
  if (mode == 0) {
    for (size_t i = 0; i < count; ++i) positions.push_back(i);
    return S_OK;
  }
  if (mode != 3) return E_INVALIDARG;
  if (source < 0 || static_cast<size_t>(source) >= count) return DISP_E_BADINDEX;
  positions.push_back(static_cast<size_t>(source));
  return S_OK;
}

HRESULT Pages::Transfer(const Choice& choose, DM::IP<DM::IDMPages>& target, LONG position, bool copy) {
  Pages* to = Pages::From(target.get() ? static_cast<IUnknown*>(target.get()) : target.raw());
  if (!to) return target.empty() ? E_POINTER : E_INVALIDARG;
  Document* from = Owner();
  Document* into = to->Owner();
  EventBatch fromEvents, intoEvents;
  {
    // std::lock takes both locks without deadlock even if another thread transfers the opposite
    // way at the same moment. Within one document there is just one mutex, so second stays without
    // one and only first is locked.
    std::unique_lock<std::recursive_mutex> first(from->Lock(), std::defer_lock), second;
    if (from == into) {
      first.lock();
    } else {
      second = std::unique_lock<std::recursive_mutex>(into->Lock(), std::defer_lock);
      std::lock(first, second);
    }
    std::vector<size_t> positions;
    // Chosen under the lock, so the positions still describe the list when the pages are taken
    // from it.
    HRESULT hr = choose(positions);
    if (FAILED(hr)) return hr;
    hr = Transfer(positions, into, position, copy, fromEvents, intoEvents);
    if (FAILED(hr)) return hr;
  }
  from->Raise(fromEvents);
  into->Raise(intoEvents);
  return S_OK;
}

// Does the edit with both documents already locked. A move within one document reorders the list
// in place; everything else gathers the pages first and then inserts them.
HRESULT Pages::Transfer(const std::vector<size_t>& positions, Document* into, LONG position, bool copy,
                        EventBatch& fromEvents, EventBatch& intoEvents) {
  Document* from = Owner();
  PageList& source = from->Pages();
  PageList& destination = into->Pages();
  if (from == into && !copy) {
    // The position is checked against the pages that stay behind: moving 2 of 5 pages allows -1 or
    // 0 to 3.
    if (!ValidInsertion(position, source.Count() - positions.size())) return DISP_E_BADINDEX;
    if (positions.empty()) return S_OK;
    source.Remember();
    source.MoveWithin(positions, position, fromEvents);
    from->MarkModified();
    return S_OK;
  }
  if (!ValidInsertion(position, destination.Count())) return DISP_E_BADINDEX;
  if (positions.empty()) return S_OK;
  // All pages are collected, and all duplicates made, before either list changes, so a failing
  // Duplicate leaves both documents untouched. In a move, these references also hold the pages
  // between Take and Insert.
  std::vector<DM::IP<DM::IDMPage>> moving;
  int sid = 0;
  from->GetSessionId(&sid);
  for (size_t index : positions) {
    DM::IP<DM::IDMPage> page = source.Item(index);
    if (copy) {
      HRESULT hr = source.At(index)->Duplicate(sid, page);
      if (FAILED(hr)) return hr;
    }
    moving.push_back(page);
  }
  if (!copy) {
    source.Remember();
    source.Take(positions, fromEvents);
    from->MarkModified();
  }
  destination.Remember();
  // -1 is resolved once to the current end, and the rising index keeps the pages in order: two
  // pages appended to a list of 3 land at 3 and 4.
  long at = position < 0 ? static_cast<long>(destination.Count()) : position;
  for (const DM::IP<DM::IDMPage>& page : moving) destination.Insert(at++, page, intoEvents);
  into->MarkModified();
  return S_OK;
}

STDMETHODIMP Pages::Move(LONG mode, DM::IP<DM::IDMPages> target, LONG position, LONG source) {
  return Transfer([&](std::vector<size_t>& p) { return Choose(mode, source, p); }, target, position, false);
}

STDMETHODIMP Pages::Copy(LONG mode, DM::IP<DM::IDMPages> target, LONG position, LONG source) {
  return Transfer([&](std::vector<size_t>& p) { return Choose(mode, source, p); }, target, position, true);
}

STDMETHODIMP Pages::CopyByState(LONG flags, LONG mask, DM::IP<DM::IDMPages> target, LONG position) {
  return Transfer([&](std::vector<size_t>& p) { p = Owner()->Pages().Matching(flags, mask); return S_OK; }, target,
                  position, true);
}

STDMETHODIMP Pages::MoveByState(LONG flags, LONG mask, DM::IP<DM::IDMPages> target, LONG position) {
  return Transfer([&](std::vector<size_t>& p) { p = Owner()->Pages().Matching(flags, mask); return S_OK; }, target,
                  position, false);
}

// An empty choice succeeds without calling Remember or marking the document modified.
HRESULT Pages::RemovePositions(const Choice& choose) {
  Document* document = Owner();
  EventBatch events;
  {
    std::lock_guard guard(document->Lock());
    std::vector<size_t> positions;
    HRESULT hr = choose(positions);
    if (FAILED(hr)) return hr;
    if (positions.empty()) return S_OK;
    document->Pages().Remember();
    document->Pages().Take(positions, events);
    document->MarkModified();
  }
  document->Raise(events);
  return S_OK;
}

STDMETHODIMP Pages::Remove(LONG position) {
  return RemovePositions([&](std::vector<size_t>& p) { return Choose(3, position, p); });
}

STDMETHODIMP Pages::RemoveByState(LONG flags, LONG mask) {
  return RemovePositions([&](std::vector<size_t>& p) { p = Owner()->Pages().Matching(flags, mask); return S_OK; });
}

STDMETHODIMP Pages::RemoveAll(LONG first, LONG last) {
  return RemovePositions([&](std::vector<size_t>& p) {
    LONG count = static_cast<LONG>(Owner()->Pages().Count());
    LONG end = last < 0 ? count - 1 : last;
    // Tested before the range, because on an empty list first 0 and last -1 would give end -1 and
    // be refused as a bad index.
    if (count == 0) return S_OK;
    if (first < 0 || first > end || end >= count) return DISP_E_BADINDEX;
    for (LONG i = first; i <= end; ++i) p.push_back(static_cast<size_t>(i));
    return S_OK;
  });
}

// Selection changes neither call Remember nor mark the document modified.
HRESULT Pages::Select(LONG flags, LONG mask, bool select) {
  std::vector<std::pair<DM::IP<DM::IDMPage>, LONG>> changed;  // page, old state
  {
    Document* document = Owner();
    std::lock_guard guard(document->Lock());
    PageList& list = document->Pages();
    for (size_t index : list.Matching(flags, mask)) {
      LONG old = select ? list.At(index)->ChangeBits(DM::DM_PS_SELECTED, 0) : list.At(index)->ChangeBits(0, DM::DM_PS_SELECTED);
      // ChangeBits returns the state before the change, so a page already in the wanted state is
      // left out and raises no event. The stored reference keeps the page alive until its event is
      // raised after the lock is released.
      if (((old & DM::DM_PS_SELECTED) != 0) != select) changed.emplace_back(list.Item(index), old);
    }
  }
  for (auto& [page, old] : changed)
    Page::From(page.get())->RaiseStateChange(old, select ? old | DM::DM_PS_SELECTED : old & ~DM::DM_PS_SELECTED);
  return S_OK;
}

STDMETHODIMP Pages::SelectAll() { return Select(0, 0, true); }
STDMETHODIMP Pages::DeselectAll() { return Select(0, 0, false); }
STDMETHODIMP Pages::SelectByState(LONG flags, LONG mask) { return Select(flags, mask, true); }

STDMETHODIMP Pages::UndoCount(LONG* count, LONG) {
  if (!count) return E_POINTER;
  Document* document = Owner();
  std::lock_guard guard(document->Lock());
  *count = static_cast<LONG>(document->Pages().UndoCount());
  return S_OK;
}

STDMETHODIMP Pages::RedoCount(LONG* count, LONG) {
  if (!count) return E_POINTER;
  Document* document = Owner();
  std::lock_guard guard(document->Lock());
  *count = static_cast<LONG>(document->Pages().RedoCount());
  return S_OK;
}

// Returns S_FALSE when there was no step to take, and then leaves the modified mark alone.
HRESULT Pages::Step(bool undo) {
  Document* document = Owner();
  EventBatch events;
  bool done = false;
  {
    std::lock_guard guard(document->Lock());
    done = undo ? document->Pages().Undo(events) : document->Pages().Redo(events);
    if (done) document->MarkModified();
  }
  document->Raise(events);
  return done ? S_OK : S_FALSE;
}

STDMETHODIMP Pages::Undo() { return Step(true); }
STDMETHODIMP Pages::Redo() { return Step(false); }

STDMETHODIMP Pages::InsertImage(LONG position, HIMG image, DM::IP<DM::IDMPage>* page, DM::IP<IUnknown>* second) {
  if (!page) return E_POINTER;
  // Only one page is ever made here, so the second output is just cleared.
  if (second) second->clear();
  Document* document = Owner();
  EventBatch events;
  DM::IP<DM::IDMPage> made;
  {
    std::lock_guard guard(document->Lock());
    PageList& list = document->Pages();
    if (!ValidInsertion(position, list.Count())) return DISP_E_BADINDEX;
    // The page starts with an empty image and receives the real one only after the position check
    // and the allocation have succeeded. Until then a failing call has not handed the image over.
    auto* created = new (std::nothrow) Page(EngineImage());
    if (!created) return E_OUTOFMEMORY;
    made = DM::IP<DM::IDMPage>(static_cast<DM::IDMPage*>(created));
    created->SetImage(EngineImage(image));  // from here the hub owns the image
    // A loaded image's page starts with its load time (a workflow's load step sets its own).
    int64_t loaded = 0;
    // A null image skips the load time, but its page is still inserted.
    if (image && kRecGetImgLoadTime(static_cast<HIMG>(image), &loaded) >= 0 && loaded > 0)
      created->SetLoadTimes(std::chrono::microseconds(loaded), {});
    list.Remember();
    list.Insert(position, made, events);
    document->MarkModified();
  }
  document->Raise(events);
  *page = made;
  return S_OK;
}

}  // namespace duskmere
