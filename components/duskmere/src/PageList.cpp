/*
 * Keeps a document's pages in order, attaches and detaches them as they come and go, and describes
 * edits in the EventBatch the caller passes in. Undo and Redo swap whole saved lists instead of
 * replaying edits: Restore compares the saved list with the present one, then takes out, reorders
 * and attaches pages to match. The editing methods do not call Remember themselves, so the caller
 * has to do it before an edit that should be undoable.
 */
#include "PageList.h"

#include <algorithm>

#include "Document.h"
#include "Page.h"

namespace duskmere {
namespace {

void NewPageEvent(EventBatch& events, size_t index, Page* page) {
  events.Add("NewPage")
      .Set("Index", static_cast<LONG>(index))
      .Set("PageId", page->Id())
      .Set("Page", DM::IP<IUnknown>(static_cast<DM::IDMPage*>(page)));
}

void StateEvent(EventBatch& events, long index, Page* page, LONG oldState, LONG newState) {
  events.Add("PSChanged")
      .Set("Index", static_cast<LONG>(index))
      .Set("PageId", page->Id())
      .Set("OldState", oldState)
      .Set("NewState", newState);
}

}  // namespace

Page* PageList::At(size_t index) const { return Page::From(m_pages[index].get()); }

long PageList::IndexOf(const Page* page) const {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (At(i) == page) return static_cast<long>(i);
  return -1;
}

long PageList::IndexOfId(LONG id) const {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (At(i)->Id() == id) return static_cast<long>(i);
  return -1;
}

std::vector<size_t> PageList::Matching(LONG flags, LONG mask) const {
  // Only the bits in mask are compared. With loaded and active in mask and loaded alone in flags,
  // the loaded pages that are not active are found; a mask of 0 matches every page.
  std::vector<size_t> found;
  for (size_t i = 0; i < m_pages.size(); ++i)
    if ((At(i)->State() & mask) == (flags & mask)) found.push_back(i);
  return found;
}

void PageList::Attach(Page* page) {
  page->Attach(m_owner);
  page->ChangeBits(DM::DM_PS_LOADED, DM::DM_PS_ACTIVE);
}

void PageList::Detach(Page* page, EventBatch&) {
  // The id and the state bit are dropped together, so m_activeId does not go on naming a page
  // outside the list.
  if (page->Id() == m_activeId) m_activeId = 0;
  page->ChangeBits(0, DM::DM_PS_ACTIVE);
  page->Detach(m_owner);
}

size_t PageList::Insert(long position, DM::IP<DM::IDMPage> page, EventBatch& events) {
  // With 3 pages, 1 stays 1, while -1 and 7 both become 3, the place after the last page.
  size_t at = position < 0 || static_cast<size_t>(position) > m_pages.size() ? m_pages.size()
                                                                             : static_cast<size_t>(position);
  Page* p = Page::From(page.get());
  m_pages.insert(m_pages.begin() + static_cast<long>(at), page);
  Attach(p);
  NewPageEvent(events, at, p);
  return at;
}

std::vector<DM::IP<DM::IDMPage>> PageList::Take(const std::vector<size_t>& positions, EventBatch& events) {
  std::vector<DM::IP<DM::IDMPage>> taken;
  std::vector<LONG> indices, ids;
  long activeIndex = -1;
  for (size_t position : positions) {
    Page* page = At(position);
    if (page->Id() == m_activeId) activeIndex = static_cast<long>(position);
    indices.push_back(static_cast<LONG>(position));
    ids.push_back(page->Id());
    taken.push_back(m_pages[position]);
  }
  // Added before the Detach loop, which sets m_activeId to 0 and would lose the old id.
  if (activeIndex >= 0)
    events.Add("ActPChanged")
        .Set("OldIndex", static_cast<LONG>(activeIndex))
        .Set("NewIndex", LONG{-1})
        .Set("OldId", m_activeId)
        .Set("NewId", LONG{-1});
  // Erasing from the back keeps the smaller positions valid: for 1 and 3, removing 3 first leaves
  // 1 where it was. This needs positions in ascending order without duplicates.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) m_pages.erase(m_pages.begin() + static_cast<long>(*it));
  for (const DM::IP<DM::IDMPage>& page : taken) Detach(Page::From(page.get()), events);
  if (taken.size() == 1)
    events.Add("RemovePage").Set("Index", indices[0]).Set("PageId", ids[0]);
  else if (!taken.empty())
    events.Add("RemovePages").Set("IndexVector", indices).Set("IDVector", ids);
  return taken;
}

void PageList::MoveWithin(const std::vector<size_t>& positions, long position, EventBatch& events) {
  if (positions.empty()) return;
  std::vector<DM::IP<DM::IDMPage>> moved, rest;
  std::vector<LONG> oldIndices, ids, newIndices;
  // One pass splits the list; k walks along positions, which must be ascending for each of them to
  // be met.
  for (size_t i = 0, k = 0; i < m_pages.size(); ++i) {
    if (k < positions.size() && positions[k] == i) {
      moved.push_back(m_pages[i]);
      oldIndices.push_back(static_cast<LONG>(i));
      ids.push_back(At(i)->Id());
      ++k;
    } else {
      rest.push_back(m_pages[i]);
    }
  }
  // The target position counts in the list without the moved pages. Moving 0 and 1 of A B C D to 1
  // leaves C D, then gives C A B D with new indices 1 and 2.
  size_t at = position < 0 || static_cast<size_t>(position) > rest.size() ? rest.size() : static_cast<size_t>(position);
  rest.insert(rest.begin() + static_cast<long>(at), moved.begin(), moved.end());
  m_pages.swap(rest);
  for (size_t i = 0; i < moved.size(); ++i) newIndices.push_back(static_cast<LONG>(at + i));
  events.Add("MovePages").Set("IndexVector", oldIndices).Set("IDVector", ids).Set("IndexVectorN", newIndices);
}

void PageList::DetachAll() {
  for (const DM::IP<DM::IDMPage>& page : m_pages) Page::From(page.get())->Detach(m_owner);
  m_pages.clear();
  m_undo.clear();
  m_redo.clear();
}

void PageList::SetActive(long index, EventBatch& events) {
  // An m_activeId of 0 stands for no active page, so the lookup relies on no page having that id.
  long oldIndex = IndexOfId(m_activeId);
  LONG oldId = oldIndex >= 0 ? m_activeId : -1;
  Page* next = index >= 0 ? At(static_cast<size_t>(index)) : nullptr;
  // Covers the page that is already active, and also -1 when none is, so no event goes out without
  // a change.
  if (oldIndex == index) return;
  if (oldIndex >= 0) {
    Page* old = At(static_cast<size_t>(oldIndex));
    // ChangeBits answers the state before the change, and the new state for the event is worked
    // out from it.
    LONG before = old->ChangeBits(0, DM::DM_PS_ACTIVE);
    StateEvent(events, oldIndex, old, before, before & ~DM::DM_PS_ACTIVE);
  }
  m_activeId = next ? next->Id() : 0;
  if (next) {
    LONG before = next->ChangeBits(DM::DM_PS_ACTIVE, 0);
    StateEvent(events, index, next, before, before | DM::DM_PS_ACTIVE);
  }
  events.Add("ActPChanged")
      .Set("OldIndex", static_cast<LONG>(oldIndex))
      .Set("NewIndex", static_cast<LONG>(index))
      .Set("OldId", oldId)
      .Set("NewId", next ? next->Id() : LONG{-1});
}

void PageList::Remember() {
  m_undo.push_back(m_pages);
  if (m_undo.size() > kUndoDepth) m_undo.pop_front();
  m_redo.clear();
}

void PageList::ClearHistory() {
  m_undo.clear();
  m_redo.clear();
}

bool PageList::Undo(EventBatch& events) {
  if (m_undo.empty()) return false;
  std::vector<DM::IP<DM::IDMPage>> target = std::move(m_undo.back());
  m_undo.pop_back();
  // The present list is saved to the other history before Restore changes it, which is what lets
  // Redo come back to it.
  m_redo.push_back(m_pages);
  Restore(target, events);
  return true;
}

bool PageList::Redo(EventBatch& events) {
  if (m_redo.empty()) return false;
  std::vector<DM::IP<DM::IDMPage>> target = std::move(m_redo.back());
  m_redo.pop_back();
  m_undo.push_back(m_pages);
  Restore(target, events);
  return true;
}

void PageList::Restore(const std::vector<DM::IP<DM::IDMPage>>& target, EventBatch& events) {
  auto inTarget = [&](Page* page) {
    return std::any_of(target.begin(), target.end(), [&](const auto& t) { return Page::From(t.get()) == page; });
  };
  std::vector<size_t> gone;
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (!inTarget(At(i))) gone.push_back(i);
  // Removal goes through Take, so the active page and the events are handled as in a plain
  // removal. With no page to remove it adds no event.
  Take(gone, events);
  // The pages to keep, in the target's order: those still here, and those in no document.
  std::vector<DM::IP<DM::IDMPage>> order;
  std::vector<Page*> added;
  for (const DM::IP<DM::IDMPage>& page : target) {
    Page* p = Page::From(page.get());
    if (IndexOf(p) >= 0) {
      order.push_back(page);
    } else if (!p->Owner()) {
      order.push_back(page);
      added.push_back(p);
    }
  }
  std::vector<LONG> oldIndices, ids, newIndices;
  for (size_t i = 0; i < order.size(); ++i) {
    Page* p = Page::From(order[i].get());
    // Old positions are those after the removals but before the additions. Going from C A to A B C
    // reports 1 to 0 and 0 to 2, while B is new and has no old position.
    long was = IndexOf(p);
    if (was >= 0 && static_cast<size_t>(was) != i) {
      oldIndices.push_back(static_cast<LONG>(was));
      ids.push_back(p->Id());
      newIndices.push_back(static_cast<LONG>(i));
    }
  }
  // This has to come before the loop over added, where IndexOf looks up the new pages in m_pages.
  m_pages = order;
  if (!ids.empty())
    events.Add("MovePages").Set("IndexVector", oldIndices).Set("IDVector", ids).Set("IndexVectorN", newIndices);
  for (Page* p : added) {
    Attach(p);
    NewPageEvent(events, static_cast<size_t>(IndexOf(p)), p);
  }
}

}  // namespace duskmere
