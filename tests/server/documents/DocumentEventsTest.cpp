// Events of the Documents collection and of a document, to a dual sink called directly and
// to a dispatch sink living on another (single-threaded apartment) thread; word-check
// answers passed back to the hub; the advise relay of companion components.
#include <atomic>
#include <functional>
#include <thread>

#include "DocumentsClient.h"
#include "atl/atl.h"

namespace {

using namespace documents_test;

// One log for all sinks, so the entries show the order across sinks and not just within one. Take
// returns the entries and empties the log, so tests also call it to discard events they don't
// check.
EventLog g_log;

// Writes a null string as "(null)", which keeps it apart from an empty one in the expected
// entries.
std::string Text(BSTR text) { return text ? tav::ToUtf8(text) : std::string("(null)"); }

// Hears the collection's events through direct interface calls. It lives on the stack of a test,
// so AddRef and Release return constants, and the test must unadvise it before it goes out of
// scope.
struct DualDocumentsSink final : IDocumentsEvents {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDocumentsEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The id comes last: DocumentAdded for document 7 is logged as "dual DocumentAdded 7".
  HRESULT Log(const char* name, LONG id) {
    g_log.Add(std::string("dual ") + name + " " + std::to_string(id));
    return S_OK;
  }
  STDMETHODIMP DocumentAdded(IDocument*, LONG id) override { return Log("DocumentAdded", id); }
  STDMETHODIMP DocumentRemoved(IDocument*, LONG id) override { return Log("DocumentRemoved", id); }
  STDMETHODIMP DocumentClosed(IDocument*, LONG id) override { return Log("DocumentClosed", id); }
  STDMETHODIMP WaitForUIMode(IDocument*, LONG id) override { return Log("WaitForUIMode", id); }
  // The answer goes into the in/out argument; the default VARIANT_FALSE lets the mode be entered.
  STDMETHODIMP EnterUIMode(IDocument*, LONG id, VARIANT_BOOL* stop) override {
    *stop = stopAnswer;
    return Log("EnterUIMode", id);
  }
  STDMETHODIMP LeaveUIMode(IDocument*, LONG id) override { return Log("LeaveUIMode", id); }
  STDMETHODIMP DocumentActivated(IDocument*, LONG id) override { return Log("DocumentActivated", id); }
  STDMETHODIMP DocumentTitleChanged(IDocument*, LONG id, BSTR title) override {
    // The title becomes part of the name and thus stands before the id, as in "dual
    // DocumentTitleChanged Invoice 7".
    return Log(("DocumentTitleChanged " + Text(title)).c_str(), id);
  }
  STDMETHODIMP DocumentChanged(IDocument*, LONG id, BSTR, BSTR) override { return Log("DocumentChanged", id); }
  VARIANT_BOOL stopAnswer = VARIANT_FALSE;
};

// Serves two event interfaces and so contains two IUnknown bases. QueryInterface casts to the one
// asked for and answers IID_IUnknown with the IDocumentEvents one, so the object has a single
// identity.
struct DualDocumentSink final : IDocumentEvents, IDocumentCheckEvents {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDocumentEvents) {
      *ppv = static_cast<IDocumentEvents*>(this);
    } else if (riid == IID_IDocumentCheckEvents) {
      *ppv = static_cast<IDocumentCheckEvents*>(this);
    } else {
      return *ppv = nullptr, E_NOINTERFACE;
    }
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Leaves the document id out, since a sink of this type is advised to a single document in these
  // tests.
  HRESULT Log(const std::string& name) {
    g_log.Add("dual " + name);
    return S_OK;
  }
  STDMETHODIMP DocumentLoaded(IDocument*, LONG) override { return Log("DocumentLoaded"); }
  STDMETHODIMP DocumentSaved(IDocument*, LONG) override { return Log("DocumentSaved"); }
  STDMETHODIMP DocumentClosed(IDocument*, LONG) override { return Log("DocumentClosed"); }
  STDMETHODIMP ThumbnailsChanged(IDocument*, LONG, LONG w, LONG h, OLE_COLOR c) override {
    return Log("ThumbnailsChanged " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(c));
  }
  STDMETHODIMP StatisticsChanged(IDocument*, LONG) override { return Log("StatisticsChanged"); }
  STDMETHODIMP TitleChanged(IDocument*, LONG, BSTR title) override { return Log("TitleChanged " + Text(title)); }
  STDMETHODIMP ZoningSettingsChanged(IDocument*, LONG) override { return Log("ZoningSettingsChanged"); }
  STDMETHODIMP CanContinue(IDocument*, LONG, VARIANT_BOOL* goOn) override {
    // The incoming value is logged before it is overwritten, so an entry shows what the caller or
    // an earlier sink left there. VARIANT_TRUE prints as -1.
    Log("CanContinue " + std::to_string(*goOn));
    *goOn = canContinue;
    return S_OK;
  }
  STDMETHODIMP Check(IDocument*, LONG page, LONG zone, BSTR word, CHECKWORDRETURNCODE* opinion) override {
    // Logs page, zone, word and the opinion offered, in that order, then replaces the opinion with
    // this sink's answer.
    Log("Check " + std::to_string(page) + " " + std::to_string(zone) + " " + Text(word) + " " +
        std::to_string(*opinion));
    *opinion = answer;
    return S_OK;
  }
  VARIANT_BOOL canContinue = VARIANT_FALSE;
  CHECKWORDRETURNCODE answer = CW_SURE;
};

// A dispatch sink for any event interface: logs the dispatch identifier, its thread, and
// passes an in/out argument on (plus one, so the order of sinks shows).
struct DispatchSink final : StackObject<IDispatch> {
  explicit DispatchSink(const IID& iid) : StackObject(iid) {}
  // Atomic because the sink may be called on the apartment thread while the test reads the value
  // on its own.
  std::atomic<DWORD> calledOn{0};
  // Arguments of a dispatch call are stored in reverse, so rgvarg[0] is the last parameter, where
  // the in/out value or the title stands, and rgvarg[cArgs - 1] is the first.
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    calledOn = GetCurrentThreadId();
    std::string entry = "dispatch " + std::to_string(dispid);
    if (p->cArgs > 0 && p->rgvarg[0].vt == (VT_BYREF | VT_I4)) {
      entry += " " + std::to_string(*p->rgvarg[0].plVal);
      *p->rgvarg[0].plVal += 1;
    } else if (p->cArgs > 0 && p->rgvarg[0].vt == (VT_BYREF | VT_BOOL)) {
      // A flag is logged but left as it is, so the answer of the sink called before this one
      // stands.
      entry += " " + std::to_string(*p->rgvarg[0].pboolVal);
    } else if (p->cArgs > 0 && p->rgvarg[0].vt == VT_BSTR) {
      entry += " " + Text(p->rgvarg[0].bstrVal);
    }
    // The first parameter of these events is the document. An entry gets this remark if something
    // else arrives in its place.
    if (p->cArgs > 0 && p->rgvarg[p->cArgs - 1].vt != VT_DISPATCH) entry += " (no document)";
    g_log.Add(entry);
    return S_OK;
  }
};

// A single-threaded apartment with a message loop, on which work runs.
class StaThread {
 public:
  // Returns only when the thread has published its id, so Id and Run can be used at once.
  StaThread() {
    m_thread = std::thread([this] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      MSG msg;
      // Peeking makes the system create the thread's message queue. It happens before the id is
      // published, so messages can be posted to the thread from then on.
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      m_id = GetCurrentThreadId();
      while (true) {
        std::function<void()> work;
        // Taking the flag by exchange runs a job once. The job was stored before the flag was set,
        // so the thread sees the complete function.
        if (m_work.exchange(nullptr)) {
          m_job();
          m_done = true;
        }
        if (m_quit) break;
        // Run doesn't wake the thread, so the wait ends after 10 milliseconds at the latest and
        // the flags are looked at again. Messages are dispatched in between, because COM delivers
        // calls into such an apartment through its message loop.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT) == WAIT_OBJECT_0)
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      }
      CoUninitialize();
    });
    while (!m_id) std::this_thread::yield();
  }
  // Joins the thread, which leaves its loop after finishing any job it has taken. Tests declare
  // the thread after the sink, so it ends before the sink is destroyed.
  ~StaThread() {
    m_quit = true;
    m_thread.join();
  }
  // Blocks until the job has finished, so a job may capture the caller's locals by reference. One
  // caller at a time: there is a single slot for the job.
  void Run(std::function<void()> job) {
    m_job = std::move(job);
    // Cleared before the flag is raised; the other way round, a job that finished quickly could
    // have its completion wiped out and the wait would not end.
    m_done = false;
    // The pointer is used as a flag and is not dereferenced; any non-null value would do.
    m_work = reinterpret_cast<void*>(1);
    while (!m_done) std::this_thread::yield();
  }
  DWORD Id() const { return m_id; }

 private:
  std::thread m_thread;
  std::atomic<DWORD> m_id{0};
  std::atomic<void*> m_work{nullptr};
  std::atomic<bool> m_done{false}, m_quit{false};
  // Not atomic itself: it is written before m_work is set and left alone until m_done is seen.
  std::function<void()> m_job;
};

class DocumentEventsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // The log outlives a test, so entries from the one before are dropped first.
    g_log.Take();
  }
  // Advises sink to iid of source on the calling thread; returns the cookie.
  DWORD Advise(IUnknown* source, const IID& iid, IUnknown* sink) {
    // The container and the point are needed only to make the connection. Both are released again,
    // and the cookie alone identifies the sink afterwards.
    IConnectionPointContainer* container = Query<IConnectionPointContainer>(source, IID_IConnectionPointContainer);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(iid, &point), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    point->Release();
    container->Release();
    return cookie;
  }
  // Finds the same connection point again by its interface id, as the cookie is meaningful only to
  // the point that issued it.
  void Unadvise(IUnknown* source, const IID& iid, DWORD cookie) {
    IConnectionPointContainer* container = Query<IConnectionPointContainer>(source, IID_IConnectionPointContainer);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(iid, &point), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point->Release();
    container->Release();
  }
};

// Follows a document from creation through a title change to its closing, and checks that both
// sinks hear each step, in order, on the right thread.
TEST_F(DocumentEventsTest, CollectionEventsReachADualAndADispatchSinkOnAnotherThread) {
  DualDocumentsSink dual;
  DispatchSink dispatch(DIID_DDocumentsEvents);
  StaThread sta;
  DWORD dispatchCookie = 0;
  // Advised on the apartment thread so that the sink belongs there and its calls have to cross
  // threads.
  sta.Run([&] { dispatchCookie = Advise(documents, DIID_DDocumentsEvents, &dispatch); });
  const DWORD dualCookie = Advise(documents, IID_IDocumentsEvents, &dual);

  IDocument* document = Add();
  // Read while the document is open, because the expected entries for closing and removal need it
  // too.
  const std::string id = std::to_string(UniqueIdOf(document));
  BSTR title = SysAllocString(u"Invoice");
  EXPECT_EQ(document->put_Title(title), S_OK);
  SysFreeString(title);
  EXPECT_EQ(document->Close(), S_OK);  // the hub reports the close, then the list loses it
  // The dispatch sink was advised first, yet the dual sink hears each event before it. The
  // dispatch entries carry only the identifier, plus the title where the last argument is a
  // string.
  std::vector<std::string> events = g_log.Take();
  EXPECT_EQ(events, (std::vector<std::string>{"dual DocumentAdded " + id, "dispatch 100",
                                              "dual DocumentTitleChanged Invoice " + id, "dispatch 107 Invoice",
                                              "dual DocumentClosed " + id, "dispatch 102",
                                              "dual DocumentRemoved " + id, "dispatch 101"}));
  EXPECT_EQ(dispatch.calledOn, sta.Id());
  document->Release();

  // A document released without Close leaves the list with DocumentRemoved.
  document = Add();
  // Drops the entries for adding the document, so that those for its release stand alone.
  g_log.Take();
  document->Release();
  events = g_log.Take();
  ASSERT_FALSE(events.empty());
  // Each event is logged by the dual sink and then by the dispatch sink, so the dual entry is the
  // last but one. Searching backwards from position 0 tests whether the entry begins with the
  // text.
  EXPECT_EQ(events[events.size() - 2].rfind("dual DocumentRemoved ", 0), 0u);
  EXPECT_EQ(Count(), 0);

  Unadvise(documents, IID_IDocumentsEvents, dualCookie);
  // Taken back on the same thread that advised it.
  sta.Run([&] { Unadvise(documents, DIID_DDocumentsEvents, dispatchCookie); });
}

// Raises four hub notices and expects one client event for each: the waiting notice becomes
// WaitForUIMode, begin and end become EnterUIMode and LeaveUIMode, and the change of the active
// document becomes DocumentActivated.
TEST_F(DocumentEventsTest, UserInterfaceNoticesAreRelayedWithTheSinksAnswer) {
  DualDocumentsSink dual;
  dual.stopAnswer = VARIANT_TRUE;
  const DWORD cookie = Advise(documents, IID_IDocumentsEvents, &dual);
  IDocument* document = Add();
  const std::string id = std::to_string(UniqueIdOf(document));
  g_log.Take();
  Raise(document, MakeEvent(document, "DocMan", "EnterUIModeWaiting"));
  DM::IP<DM::_IDMEvent> begin = MakeEvent(document, "DocMan", "EnterUIModeProcBegin");
  DM::IP<DM::ICVVar> stop;
  ASSERT_EQ(begin->GetParamForWrite("EnterUIModeStop", &stop), S_OK);
  // Set to false beforehand, so the true read after the event must be the sink's answer written
  // back into the event's own parameter.
  stop->SetAsBool(false);
  Raise(document, begin);
  bool stopped = false;
  ASSERT_EQ(stop->GetAsBool(&stopped), S_OK);
  EXPECT_TRUE(stopped);
  Raise(document, MakeEvent(document, "DocMan", "EnterUIModeProcEnd"));
  Raise(document, MakeEvent(document, "DocMan", "ActiveDocChanged"));
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"dual WaitForUIMode " + id, "dual EnterUIMode " + id,
                                                    "dual LeaveUIMode " + id, "dual DocumentActivated " + id}));
  document->Release();
  Unadvise(documents, IID_IDocumentsEvents, cookie);
}

TEST_F(DocumentEventsTest, DocumentEventsReachBothKindsOfSink) {
  IDocument* document = Add();
  DualDocumentSink dual;
  DispatchSink dispatch(DIID_DDocumentEvents);
  StaThread sta;
  DWORD dispatchCookie = 0;
  sta.Run([&] { dispatchCookie = Advise(document, DIID_DDocumentEvents, &dispatch); });
  // The sink has two IUnknown bases, so converting it without naming one of its interfaces would
  // be ambiguous.
  const DWORD dualCookie = Advise(document, IID_IDocumentEvents, static_cast<IDocumentEvents*>(&dual));

  // The colour 0xFFFFFF appears as 16777215 in the dual entry. The dispatch entry shows just 104,
  // because a colour is none of the argument types that sink prints.
  Raise(document, MakeEvent(document, "DocMan", "ThumbImgChanged",
                            {{"ThumbImgWidth", 64}, {"ThumbImgHeight", 80}, {"ThumbImgBGColor", 0xFFFFFF}}));
  Raise(document, MakeEvent(document, "DocMan", "ThumbImgChanged"));  // presets 0
  Raise(document, MakeEvent(document, "DocMan", "PStatisticsChanged", {{"Index", 3}}));  // a page's: nothing
  Raise(document, MakeEvent(document, "DocMan", "PStatisticsChanged"));
  // One hub event leads to two client events: DocumentSaved and then TitleChanged, with a null
  // title as none was set.
  Raise(document, MakeEvent(document, "DocMan", "EndSave"));
  // The question starts as VARIANT_TRUE (-1). The dual sink logs that and writes 0, which the
  // dispatch sink then logs and leaves in place.
  Raise(document, MakeEvent(document, "WFActHost", "WFA_OPE"));
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{
                              "dual ThumbnailsChanged 64 80 16777215", "dispatch 104",
                              "dual ThumbnailsChanged 0 0 0", "dispatch 104",
                              "dual StatisticsChanged", "dispatch 105",
                              "dual DocumentSaved", "dispatch 101",
                              "dual TitleChanged (null)", "dispatch 106 (null)",
                              "dual CanContinue -1", "dispatch 120 0",  // the dispatch sink sees the dual's answer
                          }));
  EXPECT_EQ(dispatch.calledOn, sta.Id());
  // The answer left by the last sink (the dual sink's 0) asked the workflow handler to stop;
  // an answer of VARIANT_TRUE lets the workflow go on.
  const size_t stops = engine_test::Count(Trace(), "WFHandler.StopWorkflow( ");
  EXPECT_EQ(stops, 1u);
  dual.canContinue = VARIANT_TRUE;
  Raise(document, MakeEvent(document, "WFActHost", "WFA_OPE"));
  // The trace is cumulative, so a count equal to the earlier one means that this event caused no
  // further stop.
  EXPECT_EQ(engine_test::Count(Trace(), "WFHandler.StopWorkflow( "), stops);
  g_log.Take();

  Unadvise(document, IID_IDocumentEvents, dualCookie);
  sta.Run([&] { Unadvise(document, DIID_DDocumentEvents, dispatchCookie); });
  document->Release();
}

TEST_F(DocumentEventsTest, WordChecksPassTheClientsOpinionBackToTheHub) {
  IDocument* document = Add();
  // Raises one word check and returns the opinion that the event holds afterwards. A null word
  // leaves the "CheckWord" parameter out altogether, which is not the same as an empty word.
  auto check = [&](std::vector<std::pair<const char*, LONG>> values, const OLECHAR* word) {
    DM::IP<DM::_IDMEvent> event = MakeEvent(document, "DocMan", "ZoneCheckCallback", std::move(values));
    if (word) {
      DM::IP<DM::ICVVar> text;
      EXPECT_EQ(event->GetParamForWrite("CheckWord", &text), S_OK);
      text->SetAsString(word);
    }
    Raise(document, event);
    return EventLongValue(event, "CheckOpinion");
  };
  EXPECT_EQ(check({{"CheckOpinion", 0}}, u"wrod"), CW_UNRESOLVED);  // no sinks

  DualDocumentSink dual;
  DispatchSink dispatch(DIID_DDocumentCheckEvents);
  const DWORD dualCookie = Advise(document, IID_IDocumentCheckEvents, static_cast<IDocumentCheckEvents*>(&dual));
  const DWORD dispatchCookie = Advise(document, DIID_DDocumentCheckEvents, &dispatch);
  g_log.Take();
  // The sinks are offered 2, not the 0 in the event. The dual sink writes CW_SURE, which the
  // dispatch sink logs as 4 and raises to 5, and that value returns to the event.
  EXPECT_EQ(check({{"Index", 2}, {"ZoneIndex", 5}, {"CheckOpinion", 0}}, u"wrod"), CW_SURE + 1);
  // Without "Index", "ZoneIndex" and "CheckWord" the sinks get -1, -1 and a null word, and their
  // answer still comes back.
  EXPECT_EQ(check({{"CheckOpinion", 0}}, nullptr), CW_SURE + 1);
  // The sinks are still asked, as the third pair of entries shows, but the event offers no
  // parameter to take the answer. The -100 is what the helper gives for a missing value.
  EXPECT_EQ(check({}, u"lost"), -100);  // no "CheckOpinion": the answer is dropped
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"dual Check 2 5 wrod 2", "dispatch 200 4",
                                                    "dual Check -1 -1 (null) 2", "dispatch 200 4",
                                                    "dual Check -1 -1 lost 2", "dispatch 200 4"}));
  Unadvise(document, IID_IDocumentCheckEvents, dualCookie);
  Unadvise(document, DIID_DDocumentCheckEvents, dispatchCookie);
  document->Release();
}

// Drives the switch of the underlying hub document by raising "EndLoad" by hand, first with the
// current document and then with a new one. The client's document object stays the same
// throughout.
TEST_F(DocumentEventsTest, ALoadedHubDocumentReplacesTheCurrentOne) {
  IDocument* document = Add();
  const std::string id = std::to_string(UniqueIdOf(document));
  BSTR title = SysAllocString(u"Kept");
  EXPECT_EQ(document->put_Title(title), S_OK);
  SysFreeString(title);
  // Keeps the current hub document at hand to name it in the first event, the one that must have
  // no effect.
  DM::IP<DM::IDMDocument> before = HubDocumentOf(document);
  DualDocumentSink dual;
  DualDocumentsSink collection;
  const DWORD cookie = Advise(document, IID_IDocumentEvents, static_cast<IDocumentEvents*>(&dual));
  const DWORD collectionCookie = Advise(documents, IID_IDocumentsEvents, &collection);

  // An "EndLoad" naming the current hub document changes nothing.
  DM::IP<DM::_IDMEvent> same = MakeEvent(document, "DocMan", "EndLoad");
  DM::IP<DM::ICVVar> slot;
  ASSERT_EQ(same->GetParamForWrite("Document", &slot), S_OK);
  slot->SetAsObject(before.get());
  g_log.Take();
  Raise(document, same);
  EXPECT_TRUE(g_log.Take().empty());

  // The hub loaded a file into a new hub document of the document's environment.
  _IPrivateDocuments* privateDocuments = Query<_IPrivateDocuments>(documents, IID__IPrivateDocuments);
  IUnknown* managerUnknown = nullptr;
  ASSERT_EQ(privateDocuments->get_DOCMGRPtr(&managerUnknown), S_OK);
  // The private interface was needed only to reach the manager, so it is released at once.
  privateDocuments->Release();
  DM::IP<DM::IDMDocManager> manager;
  manager = managerUnknown;
  // The smart pointer holds a reference of its own by now, so the raw one can go.
  managerUnknown->Release();
  DM::IP<DM::IDMDocument> loaded;
  // Created in the environment of the existing document, so that it is a valid replacement for it.
  ASSERT_EQ(manager->CreateDocument(EnvironmentOf(document), &loaded, 0), S_OK);
  DM::IP<DM::_IDMEvent> load = MakeEvent(document, "DocMan", "EndLoad");
  // The slot now refers to the parameter of the second event; the first event keeps its own value.
  ASSERT_EQ(load->GetParamForWrite("Document", &slot), S_OK);
  slot->SetAsObject(loaded.get());
  Raise(document, load);
  EXPECT_EQ(HubDocumentOf(document).get(), loaded.get());
  int session = -1;
  ASSERT_EQ(loaded->GetSessionId(&session), S_OK);
  // The session number is what ties a hub document to its settings, so equal numbers mean that the
  // settings were carried over.
  EXPECT_EQ(session, SessionOf(document));  // the loaded document took over the settings
  // The replaced hub document closed: the collection hears of the new working file; the
  // empty loaded title is replaced by the client's last one.
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"dual DocumentChanged " + id, "dual DocumentLoaded",
                                                    "dual TitleChanged Kept", "dual DocumentTitleChanged Kept " + id}));
  // Reading the title back shows that it was restored in the document and not just announced in
  // the events.
  BSTR now = nullptr;
  ASSERT_EQ(document->get_Title(&now), S_OK);
  EXPECT_EQ(std::u16string(now), u"Kept");
  SysFreeString(now);
  Unadvise(document, IID_IDocumentEvents, cookie);
  Unadvise(documents, IID_IDocumentsEvents, collectionCookie);
  document->Release();
}

// The sink stays advised through Close, so the silence afterwards comes from the document no
// longer listening to the hub and not from a missing sink.
TEST_F(DocumentEventsTest, AClosedDocumentHearsNoMoreHubEvents) {
  IDocument* document = Add();
  DualDocumentSink dual;
  const DWORD cookie = Advise(document, IID_IDocumentEvents, static_cast<IDocumentEvents*>(&dual));
  EXPECT_EQ(document->Close(), S_OK);
  // Closing raises events of its own; they are removed so that the empty log proves something.
  g_log.Take();
  Raise(document, MakeEvent(document, "DocMan", "PStatisticsChanged"));
  EXPECT_TRUE(g_log.Take().empty());
  Unadvise(document, IID_IDocumentEvents, cookie);
  document->Release();
}

// ---------------------------------------------------------------------------
// The advise relay.

struct AdviseSink final : IDuskAdvise {
  // This sink really counts its references, unlike the ones above, because a test checks that the
  // relays let go of it. The count starts at 0 and reaching 0 again destroys nothing.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDuskAdvise) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP Event(BSTR sender, BSTR source, BSTR event, VARIANT params, VARIANT* result) override {
    std::string entry = Text(sender) + "|" + Text(source) + "|" + Text(event);
    // Stays at -1 unless the parameters arrive as a two-dimensional array of variants, so a wrong
    // shape is visible in the log.
    LONG rows = -1;
    if (params.vt == (VT_ARRAY | VT_VARIANT) && SafeArrayGetDim(params.parray) == 2) {
      LONG high = -1;
      // Dimension 1 holds name and value, dimension 2 the rows. An event without parameters has
      // the upper bound -1, which makes 0 rows.
      SafeArrayGetUBound(params.parray, 2, &high);
      rows = high + 1;
      VARIANT* data = nullptr;
      SafeArrayAccessData(params.parray, reinterpret_cast<void**>(&data));
      // The first dimension varies fastest in memory, so row k has its name at 2k and its value at
      // 2k + 1. Values other than VT_I4 are printed as "?".
      for (LONG k = 0; k < rows; ++k)
        entry += " " + Text(data[2 * k].bstrVal) + "=" + (data[2 * k + 1].vt == VT_I4 ? std::to_string(data[2 * k + 1].lVal) : "?");
      SafeArrayUnaccessData(params.parray);
    }
    g_log.Add(entry + " rows=" + std::to_string(rows));
    if (reply) {
      // The reply has the same layout as the parameters: two rows of name and value, of which the
      // relay is expected to use just the first.
      SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
      SAFEARRAY* out = SafeArrayCreate(VT_VARIANT, 2, bounds);
      VARIANT* data = nullptr;
      SafeArrayAccessData(out, reinterpret_cast<void**>(&data));
      data[0].vt = VT_BSTR;
      data[0].bstrVal = SysAllocString(u"EnterUIModeStop");
      data[1].vt = VT_BOOL;
      data[1].boolVal = VARIANT_TRUE;
      data[2].vt = VT_BSTR;  // an empty name: skipped
      data[2].bstrVal = SysAllocString(u"");
      data[3] = Long(9);
      SafeArrayUnaccessData(out);
      // The array passes to the caller with the result, so it isn't destroyed here.
      result->vt = VT_ARRAY | VT_VARIANT;
      result->parray = out;
    }
    return S_OK;
  }
  std::atomic<ULONG> refs{0};
  bool reply = false;
};

// Builds the list of sender and event pairs that DuskAdvise takes, as a two-dimensional string
// array. The parameter first is the width of a row: 2 is the valid shape, while 3 leaves a null in
// the third place and serves as a bad list. The caller clears the result.
VARIANT Subscription(std::vector<std::pair<const OLECHAR*, const OLECHAR*>> rows, UINT first = 2) {
  SAFEARRAYBOUND bounds[2] = {{first, 0}, {static_cast<ULONG>(rows.size()), 0}};
  VARIANT list;
  VariantInit(&list);
  list.vt = VT_ARRAY | VT_BSTR;
  list.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
  BSTR* data = nullptr;
  SafeArrayAccessData(list.parray, reinterpret_cast<void**>(&data));
  for (size_t i = 0; i < rows.size(); ++i) {
    data[first * i] = SysAllocString(rows[i].first);
    data[first * i + 1] = SysAllocString(rows[i].second);
  }
  SafeArrayUnaccessData(list.parray);
  return list;
}

// Follows a subscription from its cookie through delivery and the written reply to its end, both
// by DuskUnadvise and by closing the document.
TEST_F(DocumentEventsTest, CompanionsReceiveSubscribedHubEventsAndWriteBack) {
  IDocument* document = Add();
  _IPrivateDocument* face = Query<_IPrivateDocument>(document, IID__IPrivateDocument);
  AdviseSink sink;
  sink.reply = true;
  VARIANT list = Subscription({{u"Companion", u"Ping"}, {u"DocMan", u"EnterUIModeProcBegin"}});
  LONG cookie = 0;
  ASSERT_EQ(face->DuskAdvise(list, &sink, &cookie), S_OK);
  EXPECT_EQ(cookie, 1);

  DM::IP<DM::_IDMEvent> ping = MakeEvent(document, "Companion", "Ping", {{"Count", 3}});
  Raise(document, ping);
  DM::IP<DM::ICVVar> written;
  // The event was raised with "Count" alone, so this parameter exists only because the sink's
  // reply was written into the event.
  ASSERT_EQ(ping->GetParam("EnterUIModeStop", &written), S_OK);
  bool stop = false;
  EXPECT_EQ(written->GetAsBool(&stop), S_OK);
  EXPECT_TRUE(stop);
  Raise(document, MakeEvent(document, "DocMan", "EnterUIModeProcBegin"));
  Raise(document, MakeEvent(document, "Companion", "Other"));  // not subscribed
  // The first name is the one the hub passes with the event: the event's own.
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"Ping|Companion|Ping Count=3 rows=1",
                                                    "EnterUIModeProcBegin|DocMan|EnterUIModeProcBegin rows=0"}));

  // Bad subscription lists use up a cookie each.
  VARIANT wrongType = list;
  // A plain copy with another type tag that still points at the array of list. Only list is
  // cleared at the end, otherwise the array would be destroyed twice.
  wrongType.vt = VT_ARRAY | VT_VARIANT;
  EXPECT_EQ(face->DuskAdvise(wrongType, &sink, &cookie), E_INVALIDARG);
  EXPECT_EQ(cookie, 2);
  VARIANT three = Subscription({{u"A", u"B"}}, 3);
  EXPECT_EQ(face->DuskAdvise(three, &sink, &cookie), E_INVALIDARG);
  VariantClear(&three);
  VARIANT empty = Subscription({});
  EXPECT_EQ(face->DuskAdvise(empty, &sink, &cookie), E_INVALIDARG);
  VariantClear(&empty);
  // A null sink and a null cookie pointer use up no number: the three bad lists took 2, 3 and 4,
  // and the next good call gets 5.
  EXPECT_EQ(face->DuskAdvise(list, nullptr, &cookie), E_INVALIDARG);
  EXPECT_EQ(face->DuskAdvise(list, &sink, nullptr), E_POINTER);
  // Ends the first subscription. The same call also succeeds for a number that means nothing to
  // the document.
  EXPECT_EQ(face->DuskUnadvise(1), S_OK);
  EXPECT_EQ(face->DuskUnadvise(77), S_OK);  // never issued
  ASSERT_EQ(face->DuskAdvise(list, &sink, &cookie), S_OK);
  EXPECT_EQ(cookie, 5);
  Raise(document, MakeEvent(document, "Companion", "Ping"));
  // One entry and not two: the subscription with cookie 1 is gone and only the one with cookie 5
  // delivers.
  EXPECT_EQ(g_log.Take().size(), 1u);

  EXPECT_EQ(document->Close(), S_OK);  // drops the relays
  Raise(document, MakeEvent(document, "Companion", "Ping"));
  EXPECT_TRUE(g_log.Take().empty());
  // Every reference taken by accepted and refused calls alike has been given back.
  EXPECT_EQ(sink.refs, 0u);
  VariantClear(&list);
  face->Release();
  document->Release();
}

// Setting the spelling language, the rejection symbol and the missing symbol must announce kinds
// 4, 5 and 6 in that order. A refused value and an unrelated setting must add nothing.
TEST_F(DocumentEventsTest, SpellingAndSymbolSettingsAnnounceTheirChange) {
  IDocument* document = Add();
  _IPrivateDocument* face = Query<_IPrivateDocument>(document, IID__IPrivateDocument);
  AdviseSink sink;
  // The document is itself the sender of these events, so a companion subscribes to them just as
  // it does to events of the hub.
  VARIANT list = Subscription({{u"TAVRDocument", u"CDChanged"}});
  LONG cookie = 0;
  ASSERT_EQ(face->DuskAdvise(list, &sink, &cookie), S_OK);
  g_log.Take();
  EXPECT_EQ(document->put_SpellLanguage(LANG_GER), S_OK);
  EXPECT_EQ(document->put_RejectionSymbol(ATL::CComBSTR(u"?")), S_OK);
  EXPECT_EQ(document->put_MissingSymbol(ATL::CComBSTR(u"#")), S_OK);
  EXPECT_EQ(document->put_SpellLanguage(static_cast<LANGUAGES>(500)), E_INVALIDARG);  // refused: no change
  EXPECT_EQ(document->put_Brightness(60), S_OK);                                      // no change event
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"CDChanged|TAVRDocument|CDChanged ChangeType=4 rows=1",
                                                    "CDChanged|TAVRDocument|CDChanged ChangeType=5 rows=1",
                                                    "CDChanged|TAVRDocument|CDChanged ChangeType=6 rows=1"}));
  VariantClear(&list);
  face->Release();
  document->Release();
}

// The number passed to SendDocChangeEvent arrives unchanged as ChangeType, and setting the
// interface language sends its own kind through the same channel.
TEST_F(DocumentEventsTest, ChangeEventsCarryTheirKind) {
  IDocument* document = Add();
  _IPrivateDocument* face = Query<_IPrivateDocument>(document, IID__IPrivateDocument);
  AdviseSink sink;
  VARIANT list = Subscription({{u"TAVRDocument", u"CDChanged"}});
  LONG cookie = 0;
  ASSERT_EQ(face->DuskAdvise(list, &sink, &cookie), S_OK);
  g_log.Take();
  EXPECT_EQ(face->SendDocChangeEvent(4), S_OK);
  EXPECT_EQ(document->put_UILang(LANG_ENG), S_OK);  // kind 7
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"CDChanged|TAVRDocument|CDChanged ChangeType=4 rows=1",
                                                    "CDChanged|TAVRDocument|CDChanged ChangeType=7 rows=1"}));
  VariantClear(&list);
  face->Release();
  document->Release();
}

}  // namespace
