// The page-list face of a hub document: every operation takes the document's lock, edits
// its page list and raises the events after the lock is left.
#pragma once

#include <functional>
#include <vector>

#include "ComObject.h"
#include "DMPages.h"
#include "EventBatch.h"

namespace duskmere {

class Document;

class Pages final : public TComObject<DM::IDMPages> {
 public:
  using Interface = DM::IDMPages;
  explicit Pages(DM::IP<DM::IDMDocument> document);

  STDMETHODIMP Count(LONG* count) override;
  STDMETHODIMP Item(LONG index, DM::IP<DM::IDMPage>* page) override;
  STDMETHODIMP ItemByUniqueID(LONG id, DM::IP<DM::IDMPage>* page) override;
  STDMETHODIMP CountByState(LONG flags, LONG mask, LONG* count) override;
  STDMETHODIMP Indices(LONG flags, LONG mask, DM::IP<DM::ICVVector>* indices) override;
  STDMETHODIMP UniqueIDs(LONG flags, LONG mask, DM::IP<DM::ICVVector>* ids) override;
  STDMETHODIMP GetItems(LONG first, LONG last, DM::IP<DM::ICVVector>* pages) override;
  STDMETHODIMP Remove(LONG position) override;
  STDMETHODIMP Move(LONG mode, DM::IP<DM::IDMPages> target, LONG position, LONG source) override;
  STDMETHODIMP Copy(LONG mode, DM::IP<DM::IDMPages> target, LONG position, LONG source) override;
  STDMETHODIMP CopyByState(LONG flags, LONG mask, DM::IP<DM::IDMPages> target, LONG position) override;
  STDMETHODIMP MoveByState(LONG flags, LONG mask, DM::IP<DM::IDMPages> target, LONG position) override;
  STDMETHODIMP RemoveByState(LONG flags, LONG mask) override;
  STDMETHODIMP RemoveAll(LONG first, LONG last) override;
  STDMETHODIMP SelectAll() override;
  STDMETHODIMP DeselectAll() override;
  STDMETHODIMP SelectByState(LONG flags, LONG mask) override;
  STDMETHODIMP UndoCount(LONG* count, LONG flags) override;
  STDMETHODIMP RedoCount(LONG* count, LONG flags) override;
  STDMETHODIMP Undo() override;
  STDMETHODIMP Redo() override;
  STDMETHODIMP InsertImage(LONG position, HIMG image, DM::IP<DM::IDMPage>* page,
                           DM::IP<IUnknown>* second) override;

  static Pages* From(IUnknown* pages);
  Document* Owner() const;

 protected:
  void* Extra(REFIID riid) override;

 private:
  // Picks positions of this list, under its lock.
  using Choice = std::function<HRESULT(std::vector<size_t>&)>;
  // The pages chosen by a mode and source index (mode 3: one page, mode 0: all).
  HRESULT Choose(LONG mode, LONG source, std::vector<size_t>& positions);
  // Moves or copies the chosen pages to position in target's document, under both locks.
  HRESULT Transfer(const Choice& choose, DM::IP<DM::IDMPages>& target, LONG position, bool copy);
  HRESULT Transfer(const std::vector<size_t>& positions, Document* into, LONG position, bool copy,
                   EventBatch& fromEvents, EventBatch& intoEvents);
  HRESULT RemovePositions(const Choice& choose);
  HRESULT Step(bool undo);
  HRESULT Select(LONG flags, LONG mask, bool select);
  // Pages whose state matches (or all) as a vector of their index or id.
  HRESULT List(LONG flags, LONG mask, bool ids, DM::IP<DM::ICVVector>* out);

  DM::IP<DM::IDMDocument> m_document;
};

}  // namespace duskmere
