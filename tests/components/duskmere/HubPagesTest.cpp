// Hub pages: the page list's edits with their events and undo history, page state, selection,
// the active page, copies across documents, and the engine image a page owns.
#include <future>
#include <thread>

#include "FakeEngine.h"
#include "HubFixture.h"
#include "Page.h"

namespace hubtest {
namespace {

using HubPages = HubTest;

// Edits page lists through the hub's interfaces and, after each step, compares the order of the
// pages and the events raised. Page ids are the thread through the tests: they are noted at
// insertion, and IdsOf then tells which page stands where. Take and Names empty the recorder, so
// an expectation covers the steps since the last call of either. Later tests count the live images
// of a fake engine to check ownership, and use threads to check that edits and event handlers do
// not block one another.
TEST_F(HubPages, InsertionsGetUniqueIdsAndRaiseNewPage) {
  IP<DM::IDMDocument> document = NewDocument(environment);
  IP<DM::IDMPages> pages = PagesOf(document);
  std::vector<LONG> ids = AddPages(pages, 2);
  IP<DM::IDMPage> first;
  ASSERT_EQ(pages->InsertImage(0, nullptr, &first, nullptr), S_OK);
  LONG firstId = 0, index = -2, state = 0;
  first->GetUniqueID(&firstId);
  EXPECT_GT(firstId, ids[1]);
  EXPECT_GT(ids[1], ids[0]);
  EXPECT_EQ(IdsOf(pages), (std::vector<LONG>{firstId, ids[0], ids[1]}));
  first->GetIndex(&index);
  EXPECT_EQ(index, 0);
  first->GetState(&state);
  EXPECT_EQ(state, DM::DM_PS_LOADED);

  std::vector<Seen> seen = recorder.Take();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].name, "NewPage");
  EXPECT_EQ(seen[2].Long("Index"), 0);
  EXPECT_EQ(seen[2].Long("PageId"), firstId);
  EXPECT_EQ(std::get<IUnknown*>(seen[2].values.at("Page")), Identity(first.get()));

  IP<DM::IDMPage> page;
  EXPECT_EQ(pages->Item(3, &page), DISP_E_BADINDEX);
  EXPECT_EQ(pages->ItemByUniqueID(-5, &page), DISP_E_BADINDEX);
  EXPECT_EQ(pages->InsertImage(5, nullptr, &page, nullptr), DISP_E_BADINDEX);
  ASSERT_EQ(pages->ItemByUniqueID(ids[1], &page), S_OK);
  page->GetIndex(&index);
  EXPECT_EQ(index, 2);
  LONG modified = 0;
  document->GetModified(&modified);
  EXPECT_EQ(modified, 1);
}

TEST_F(HubPages, StateBitsFollowNotesSelectionAndClientChanges) {
  IP<DM::IDMDocument> document = NewDocument(environment);
  IP<DM::IDMPages> pages = PagesOf(document);
  std::vector<LONG> ids = AddPages(pages, 3);
  recorder.Take();
  IP<DM::IDMPage> page;
  pages->Item(1, &page);

  EXPECT_EQ(page->ChangeState(DM::DM_PS_RECOGNIZED, 0), E_INVALIDARG);  // the hub's own bits
  // The first argument holds the bits to set and the second those to clear, as the next call shows
  // by taking one of the two away again.
  ASSERT_EQ(page->ChangeState(DM::DM_PS_BOOKMARKED | DM::DM_PS_FAZ, 0), S_OK);
  ASSERT_EQ(page->ChangeState(0, DM::DM_PS_FAZ), S_OK);
  ASSERT_EQ(page->SetNote(u"check"), S_OK);
  LONG state = 0;
  page->GetState(&state);
  EXPECT_EQ(state, DM::DM_PS_LOADED | DM::DM_PS_BOOKMARKED | DM::DM_PS_HAS_NOTE);
  ASSERT_EQ(page->SetNote(nullptr), S_OK);
  page->GetState(&state);
  EXPECT_EQ(state & DM::DM_PS_HAS_NOTE, 0);
  std::vector<Seen> seen = recorder.Take();
  // Two state changes and two note changes make four events; the refused call at the start added
  // none.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].name, "PSChanged");
  EXPECT_EQ(seen[0].Long("Index"), 1);
  EXPECT_EQ(seen[0].Long("PageId"), ids[1]);
  // Both values are complete masks, not just the bits that differ.
  EXPECT_EQ(seen[0].Long("OldState"), DM::DM_PS_LOADED);
  EXPECT_EQ(seen[0].Long("NewState"), DM::DM_PS_LOADED | DM::DM_PS_BOOKMARKED | DM::DM_PS_FAZ);

  // Change on the Page class accepts a bit that ChangeState would refuse to a client, yet still
  // reports it with PSChanged.
  duskmere::Page::From(page.get())->Change(DM::DM_PS_EXPORTED, 0);  // a bit of the hub's own steps
  page->GetState(&state);
  EXPECT_EQ(state & DM::DM_PS_EXPORTED, DM::DM_PS_EXPORTED);
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"PSChanged"}));

  ASSERT_EQ(page->Select(), S_OK);
  ASSERT_EQ(page->Select(), S_OK);  // no change, no event
  LONG selected = 0, count = 0;
  page->IsSelected(&selected);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"PSChanged"}));
  ASSERT_EQ(pages->SelectAll(), S_OK);
  EXPECT_EQ(recorder.Names().size(), 2u);  // only the two that changed
  // Given the same bit twice, the call counts the pages that have it. Given 0 and 0, as in
  // RemoveByState further down, the condition holds for every page.
  ASSERT_EQ(pages->CountByState(DM::DM_PS_SELECTED, DM::DM_PS_SELECTED, &count), S_OK);
  EXPECT_EQ(count, 3);
  // Clears the selection first, so that the single id found below is due to SelectByState alone.
  ASSERT_EQ(pages->DeselectAll(), S_OK);
  ASSERT_EQ(pages->SelectByState(DM::DM_PS_BOOKMARKED, DM::DM_PS_BOOKMARKED), S_OK);
  IP<DM::ICVVector> found;
  ASSERT_EQ(pages->UniqueIDs(DM::DM_PS_SELECTED, DM::DM_PS_SELECTED, &found), S_OK);
  found->Count(&count);
  ASSERT_EQ(count, 1);
  IP<DM::ICVVar> value;
  found->Item(0, &value, 0);
  LONG id = 0;
  value->GetAsLong(&id);
  EXPECT_EQ(id, ids[1]);
  // No match is a success with an empty vector, not an error.
  ASSERT_EQ(pages->Indices(DM::DM_PS_PROOFED, DM::DM_PS_PROOFED, &found), S_OK);
  found->Count(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(HubPages, OnePageIsActiveAndItsRemovalLeavesNone) {
  IP<DM::IDMDocument> document = NewDocument(environment);
  IP<DM::IDMPages> pages = PagesOf(document);
  std::vector<LONG> ids = AddPages(pages, 3);
  LONG index = 0;
  document->GetActivePageIndex(&index);
  EXPECT_LT(index, 0);
  // Makes page 1 active beforehand, so the change under test has an old page to report and not
  // only a new one.
  ASSERT_EQ(document->SetActivePageIndex(1, 0), S_OK);
  recorder.Take();
  ASSERT_EQ(document->SetActivePageID(ids[2], 0), S_OK);
  std::vector<Seen> seen = recorder.Take();
  ASSERT_EQ(seen.size(), 3u);  // old page's state, new page's state, the change itself
  EXPECT_EQ(seen[2].name, "ActPChanged");
  EXPECT_EQ(seen[2].Long("OldIndex"), 1);
  EXPECT_EQ(seen[2].Long("NewIndex"), 2);
  EXPECT_EQ(seen[2].Long("OldId"), ids[1]);
  EXPECT_EQ(seen[2].Long("NewId"), ids[2]);
  LONG count = 0;
  // Only one page may carry the active bit, so activating page 2 must have taken it from page 1.
  pages->CountByState(DM::DM_PS_ACTIVE, DM::DM_PS_ACTIVE, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(document->SetActivePageIndex(3, 0), DISP_E_BADINDEX);
  EXPECT_EQ(document->SetActivePageID(12345678, 0), DISP_E_BADINDEX);

  IP<DM::IDMPage> removed;
  // Held across the removal, so the page object can still be asked for its state and index once
  // the list has let go of it.
  pages->Item(2, &removed);
  ASSERT_EQ(pages->Remove(2), S_OK);
  document->GetActivePageIndex(&index);
  EXPECT_LT(index, 0);
  LONG state = 0, at = 0;
  removed->GetState(&state);
  EXPECT_EQ(state & DM::DM_PS_ACTIVE, 0);
  removed->GetIndex(&at);
  EXPECT_EQ(at, -1);  // in no document now
  // The active page is given up before the removal is reported. The page's lost active bit raises
  // no PSChanged here, unlike in the switch from one page to another above.
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"ActPChanged", "RemovePage"}));
}

TEST_F(HubPages, MovesWithinAListReportOldAndNewPositions) {
  IP<DM::IDMDocument> document = NewDocument(environment);
  IP<DM::IDMPages> pages = PagesOf(document);
  std::vector<LONG> ids = AddPages(pages, 4);
  recorder.Take();
  // With code 3 the last argument is the page to move and the one before it the place it gets in
  // the finished list. Moving page 0 to place 3 turns 0,1,2,3 into 1,2,3,0; a place counted before
  // the page is taken out would give 1,2,0,3.
  ASSERT_EQ(pages->Move(3, pages, 3, 0), S_OK);  // first page to the end
  EXPECT_EQ(IdsOf(pages), (std::vector<LONG>{ids[1], ids[2], ids[3], ids[0]}));
  std::vector<Seen> seen = recorder.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "MovePages");
  EXPECT_EQ(seen[0].Vector("IndexVector"), (std::vector<LONG>{0}));
  EXPECT_EQ(seen[0].Vector("IDVector"), (std::vector<LONG>{ids[0]}));
  EXPECT_EQ(seen[0].Vector("IndexVectorN"), (std::vector<LONG>{3}));
  // With four pages the last valid index is 3. A bad index, an unknown code and a null target list
  // each have an error of their own.
  EXPECT_EQ(pages->Move(3, pages, 0, 4), DISP_E_BADINDEX);
  EXPECT_EQ(pages->Move(7, pages, 0, 0), E_INVALIDARG);
  EXPECT_EQ(pages->Move(3, IP<DM::IDMPages>(), 0, 0), E_POINTER);
}

TEST_F(HubPages, PagesMoveAndCopyAcrossDocumentsWithEventsOnEachEnvironment) {
  IP<DM::IDuskmere> otherEnvironment = NewEnvironment();
  // Each environment has its own recorder, which shows on which side of a move or copy an event is
  // raised.
  Recorder& other = ListenTo(otherEnvironment);
  IP<DM::IDMDocument> source = NewDocument(environment), target = NewDocument(otherEnvironment);
  IP<DM::IDMPages> from = PagesOf(source), into = PagesOf(target);
  std::vector<LONG> ids = AddPages(from, 3);
  AddPages(into, 1);
  IP<DM::IDMPage> page;
  // This reference is kept through the move below, which shows that the page object itself changes
  // lists.
  from->Item(1, &page);
  page->SetNote(u"kept");
  page->Select();
  IP<DM::IDMClientDatas> datas;
  page->GetClientDatas(&datas);
  IP<DM::IDMClientData> item;
  EXPECT_EQ(datas->Get(u"TAVRPD", u"STRING", &item), DISP_E_BADINDEX);  // a page's missing item
  datas->Add(u"TAVRPD", u"STRING", &item);
  item->Write("s", 1, nullptr);
  recorder.Take();
  other.Take();

  // A copy gets a new id and the page's data, but not its selection.
  ASSERT_EQ(from->Copy(3, into, 0, 1), S_OK);
  IP<DM::IDMPage> copy;
  into->Item(0, &copy);
  LONG id = 0, state = 0;
  copy->GetUniqueID(&id);
  EXPECT_NE(id, ids[1]);
  copy->GetState(&state);
  // The selection bit of the original is missing, while the note and its bit are carried over.
  EXPECT_EQ(state, DM::DM_PS_LOADED | DM::DM_PS_HAS_NOTE);
  IP<DM::ICVVar> note;
  copy->GetNote(&note);
  EXPECT_EQ(TextOf(note.get()), u"kept");
  copy->GetClientDatas(&datas);
  EXPECT_EQ(datas->Get(u"TAVRPD", u"STRING", &item), S_OK);
  EXPECT_TRUE(recorder.Take().empty());
  EXPECT_EQ(other.Names(), (std::vector<std::string>{"NewPage"}));

  // A move keeps the page object and its id.
  ASSERT_EQ(from->MoveByState(DM::DM_PS_SELECTED, DM::DM_PS_SELECTED, into, -1), S_OK);
  EXPECT_EQ(IdsOf(from), (std::vector<LONG>{ids[0], ids[2]}));
  std::vector<LONG> targetIds = IdsOf(into);
  ASSERT_EQ(targetIds.size(), 3u);
  EXPECT_EQ(targetIds[2], ids[1]);
  LONG index = 0;
  page->GetIndex(&index);
  EXPECT_EQ(index, 2);
  std::vector<Seen> seen = recorder.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "RemovePage");
  EXPECT_EQ(seen[0].Long("Index"), 1);
  seen = other.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Long("Index"), 2);
  EXPECT_EQ(seen[0].Long("PageId"), ids[1]);

  // Moving everything out names all pages in one event.
  ASSERT_EQ(from->Move(0, into, 0, -1), S_OK);
  EXPECT_TRUE(IdsOf(from).empty());
  seen = recorder.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "RemovePages");
  // The indices are those before the removal. The ids skip ids[1], which left in the move above.
  EXPECT_EQ(seen[0].Vector("IndexVector"), (std::vector<LONG>{0, 1}));
  EXPECT_EQ(seen[0].Vector("IDVector"), (std::vector<LONG>{ids[0], ids[2]}));
}

TEST_F(HubPages, ListEditsUndoAndRedo) {
  IP<DM::IDMDocument> document = NewDocument(environment);
  IP<DM::IDMPages> pages = PagesOf(document);
  std::vector<LONG> ids = AddPages(pages, 3);
  LONG undo = 0, redo = 0;
  pages->UndoCount(&undo, 0);
  // Each insertion is an undo step of its own, so three pages make three steps.
  EXPECT_EQ(undo, 3);
  // Removes three pages in one step, which a single Undo takes back whole.
  ASSERT_EQ(pages->RemoveByState(0, 0), S_OK);
  EXPECT_TRUE(IdsOf(pages).empty());
  recorder.Take();
  ASSERT_EQ(pages->Undo(), S_OK);
  EXPECT_EQ(IdsOf(pages), ids);  // the same pages come back
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"NewPage", "NewPage", "NewPage"}));
  // A new edit after an Undo discards the removal that could have been redone. Undoing the move
  // then leaves exactly that move to redo.
  ASSERT_EQ(pages->Move(3, pages, 0, 2), S_OK);
  ASSERT_EQ(pages->Undo(), S_OK);
  EXPECT_EQ(IdsOf(pages), ids);
  pages->RedoCount(&redo, 0);
  EXPECT_EQ(redo, 1);  // the move cleared what the first undo left
  ASSERT_EQ(pages->Redo(), S_OK);
  EXPECT_EQ(IdsOf(pages), (std::vector<LONG>{ids[2], ids[0], ids[1]}));
  ASSERT_EQ(pages->RemoveAll(0, -1), S_OK);  // a new edit drops what could be redone
  pages->RedoCount(&redo, 0);
  EXPECT_EQ(redo, 0);
  EXPECT_EQ(pages->RemoveAll(0, 3), S_OK);  // nothing left to remove
  // The list is empty here, so this makes 20 pages and 20 steps. The history keeps the latest 16,
  // and the older steps fall out of it.
  for (int i = 0; i < 20; ++i) AddPages(pages, 1);
  pages->UndoCount(&undo, 0);
  EXPECT_EQ(undo, 16);
  // Ends when Undo no longer answers S_OK, which is when the history is used up.
  while (pages->Undo() == S_OK) {
  }
  EXPECT_TRUE(IdsOf(pages).size() == 4u);  // 16 steps back from 20 pages
}

TEST_F(HubPages, PagesOwnTheirEngineImagesAndTheDocumentSumsStatistics) {
  // Declared outside the block, so it still exists when the pages are freed and the live images
  // are counted.
  FakeEngine engine;
  {
    IP<DM::IDMDocument> document = NewDocument(environment);
    IP<DM::IDMPages> pages = PagesOf(document);
    IP<DM::IDMPage> page, copy;
    ASSERT_EQ(pages->InsertImage(-1, NewImage(640), &page, nullptr), S_OK);
    ASSERT_EQ(page->AfterInsert(), S_OK);
    IP<DM::IDMKernelPage> kernel;
    ASSERT_EQ(page->GetKernelPage(&kernel), S_OK);
    DM::HENGINEPAGE handle = nullptr;
    ASSERT_EQ(kernel->GetHPage(&handle), S_OK);
    EXPECT_EQ(reinterpret_cast<FakeImage*>(handle)->width, 640);
    EXPECT_EQ(page->PrepareKernelPage(), S_OK);
    IP<DM::IDMImage> image;
    ASSERT_EQ(page->GetImage(2, &image), S_OK);
    DM::DMImageInfo info{};
    image->GetInfo(&info);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.dpiY, 300);

    // Appends a copy of page 0 to its own list. The copy must own a second image, since two pages
    // with one handle would both free it.
    ASSERT_EQ(pages->Copy(3, pages, -1, 0), S_OK);
    EXPECT_EQ(g_liveImages.load(), 2);
    pages->Item(1, &copy);
    copy->GetKernelPage(&kernel);
    DM::HENGINEPAGE copied = nullptr;
    kernel->GetHPage(&copied);
    EXPECT_NE(copied, handle);

    IP<DM::IDMPage> blank;
    ASSERT_EQ(pages->InsertImage(-1, nullptr, &blank, nullptr), S_OK);
    // A page without an image has nothing to prepare or to show, and both calls report it as a
    // failure.
    EXPECT_EQ(blank->PrepareKernelPage(), E_FAIL);
    EXPECT_EQ(blank->GetImage(2, &image), E_FAIL);

    DM::DMStatisticsData a{}, b{};
    a.words = 3;
    a.characters = 10;
    b.words = 4;
    duskmere::Page::From(page.get())->SetStatistics(a);
    duskmere::Page::From(copy.get())->SetStatistics(b);
    std::vector<Seen> seen = recorder.Take();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back().name, "PStatisticsChanged");
    // The last event belongs to the copy at index 1, whose figures were set second.
    EXPECT_EQ(seen.back().Long("Index"), 1);
    IP<DM::IDMStatistics> totals;
    ASSERT_EQ(document->GetStatistics(&totals), S_OK);
    DM::DMStatisticsData sum{};
    ASSERT_EQ(totals->GetData(&sum), S_OK);
    // The totals add up page by page: 3 and 4 words give 7. Only the first page has characters, so
    // their sum stays 10.
    EXPECT_EQ(sum.words, 7);
    EXPECT_EQ(sum.characters, 10);
    document->Close(1);
  }
  // The block has dropped the test's own references. Uninit is called already here so that what
  // the manager still holds is gone before the count.
  manager->Uninit();
  EXPECT_EQ(g_liveImages.load(), 0);  // freed with their pages
}

// On "NewPage", asks another thread to read the page list and waits for it: this returns
// only when the hub raises its events after leaving the document's lock.
class CrossThreadReader final : public DM::_IDMEventHandler {
 public:
  explicit CrossThreadReader(IP<DM::IDMPages> pages) : m_pages(std::move(pages)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IidOf<DM::_IDMEventHandler>()) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  // Constant counts, as in Recorder: the reader lives on the test's stack and must not be deleted
  // by whoever holds it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetEventCount(int* count) override { return *count = 1, S_OK; }
  STDMETHODIMP GetEventInfo(int, const char** sender, const char** event, void** row) override {
    *sender = "DocMan";
    *event = "NewPage";
    *row = nullptr;
    return S_OK;
  }
  STDMETHODIMP OnEvent(IP<DM::_IDMEvent>, const char*, void*) override {
    // Calling get at once makes the raising thread wait for the other one. Under a held document
    // lock Count would wait as well, so a broken rule shows as a test that hangs, not as a failed
    // check.
    counts.push_back(std::async(std::launch::async, [this] {
                       LONG count = -1;
                       m_pages->Count(&count);
                       return count;
                     }).get());
    return S_OK;
  }
  std::vector<LONG> counts;

 private:
  IP<DM::IDMPages> m_pages;
};

TEST_F(HubPages, EventsAreRaisedAfterTheDocumentLockIsLeft) {
  IP<DM::IDMDocument> document = NewDocument(environment);
  IP<DM::IDMPages> pages = PagesOf(document);
  CrossThreadReader reader(pages);
  IP<DM::IDMEventManager> events;
  environment->GetEventManager(&events);
  ASSERT_EQ(events->RegisterEventHandler("reader", IP<DM::_IDMEventHandler>(&reader)), S_OK);
  AddPages(pages, 2);
  ASSERT_EQ(pages->Copy(0, pages, 0, -1), S_OK);
  // Must come before the reader leaves its scope, because a registration does not keep it alive.
  events->ReleaseEventHandler("reader");
  // The two insertions are seen one by one, with counts 1 and 2. The copy of both pages raises its
  // two events only after the whole edit, so both read 4 and neither reads 3.
  EXPECT_EQ(reader.counts, (std::vector<LONG>{1, 2, 4, 4}));
}

TEST_F(HubPages, MovesBothWaysAtOnceNeitherDeadlockNorLosePages) {
  IP<DM::IDMDocument> a = NewDocument(environment), b = NewDocument(environment);
  IP<DM::IDMPages> left = PagesOf(a), right = PagesOf(b);
  AddPages(left, 8);
  AddPages(right, 8);
  // The lists are taken by value, so each thread works with its own references.
  auto shuttle = [](IP<DM::IDMPages> from, IP<DM::IDMPages> to) {
    for (int i = 0; i < 200; ++i) {
      // Moves the first page to the end of the other list. The result is ignored, because the
      // source may be empty at that moment when the other thread is behind.
      from->Move(3, to, -1, 0);
      LONG count = 0;
      to->CountByState(0, 0, &count);
    }
  };
  // The threads need the same two documents in opposite directions. If each locked its source
  // first and then its target, they could wait for each other for ever, and the joins would not
  // return.
  std::thread one(shuttle, left, right), two(shuttle, right, left);
  one.join();
  two.join();
  // Read only after both joins, when the lists no longer change.
  std::vector<LONG> all = IdsOf(left), other = IdsOf(right);
  all.insert(all.end(), other.begin(), other.end());
  // Sorting puts equal ids side by side, which is where adjacent_find looks for them. 8 and 8
  // pages must still give 16 different ids.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all.size(), 16u);
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());  // each page in one list once
  for (IP<DM::IDMPages>* list : {&left, &right}) {
    LONG count = 0;
    (*list)->Count(&count);
    for (LONG i = 0; i < count; ++i) {
      IP<DM::IDMPage> page;
      (*list)->Item(i, &page);
      LONG index = -1;
      page->GetIndex(&index);
      EXPECT_EQ(index, i);  // every page knows the list that holds it
    }
  }
}

}  // namespace
}  // namespace hubtest
