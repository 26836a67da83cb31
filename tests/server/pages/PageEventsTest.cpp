// Page events: the hub's page events of a document relayed by its Pages collection to a dual
// sink and then to a dispatch sink, with the defaults of absent values, the several-page
// events as arrays, and the events the hub raises for list edits made through Pages.
#include "PagesClient.h"

namespace {

using namespace pages_test;

// Shared by both sinks, so the entries stand in the order of delivery across the two. Take hands
// over the entries and leaves the log empty for the next step.
EventLog g_log;

// Gives "[1,2]" for 1 and 2, and "[]" for no items.
std::string Join(const std::vector<LONG>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + std::to_string(items[i]);
  return text + "]";
}

// Turns each call into one line of text, the method name followed by its arguments in declaration
// order, so that a test can compare a whole sequence of events at once. The collection argument is
// left out except in PagesReordered, which has no other argument to show.
struct DualPagesSink final : IPagesEvents {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The comma expression clears the out pointer before the refusal is returned, as COM requires
    // of a failed query.
    if (riid != IID_IUnknown && riid != IID_IPagesEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  // The counts are constants because the fixture owns the sink as a member; no Release may delete
  // it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Returns S_OK so that an event method can log and answer in a single statement.
  HRESULT Log(const std::string& entry) {
    g_log.Add("dual " + entry);
    return S_OK;
  }
  // Puts the separating space in front, so numbers can be chained straight after a method name.
  static std::string N(LONG v) { return " " + std::to_string(v); }
  STDMETHODIMP PageStateChanged(IPages*, LONG id, LONG index, PAGESTATE from, PAGESTATE to) override {
    return Log("PageStateChanged" + N(id) + N(index) + N(from) + N(to));
  }
  STDMETHODIMP ActivePageChanged(IPages*, LONG oldId, LONG newId, LONG oldIndex, LONG newIndex) override {
    return Log("ActivePageChanged" + N(oldId) + N(newId) + N(oldIndex) + N(newIndex));
  }
  STDMETHODIMP StatisticsChanged(IPages*, LONG id, LONG index) override {
    return Log("StatisticsChanged" + N(id) + N(index));
  }
  STDMETHODIMP PageInserted(IPages*, LONG id, LONG index) override { return Log("PageInserted" + N(id) + N(index)); }
  STDMETHODIMP PageRemoved(IPages*, LONG id, LONG index) override { return Log("PageRemoved" + N(id) + N(index)); }
  // The arrays are logged with ids first and indices second, as in the single-page events.
  STDMETHODIMP PagesRemoved(IPages*, SAFEARRAY* ids, SAFEARRAY* indices) override {
    return Log("PagesRemoved " + Join(Longs(ids)) + " " + Join(Longs(indices)));
  }
  STDMETHODIMP PageMoved(IPages*, LONG id, LONG from, LONG to) override {
    return Log("PageMoved" + N(id) + N(from) + N(to));
  }
  STDMETHODIMP PagesMoved(IPages*, SAFEARRAY* ids, SAFEARRAY* from, SAFEARRAY* to) override {
    return Log("PagesMoved " + Join(Longs(ids)) + " " + Join(Longs(from)) + " " + Join(Longs(to)));
  }
  STDMETHODIMP ImageChanged(IPages*, LONG id, LONG index) override { return Log("ImageChanged" + N(id) + N(index)); }
  STDMETHODIMP PagesReordered(IPages* pages) override { return Log(pages ? "PagesReordered" : "PagesReordered null"); }
};

// Logs the dispatch identifier and the arguments in DISPPARAMS order (last argument first).
struct DispatchPagesSink final : StackObject<IDispatch> {
  DispatchPagesSink() : StackObject(DIID_DPagesEvents) {}
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    std::string entry = "dispatch " + std::to_string(dispid);
    // For PageStateChanged with id 9, index 2 and states 1 to 3, the dual line ends in "9 2 1 3"
    // and this one in "3 1 2 9 pages": the collection is the first argument, hence logged last.
    for (UINT i = 0; i < p->cArgs; ++i) {
      const VARIANT& arg = p->rgvarg[i];
      // An argument of an unexpected type is logged with its type number, so it shows up as a
      // mismatch in the compared text instead of being dropped.
      if (arg.vt == VT_I4)
        entry += " " + std::to_string(arg.lVal);
      else if (arg.vt == (VT_ARRAY | VT_I4))
        entry += " " + Join(Longs(arg.parray));
      else if (arg.vt == VT_DISPATCH)
        entry += arg.pdispVal ? " pages" : " null";
      else
        entry += " vt" + std::to_string(arg.vt);
    }
    g_log.Add(entry);
    return S_OK;
  }
};

// Connects both sinks to the same Pages collection for the length of a test. The dual sink is
// advised first, and the expected logs rely on that: each event gives a dual line followed by its
// dispatch line.
class PageEventsTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    // The log outlives a single test, so entries left by an earlier one are thrown away before the
    // sinks are connected.
    g_log.Take();
    dualCookie = Advise(pages, &dual, IID_IPagesEvents);
    dispatchCookie = Advise(pages, &dispatch, DIID_DPagesEvents);
    // A cookie of zero means that the connection was not made.
    ASSERT_TRUE(dualCookie && dispatchCookie);
  }
  void TearDown() override {
    // The sinks are members of the fixture, so they must be disconnected before it is destroyed,
    // and while the collection still exists. The pointer is null when the base SetUp did not get
    // that far.
    if (pages) {
      EXPECT_EQ(Unadvise(pages, IID_IPagesEvents, dualCookie), S_OK);
      EXPECT_EQ(Unadvise(pages, DIID_DPagesEvents, dispatchCookie), S_OK);
    }
    PagesTest::TearDown();
  }
  // An event with a vector of integers named key among its values.
  void SetVector(const DM::IP<DM::_IDMEvent>& event, const char* key, std::vector<LONG> items) {
    DM::IP<DM::IDuskmere> environment = EnvironmentOf(document);
    DM::IP<DM::IDMDLMManager> service;
    // A failed assertion returns from this helper only, not from the test that called it.
    ASSERT_EQ(environment->GetDLMManager(&service), S_OK);
    DM::ICVVector* vector = nullptr;
    ASSERT_EQ(service->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVector, reinterpret_cast<void**>(&vector)), S_OK);
    for (LONG item : items) {
      DM::ICVVar* value = nullptr;
      ASSERT_EQ(service->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVar, reinterpret_cast<void**>(&value)), S_OK);
      value->SetAsLong(item);
      vector->Add(DM::IP<DM::ICVVar>(value), 0);
      // Drops the reference from CreateInstance once the vector has been given the value.
      value->Release();
    }
    DM::IP<DM::ICVVar> slot;
    // The vector is stored in the event's own slot for key, so this has to happen before the event
    // is raised.
    ASSERT_EQ(event->GetParamForWrite(key, &slot), S_OK);
    slot->SetAsObject(vector);
    vector->Release();
  }

  DualPagesSink dual;
  DispatchPagesSink dispatch;
  DWORD dualCookie = 0, dispatchCookie = 0;
};

// Raises eight events and expects six of them at the sinks, because StatisticsChanged needs an
// index of zero or more.
TEST_F(PageEventsTest, SinglePageEventsWithTheirDefaults) {
  // Without values the id and index arrive as -1 and both states as 0.
  Raise(document, MakeEvent(document, "DocMan", "PSChanged"));
  Raise(document, MakeEvent(document, "DocMan", "PSChanged", {{"Index", 2}, {"PageId", 9}, {"OldState", 1},
                                                               {"NewState", 3}}));
  // The old id and old index are absent and arrive as -1.
  Raise(document, MakeEvent(document, "DocMan", "ActPChanged", {{"NewIndex", 1}, {"NewId", 4}}));
  Raise(document, MakeEvent(document, "DocMan", "PStatisticsChanged", {{"PageId", 4}}));  // no index: nothing
  Raise(document, MakeEvent(document, "DocMan", "PStatisticsChanged", {{"Index", -1}, {"PageId", 4}}));
  // A missing page id does not suppress the event: index 0 is enough, and the id arrives as -1.
  Raise(document, MakeEvent(document, "DocMan", "PStatisticsChanged", {{"Index", 0}}));
  // This event and the PImageChanged after it both reach the sinks as ImageChanged.
  Raise(document, MakeEvent(document, "ESN_ACT_IMGPREPROC", "EN_IMGPREPROC", {{"Index", 1}, {"PageId", 5}}));
  Raise(document, MakeEvent(document, "DocMan", "PImageChanged", {{"Index", 1}, {"PageId", 5}}));
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{
                              "dual PageStateChanged -1 -1 0 0", "dispatch 100 0 0 -1 -1 pages",
                              "dual PageStateChanged 9 2 1 3", "dispatch 100 3 1 2 9 pages",
                              "dual ActivePageChanged -1 4 -1 1", "dispatch 101 1 -1 4 -1 pages",
                              "dual StatisticsChanged -1 0", "dispatch 102 0 -1 pages",
                              "dual ImageChanged 5 1", "dispatch 108 1 5 pages",
                              "dual ImageChanged 5 1", "dispatch 108 1 5 pages"}));
}

TEST_F(PageEventsTest, SeveralPageEventsAsArrays) {
  // Takes the indices before the ids, while the sinks log the ids first: indices {1,2} with ids
  // {10,20} give "PagesRemoved [10,20] [1,2]".
  auto removal = [&](std::vector<LONG> indices, std::vector<LONG> ids) {
    DM::IP<DM::_IDMEvent> event = MakeEvent(document, "DocMan", "RemovePages");
    SetVector(event, "IndexVector", std::move(indices));
    SetVector(event, "IDVector", std::move(ids));
    Raise(document, event);
  };
  // A vector of one entry is relayed as the single-page event with plain numbers, not as arrays.
  removal({3}, {30});
  removal({1, 2}, {10, 20});
  removal({1, 2}, {10});  // lengths differ: nothing
  removal({}, {});        // empty: nothing
  // The new positions come by pointer, so that null can leave IndexVectorN out of the event
  // altogether, which differs from an empty vector.
  auto move = [&](std::vector<LONG> from, std::vector<LONG> ids, const std::vector<LONG>* to) {
    DM::IP<DM::_IDMEvent> event = MakeEvent(document, "DocMan", "MovePages");
    SetVector(event, "IndexVector", std::move(from));
    SetVector(event, "IDVector", std::move(ids));
    if (to) SetVector(event, "IndexVectorN", *to);
    Raise(document, event);
  };
  const std::vector<LONG> one{4}, two{0, 1};
  // Page 7 goes from index 0 to index 4, logged as "PageMoved 7 0 4".
  move({0}, {7}, &one);
  move({3, 4}, {8, 9}, &two);
  move({3, 4}, {8, 9}, nullptr);  // no new positions: the order is read again
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{
                              "dual PageRemoved 30 3", "dispatch 104 3 30 pages",
                              "dual PagesRemoved [10,20] [1,2]", "dispatch 105 [1,2] [10,20] pages",
                              "dual PageMoved 7 0 4", "dispatch 106 4 0 7 pages",
                              "dual PagesMoved [8,9] [3,4] [0,1]", "dispatch 107 [0,1] [3,4] [8,9] pages",
                              "dual PagesReordered", "dispatch 109 pages"}));
}

TEST_F(PageEventsTest, ListEditsThroughPagesReachTheSinks) {
  // The hub pages are added one by one, so three insertions are reported, at indices 0, 1 and 2.
  const std::vector<LONG> ids = AddHubPages(document, 3);
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"dual PageInserted " + std::to_string(ids[0]) + " 0",
                                                    "dispatch 103 0 " + std::to_string(ids[0]) + " pages",
                                                    "dual PageInserted " + std::to_string(ids[1]) + " 1",
                                                    "dispatch 103 1 " + std::to_string(ids[1]) + " pages",
                                                    "dual PageInserted " + std::to_string(ids[2]) + " 2",
                                                    "dispatch 103 2 " + std::to_string(ids[2]) + " pages"}));
  // The order becomes ids[1], ids[2], ids[0]. Removing index 0 then takes out ids[1], which leaves
  // ids[2] as the first page to be bookmarked.
  EXPECT_EQ(pages->MoveAt(Long(0), Long(2)), S_OK);
  EXPECT_EQ(pages->Remove(Long(0)), S_OK);
  IPage* page = Item(0);
  page->put_Bookmarked(VARIANT_TRUE);
  page->Release();
  std::vector<std::string> seen = g_log.Take();
  const std::string id0 = std::to_string(ids[0]), id1 = std::to_string(ids[1]), id2 = std::to_string(ids[2]);
  // Guards the indexing below. More entries may follow, so only a minimum is asked for; the even
  // positions hold the dual sink's lines.
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(seen[0], "dual PageMoved " + id0 + " 0 2");
  EXPECT_EQ(seen[2], "dual PageRemoved " + id1 + " 0");
  // The old state 1 is kept and the bookmark bit is added to it.
  EXPECT_EQ(seen[4], "dual PageStateChanged " + id2 + " 0 1 " + std::to_string(1 | PS_BOOKMARKED));
}

}  // namespace
