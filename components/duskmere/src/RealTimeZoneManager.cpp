/*
 * Turns each change to a page's user zones, results.zones[1], into a function on the page's
 * results. Run queues that function or passes it to Apply, which executes it inside the page's
 * EditResults and records the earlier state for undo. ProcessZoneChanges later applies the queue
 * in order and can add zones found by a layout analysis. Undo and redo swap whole zone lists
 * between two stacks. The history's lock covers only the stacks, queue and switches, and is not
 * held while the page is being edited.
 */
#include "RealTimeZoneManager.h"

#include <algorithm>

#include "Page.h"
#include "Quenbase.h"
#include "Zone.h"
#include "ZoneDefaults.h"
#include "ZoneShape.h"

namespace duskmere {
namespace {

// CanUndo and CanRedo hand these numbers to callers, so a changed value changes what callers see.
constexpr LONG kFindAdditional = 4, kDelete = 5, kReorder = 6, kLineStyle = 7, kShape = 8, kContent = 9,
               kTypeChange = 10, kNewZone = 11, kDeleteLines = 21;
constexpr LONG kSelected = 0x20;

// Accepts 0 or exactly one of the four low bits, so 3 is refused. ChangeTableLineStyle takes 0 as
// "leave this border as it is".
bool BorderStyle(LONG style) { return style == 0 || style == 1 || style == 2 || style == 4 || style == 8; }

// Zones are cloned because shape is reached through a pointer and ChangeZoneShape writes through
// it: an entry sharing that shape would change along with the live zone.
ZoneEditHistory::Entry Snapshot(LONG kind, const PageResults& results) {
  ZoneEditHistory::Entry entry{kind, {}, results.formFields};
  for (const ZoneData& zone : results.zones[1]) entry.zones.push_back(zone.Clone());
  return entry;
}

// The caller holds the history's lock. At kDepth entries the oldest is dropped, so the 51st push
// loses the first.
void Push(std::vector<ZoneEditHistory::Entry>& stack, ZoneEditHistory::Entry entry) {
  if (stack.size() == ZoneEditHistory::kDepth) stack.erase(stack.begin());
  stack.push_back(std::move(entry));
}

}  // namespace

Page* RealTimeZoneManager::Owner() const { return Page::From(m_page.get()); }

// The snapshot is taken inside EditResults, so it shows the very state the edit starts from. A
// failed edit returns before the history is touched, leaving both stacks as they were. A
// successful one clears redo, whose states no longer follow from the present zones.
HRESULT RealTimeZoneManager::Apply(LONG kind, const std::function<HRESULT(PageResults&)>& edit) {
  ZoneEditHistory::Entry before;
  HRESULT hr = Owner()->EditResults(
      [&](PageResults& results) {
        before = Snapshot(kind, results);
        HRESULT rc = edit(results);
        if (FAILED(rc)) {  // an edit of several zones that failed part-way leaves none changed
          std::vector<ZoneData> restored;
          for (const ZoneData& zone : before.zones) restored.push_back(zone.Clone());
          results.zones[1] = std::move(restored);
          results.formFields = before.fields;
        }
        return rc;
      },
      true);
  if (FAILED(hr)) return hr;
  std::lock_guard guard(m_history->lock);
  Push(m_history->undo, std::move(before));
  m_history->redo.clear();
  return S_OK;
}

// A queued edit reports S_OK now and its real result only from ProcessZoneChanges. It runs after
// the caller has returned, so edit must own copies of what it needs. The inner block leaves the
// lock before Apply, which takes it again.
HRESULT RealTimeZoneManager::Run(LONG kind, std::function<HRESULT(PageResults&)> edit) {
  {
    std::lock_guard guard(m_history->lock);
    if (m_history->buffered) {
      m_history->queued.push_back({kind, std::move(edit)});
      return S_OK;
    }
  }
  return Apply(kind, edit);
}

// A given zone wins over noZone. Only its id is kept, because a queued edit may run when the zone
// has gone; it then fails as not found.
HRESULT RealTimeZoneManager::EditZones(LONG kind, DM::IDMZone* zone, LONG noZone, ZoneEdit edit) {
  if (!zone && noZone != 1) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
  const bool selected = !zone;
  const LONG id = zone ? Zone::IdOf(zone) : 0;
  return Run(kind, [selected, id, edit = std::move(edit)](PageResults& results) {
    bool found = false;
    for (ZoneData& z : results.zones[1]) {
      // The selection is read when the edit runs, so a queued edit acts on the zones selected at
      // that time.
      if (selected ? !(z.state & kSelected) : z.id != id) continue;
      found = true;
      // Stopping at the first failure is enough, since Apply puts back the zones already changed.
      HRESULT hr = edit(z);
      if (FAILED(hr)) return hr;
    }
    return found ? S_OK : DM::DOCUMENT_ZOP_NOTFOUND_ERR;
  });
}

// Callers test this when the change is requested, not when a queued edit runs.
HRESULT RealTimeZoneManager::NeedRecognition() {
  return Owner()->State() & DM::DM_PS_RECOGNIZED ? S_OK : DM::DOCUMENT_ZOP_NEEDOCR_ERR;
}

STDMETHODIMP RealTimeZoneManager::AddZone(const RECT* rect, LONG type, const void*, LONG) {
  if (!rect) return E_POINTER;
  if (!OneBit(type, 8)) return E_INVALIDARG;
  Region region(*rect);
  if (region.Empty()) return DM::DOCUMENT_ZOP_SHAPE_ERR;
  // The defaults and the rectangle are captured now, while the id is drawn when the edit runs.
  // ApplyType comes after ApplyTo so that the requested type has the last word.
  const ZoneDefaults defaults = ZoneDefaults::Of(Owner()->Sid());
  return Run(kNewZone, [region, type, defaults](PageResults& results) {
    ZoneData made;
    defaults.ApplyTo(made);
    made.id = results.NewZoneId();
    made.shape->region = region;
    Zone::ApplyType(made, type);
    results.zones[1].push_back(std::move(made));
    return S_OK;
  });
}

STDMETHODIMP RealTimeZoneManager::RemoveZone(DM::IP<DM::IDMZone> zone, LONG noZone) {
  if (!zone && noZone != 1) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
  const bool selected = !zone;
  const LONG id = zone ? Zone::IdOf(zone.get()) : 0;
  return Run(kDelete, [selected, id](PageResults& results) {
    std::vector<ZoneData>& list = results.zones[1];
    // remove_if keeps the remaining zones in order and returns end when nothing matched, which
    // makes the edit fail and leave no undo entry.
    auto gone = std::remove_if(list.begin(), list.end(),
                               [&](const ZoneData& z) { return selected ? (z.state & kSelected) != 0 : z.id == id; });
    if (gone == list.end()) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
    list.erase(gone, list.end());
    return S_OK;
  });
}

STDMETHODIMP RealTimeZoneManager::ChangeZoneType(DM::IP<DM::IDMZone> zone, LONG type, LONG noZone) {
  if (!OneBit(type, 8)) return E_INVALIDARG;
  HRESULT hr = NeedRecognition();
  if (FAILED(hr)) return hr;
  return EditZones(kTypeChange, zone.get(), noZone, [type](ZoneData& z) {
    // A zone already of this type is left alone but still counts as found.
    return z.type == type ? S_OK : Zone::ApplyType(z, type);
  });
}

// The member pointer lets one routine set filter, filling or module.
HRESULT RealTimeZoneManager::ChangeContent(DM::IDMZone* zone, LONG noZone, LONG ZoneData::*field, LONG value) {
  HRESULT hr = NeedRecognition();
  if (FAILED(hr)) return hr;
  return EditZones(kContent, zone, noZone, [field, value](ZoneData& z) {
    z.*field = value;
    return S_OK;
  });
}

STDMETHODIMP RealTimeZoneManager::ChangeZoneContentType(DM::IP<DM::IDMZone> zone, LONG filter, LONG noZone) {
  return ChangeContent(zone.get(), noZone, &ZoneData::filter, filter);
}

STDMETHODIMP RealTimeZoneManager::ChangeZoneShape(DM::IP<DM::IDMZone> zone, DM::IP<DM::IDMZoneShape> shape) {
  if (!zone) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
  if (!shape) return E_POINTER;
  // The region is read out of shape here, so a queued edit does not depend on what the caller does
  // with shape later.
  Region region;
  HRESULT hr = ZoneShape::RegionOf(shape.get(), region);
  if (FAILED(hr)) return hr;
  if (!region.Connected()) return DM::DOCUMENT_ZOP_SHAPE_ERR;
  return EditZones(kShape, zone.get(), 0, [region](ZoneData& z) {
    // A table zone must stay a single rectangle. This is tested before the region is written, and
    // the table is then fitted to the new bounds.
    if (z.table && region.Rects().size() != 1) return DM::DOCUMENT_ZOP_SHAPE_ERR;
    std::lock_guard guard(z.shape->lock);
    z.shape->region = region;
    if (z.table) z.table->Fit(region.Bounds());
    return S_OK;
  });
}

// Passing 0 for noZone means a null zone is refused instead of standing for the selection. The
// zone remains a table, with the same Regular(bounds, 1, 1) grid that AddFoundZones gives a new
// one.
STDMETHODIMP RealTimeZoneManager::DeleteAllTableLine(DM::IP<DM::IDMZone> zone) {
  return EditZones(kDeleteLines, zone.get(), 0, [](ZoneData& z) {
    if (!z.table) return DM::DOCUMENT_ZOP_ERR;
    std::lock_guard guard(z.shape->lock);
    TableData::Replace(z.table, TableData::Regular(z.shape->region.Bounds(), 1, 1));
    return S_OK;
  });
}

STDMETHODIMP RealTimeZoneManager::ChangeTableLineStyle(DM::IP<DM::IDMZone> zone, LONG grid, LONG line, LONG noZone) {
  if (!BorderStyle(grid) || !BorderStyle(line)) return E_INVALIDARG;
  return EditZones(kLineStyle, zone.get(), noZone, [grid, line](ZoneData& z) {
    if (!z.table) return DM::DOCUMENT_ZOP_ERR;
    if (grid) z.tableBorder = grid;
    if (line) z.cellBorder = line;
    return S_OK;
  });
}

STDMETHODIMP RealTimeZoneManager::SetFindAdditionalZones(LONG find, LONG) {
  std::lock_guard guard(m_history->lock);
  // Only 1 turns this on; it takes effect in ProcessZoneChanges.
  m_history->findAdditional = find == 1;
  return S_OK;
}

STDMETHODIMP RealTimeZoneManager::ChangeZoneFillingMethod(DM::IP<DM::IDMZone> zone, LONG filling, LONG noZone) {
  return OneBit(filling, 16) ? ChangeContent(zone.get(), noZone, &ZoneData::filling, filling) : E_INVALIDARG;
}

STDMETHODIMP RealTimeZoneManager::ChangeZoneRecognitionModule(DM::IP<DM::IDMZone> zone, LONG module, LONG noZone) {
  return OneBit(module, 14) ? ChangeContent(zone.get(), noZone, &ZoneData::module, module) : E_INVALIDARG;
}

STDMETHODIMP RealTimeZoneManager::ChangeZoneOrder(DM::IP<DM::IDMZoneOrderList> order) {
  if (!order) return E_POINTER;
  LONG count = 0;
  HRESULT hr = order->GetCount(&count);
  // The ids are read before Run, so a failing item stops the call with no zone moved and the
  // queued edit needs nothing from order.
  std::vector<LONG> ids;
  for (LONG k = 0; SUCCEEDED(hr) && k < count; ++k) {
    DM::IP<DM::IDMZoneOrderItem> item;
    LONG id = 0;
    hr = order->GetItem(k, 0, &item);
    if (SUCCEEDED(hr)) hr = item ? item->GetUniqueID(&id) : E_FAIL;
    if (SUCCEEDED(hr)) ids.push_back(id);
  }
  if (FAILED(hr)) return hr;
  return Run(kReorder, [ids](PageResults& results) {
    std::vector<ZoneData>& list = results.zones[1];
    // Rank is the first position of the zone's id in ids, or ids.size() when unlisted. With zones
    // 1, 2, 3, 4 and ids 3, 1 the ranks are 1, 2, 0, 2, and the stable sort gives 3, 1, 2, 4:
    // unlisted zones go last in their old order.
    auto rank = [&](const ZoneData& z) {
      auto it = std::find(ids.begin(), ids.end(), z.id);
      return it == ids.end() ? ids.size() : static_cast<size_t>(it - ids.begin());
    };
    std::stable_sort(list.begin(), list.end(), [&](const ZoneData& a, const ZoneData& b) { return rank(a) < rank(b); });
    return S_OK;
  });
}

STDMETHODIMP RealTimeZoneManager::ProcessZoneChanges(LONG) {
  std::vector<ZoneEditHistory::Pending> queued;
  {
    std::lock_guard guard(m_history->lock);
    // The queue is taken out whole so the edits run without the lock, which Apply needs. Each
    // becomes its own undo entry.
    queued.swap(m_history->queued);
  }
  // The first failing edit ends the run; the edits after it stay queued.
  for (size_t i = 0; i < queued.size(); ++i) {
    HRESULT hr = Apply(queued[i].kind, queued[i].edit);
    if (FAILED(hr)) {
      std::lock_guard guard(m_history->lock);
      // If edit 1 of edits 0 to 3 fails, 0 stays applied, 1 is dropped, and 2 and 3 go back. They
      // go in front so that they still run before edits queued in the meantime.
      m_history->queued.insert(m_history->queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               queued.end());
      return hr;
    }
  }
  bool find = false;
  {
    std::lock_guard guard(m_history->lock);
    find = m_history->findAdditional;
  }
  return find ? AddFoundZones() : S_OK;
}

namespace {

// The comparisons are strict, so boxes that only share an edge do not overlap: sides 0 to 100 and
// 100 to 200 fail on 100 < 100.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The zones a layout analysis of a copy of the engine page finds (TWIPS).
HRESULT LayoutZones(int sid, void* image, std::vector<std::pair<RECT, LONG>>& found) {
  IMG_INFO info{};
  HIMG copy = nullptr;
  // Each call runs only while rc is not negative, so the first error is the one returned and copy
  // is freed either way.
  RECERR rc = kRecGetImgInfo(sid, static_cast<HIMG>(image), quenbase::II_CURRENT, &info);
  if (rc >= 0) rc = kRecDuplicateImg(sid, static_cast<HIMG>(image), &copy);
  if (rc >= 0) rc = kRecRecognizeW(sid, copy, nullptr);
  REC_ZONE* zones = nullptr;
  int count = 0;
  if (rc >= 0) rc = kRecGetOCRZones(copy, &zones, &count);
  if (copy) kRecFreeImg(copy);
  if (rc < 0) return rc;
  const LONG dpiX = info.DPIX > 0 ? info.DPIX : 300, dpiY = info.DPIY > 0 ? info.DPIY : 300;
  // Converts to 1440ths of an inch, adding half the divisor to round to nearest: 3 pixels at 200
  // dpi give (4320 + 100) / 200 = 22, for an exact 21.6. 1440LL makes the product 64-bit.
  auto twips = [](LONG pixels, LONG dpi) { return static_cast<LONG>((pixels * 1440LL + dpi / 2) / dpi); };
  for (int i = 0; i < count; ++i) {
    const REC_ZONE& z = zones[i];
    found.emplace_back(RECT{twips(z.box.left, dpiX), twips(z.box.top, dpiY), twips(z.box.right, dpiX),
                            twips(z.box.bottom, dpiY)},
                       OneBit(z.type, 8) ? z.type : DM::DM_WT_FLOW);
  }
  kRecFree(zones);
  return S_OK;
}

}  // namespace

HRESULT RealTimeZoneManager::AddFoundZones() {
  Page* page = Owner();
  DM::HENGINEPAGE image = nullptr;
  page->GetHPage(&image);
  if (!image) return E_FAIL;
  std::vector<std::pair<RECT, LONG>> found;
  HRESULT hr = LayoutZones(page->Sid(), image, found);
  if (FAILED(hr)) return hr;
  // True when no rectangle of any user zone overlaps box. Each shape's own lock is held while its
  // region is read.
  auto outside = [](const RECT& box, const PageResults& results) {
    return std::none_of(results.zones[1].begin(), results.zones[1].end(), [&](const ZoneData& zone) {
      std::lock_guard guard(zone.shape->lock);
      return std::any_of(zone.shape->region.Rects().begin(), zone.shape->region.Rects().end(),
                         [&](const RECT& r) { return Overlap(r, box); });
    });
  };
  bool any = false;
  page->ReadResults([&](PageResults& results) {
    // This look ahead avoids an empty edit, which would still add an undo entry and clear redo.
    any = std::any_of(found.begin(), found.end(), [&](const auto& f) { return outside(f.first, results); });
    return S_OK;
  });
  if (!any) return S_OK;  // nothing to add, nothing to undo
  const ZoneDefaults defaults = ZoneDefaults::Of(page->Sid());
  // Apply is called directly, even in buffered mode; the lambda refers to locals and must not
  // outlive this call. outside is asked again because the zones may have changed since the read
  // above.
  return Apply(kFindAdditional, [&](PageResults& results) {
    // New zones are gathered apart, so found boxes are tested against the existing zones only and
    // not against each other.
    std::vector<ZoneData> added;
    for (const auto& [box, type] : found) {
      if (!outside(box, results)) continue;
      ZoneData zone;
      defaults.ApplyTo(zone);
      zone.id = results.NewZoneId();
      zone.type = type;
      zone.shape->region.Set(box);
      if (type == DM::DM_WT_TABLE) zone.table = TableData::Regular(box, 1, 1);
      added.push_back(std::move(zone));
    }
    for (ZoneData& zone : added) results.zones[1].push_back(std::move(zone));
    return S_OK;
  });
}

STDMETHODIMP RealTimeZoneManager::SetBufferedUpdateMode(LONG buffered) {
  std::lock_guard guard(m_history->lock);
  // Only 1 turns buffering on. Turning it off does not run the queue, which waits for
  // ProcessZoneChanges.
  m_history->buffered = buffered == 1;
  return S_OK;
}

STDMETHODIMP RealTimeZoneManager::GetBufferedUpdateMode(LONG* buffered) {
  if (!buffered) return E_POINTER;
  std::lock_guard guard(m_history->lock);
  *buffered = m_history->buffered ? 1 : 0;
  return S_OK;
}

// Forgets the undo and redo states only; queued edits and both switches stay.
STDMETHODIMP RealTimeZoneManager::Clear() {
  std::lock_guard guard(m_history->lock);
  m_history->undo.clear();
  m_history->redo.clear();
  return S_OK;
}

STDMETHODIMP RealTimeZoneManager::CanUndo(LONG* available, LONG* kind) {
  if (!available || !kind) return E_POINTER;
  std::lock_guard guard(m_history->lock);
  *available = m_history->undo.empty() ? 0 : 1;
  *kind = m_history->undo.empty() ? 0 : m_history->undo.back().kind;
  return S_OK;
}

STDMETHODIMP RealTimeZoneManager::CanRedo(LONG* available, LONG* kind) {
  if (!available || !kind) return E_POINTER;
  std::lock_guard guard(m_history->lock);
  *available = m_history->redo.empty() ? 0 : 1;
  *kind = m_history->redo.empty() ? 0 : m_history->redo.back().kind;
  return S_OK;
}

// Member pointers pick the stacks, so one routine serves both directions. It works on applied
// edits only and never looks at the queue.
HRESULT RealTimeZoneManager::Step(bool undo) {
  auto from = undo ? &ZoneEditHistory::undo : &ZoneEditHistory::redo;
  auto to = undo ? &ZoneEditHistory::redo : &ZoneEditHistory::undo;
  ZoneEditHistory::Entry entry;
  {
    std::lock_guard guard(m_history->lock);
    std::vector<ZoneEditHistory::Entry>& stack = (*m_history).*from;
    if (stack.empty()) return DM::DOCUMENT_ZOP_ERR;
    entry = std::move(stack.back());
    stack.pop_back();
  }
  // The page is changed outside the history's lock (its events may call the editor).
  ZoneEditHistory::Entry current;
  HRESULT hr = Owner()->EditResults(
      [&](PageResults& results) {
        // The replaced state takes over the entry's kind, so an undone edit of kind 8 is offered
        // by CanRedo as kind 8.
        current = Snapshot(entry.kind, results);
        results.zones[1] = std::move(entry.zones);
        results.formFields = std::move(entry.fields);
        return S_OK;
      },
      true);
  std::lock_guard guard(m_history->lock);
  if (FAILED(hr)) {
    Push((*m_history).*from, std::move(entry));
    return hr;
  }
  Push((*m_history).*to, std::move(current));
  return S_OK;
}

STDMETHODIMP RealTimeZoneManager::Undo() { return Step(true); }
STDMETHODIMP RealTimeZoneManager::Redo() { return Step(false); }

}  // namespace duskmere
