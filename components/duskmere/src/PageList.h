// The page list of a hub document: pages in order, the active page, and the undo and redo
// history of list edits (each entry the list as it was). Used under the document's lock;
// every edit puts the events it causes into the batch given.
#pragma once

#include <deque>
#include <vector>

#include "ComObject.h"
#include "DMPages.h"
#include "EventBatch.h"

namespace duskmere {

class Document;
class Page;

class PageList {
 public:
  static constexpr size_t kUndoDepth = 16;
  explicit PageList(Document* owner) : m_owner(owner) {}

  size_t Count() const { return m_pages.size(); }
  Page* At(size_t index) const;
  const DM::IP<DM::IDMPage>& Item(size_t index) const { return m_pages[index]; }
  long IndexOf(const Page* page) const;
  long IndexOfId(LONG id) const;
  // Positions of the pages whose state matches (flags, mask).
  std::vector<size_t> Matching(LONG flags, LONG mask) const;

  // Inserts page at position (clamped; -1 = after the last), attaching it and setting
  // PS_LOADED: "NewPage". Answers the position used.
  size_t Insert(long position, DM::IP<DM::IDMPage> page, EventBatch& events);
  // Takes the pages at positions (ascending) out and detaches them: "RemovePage" for one,
  // "RemovePages" for several.
  std::vector<DM::IP<DM::IDMPage>> Take(const std::vector<size_t>& positions, EventBatch& events);
  // Moves the pages at positions (ascending) to position (in the list without them; -1 =
  // after the last): "MovePages".
  void MoveWithin(const std::vector<size_t>& positions, long position, EventBatch& events);
  // Detaches every page (the document is going away).
  void DetachAll();

  // The active page's id (0: none), and making page index active (-1: none): "ActPChanged"
  // and "PSChanged" for the pages whose state changed.
  LONG ActiveId() const { return m_activeId; }
  void SetActive(long index, EventBatch& events);

  // Records the list before an edit (clears the redo history).
  void Remember();
  size_t UndoCount() const { return m_undo.size(); }
  size_t RedoCount() const { return m_redo.size(); }
  void ClearHistory();
  // False when there is nothing to undo/redo.
  bool Undo(EventBatch& events);
  bool Redo(EventBatch& events);

 private:
  // Makes the list equal to target (pages that now belong to another document stay there).
  void Restore(const std::vector<DM::IP<DM::IDMPage>>& target, EventBatch& events);
  void Attach(Page* page);
  void Detach(Page* page, EventBatch& events);

  Document* const m_owner;
  std::vector<DM::IP<DM::IDMPage>> m_pages;
  LONG m_activeId = 0;
  std::deque<std::vector<DM::IP<DM::IDMPage>>> m_undo;
  std::deque<std::vector<DM::IP<DM::IDMPage>>> m_redo;
};

}  // namespace duskmere
