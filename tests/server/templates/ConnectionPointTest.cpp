// Dual and dispatch connection points through generated event proxies.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TemplateEventsProxies.h"

namespace {

using namespace ATL;

// Both proxies have methods of the same name, such as Fire_Pass, so the tests must name the base
// class in the call to choose between dual and dispatch sinks.
class TestSource : public IConnectionPointContainerImpl<TestSource>,
                   public CComObjectRootEx<CComMultiThreadModel>,
                   public CProxyITemplateEvents<TestSource>,
                   public CProxyDTemplateEvents<TestSource> {
 public:
  // Appears before the event name in the trace records, as in "TestSource.Changed".
  static constexpr const char16_t* kEventTraceName = u"TestSource";
  BEGIN_COM_MAP(TestSource)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(TestSource)
  CONNECTION_POINT_ENTRY(IID_ITemplateEvents)
  CONNECTION_POINT_ENTRY(DIID_DTemplateEvents)
  END_CONNECTION_POINT_MAP()
};

// A dual sink; lives on the stack, its count watched by the tests.
struct DualSink final : ITemplateEvents {
  explicit DualSink(LONG id = 0) : id(id) {}
  // A single digit that Pass appends to the trail, so the final number shows which sinks ran and
  // in what order.
  LONG id;
  std::atomic<LONG> refs{0};
  std::vector<std::u16string> seen;
  HRESULT answer = S_OK;
  // Runs inside Pass after the trail is updated, which lets a test act in the middle of a firing.
  std::function<void()> onPass;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The comma expression clears the out pointer and then returns E_NOINTERFACE. IDispatch is
    // refused too, which makes this sink unfit for the dispatch point.
    if (riid != IID_IUnknown && riid != IID_ITemplateEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  // Reaching zero deletes nothing, since the sinks are locals or fixture members. Tests can
  // therefore still read refs after the last release.
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
  STDMETHODIMP Changed(BSTR Name, LONG Index, CHANGEKIND Kind) override {
    // Index and Kind are turned into one character each, so they must lie between 0 and 9. The
    // name "page" with index 2 and CK_REMOVED is recorded as "page:2:1".
    seen.push_back(std::u16string(Name) + u":" + char16_t(u'0' + Index) + u":" + char16_t(u'0' + Kind));
    return answer;
  }
  STDMETHODIMP Pass(IDispatch*, LONG* Trail) override {
    *Trail = *Trail * 10 + id;
    if (onPass) onPass();
    return answer;
  }
  STDMETHODIMP Ping() override { return answer; }
};

// A dispatch sink: records the dispatch identifiers and threads of its calls.
struct DispatchSink final : IDispatch {
  explicit DispatchSink(LONG id = 0) : id(id) {}
  LONG id;
  std::atomic<LONG> refs{0};
  std::vector<DISPID> calls;
  DWORD calledOn = 0;
  std::u16string name;
  const char16_t* reply = nullptr;  // a result this sink writes, as a script handler may

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The event dispinterface has no vtable of its own beyond IDispatch, so the same pointer
    // answers for both identifiers.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_DTemplateEvents)
      return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    calls.push_back(dispid);
    if (reply && result) {  // an out parameter: written without looking at what it held
      result->vt = VT_BSTR;
      // The string now belongs to the caller of Invoke, which has to free it.
      result->bstrVal = SysAllocString(reply);
    }
    calledOn = GetCurrentThreadId();
    EXPECT_EQ(flags, DISPATCH_METHOD);
    // Arguments arrive in reverse order: of the three for Changed, the first one, Name, is at
    // index 2.
    if (dispid == 100 && params->cArgs == 3 && params->rgvarg[2].vt == VT_BSTR) name = params->rgvarg[2].bstrVal;
    // Trail is the last of two arguments and so sits at index 0. It comes by reference, and
    // writing through plVal is what passes the new value on to the next sink.
    if (dispid == 101 && params->cArgs == 2 && params->rgvarg[0].vt == (VT_BYREF | VT_I4))
      *params->rgvarg[0].plVal = *params->rgvarg[0].plVal * 10 + id;
    // Identifier 0 is Ping, which fails here so that tests can check that the firing still returns
    // S_OK.
    return dispid == 0 ? E_FAIL : S_OK;
  }
};

class ConnectionPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK is required, so COM must not already be initialized on this thread. The multithreaded
    // apartment makes the sink in the apartment test a foreign one.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CComObject<TestSource>* made = nullptr;
    ASSERT_EQ(CComObject<TestSource>::CreateInstance(&made), S_OK);
    source = made;
    source->AddRef();
    // The returned points carry references that TearDown releases.
    ASSERT_EQ(source->FindConnectionPoint(IID_ITemplateEvents, &dual), S_OK);
    ASSERT_EQ(source->FindConnectionPoint(DIID_DTemplateEvents, &dispatch), S_OK);
  }
  void TearDown() override {
    // The null checks cover a SetUp that stopped early and tests that released these pointers
    // themselves. CoUninitialize comes last, after the COM objects have been let go.
    if (dual) dual->Release();
    if (dispatch) dispatch->Release();
    if (source) source->Release();
    CoUninitialize();
  }
  // Sinks outlive the source, whose destruction releases whatever is still connected.
  DualSink duals[3] = {DualSink(1), DualSink(2), DualSink(3)};
  // The identifiers carry on from those of the dual sinks, so one trail through both groups reads
  // 123456.
  DispatchSink dispatches[3] = {DispatchSink(4), DispatchSink(5), DispatchSink(6)};
  CComObject<TestSource>* source = nullptr;
  IConnectionPoint* dual = nullptr;
  IConnectionPoint* dispatch = nullptr;
};

TEST_F(ConnectionPoints, CookiesGrowAreReusedAndUnknownOnesAreRefused) {
  for (IConnectionPoint* point : {dual, dispatch}) {
    // These sinks die at the end of each pass of the loop while the source lives on, so they must
    // all be disconnected before then.
    DualSink dualSinks[6];
    DispatchSink dispatchSinks[6];
    auto sink = [&](int i) -> IUnknown* {
      return point == dual ? static_cast<IUnknown*>(&dualSinks[i]) : static_cast<IUnknown*>(&dispatchSinks[i]);
    };
    DWORD cookie = 0;
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(point->Advise(sink(i), &cookie), S_OK);
      EXPECT_EQ(cookie, static_cast<DWORD>(i + 1));  // the fifth grows the array to 8 slots
    }
    EXPECT_EQ(point->Unadvise(2), S_OK);
    // Cookie 2 was just freed, and the new sink takes that slot instead of getting cookie 6.
    ASSERT_EQ(point->Advise(sink(5), &cookie), S_OK);
    EXPECT_EQ(cookie, 2u);
    // 0 is not a valid cookie, 9 lies just past the 8 slots, and 100 is far outside. Cookie 3
    // below covers a slot inside the array that has been emptied.
    for (DWORD bad : {0u, 9u, 100u}) EXPECT_EQ(point->Unadvise(bad), CONNECT_E_NOCONNECTION) << bad;
    EXPECT_EQ(point->Unadvise(3), S_OK);
    EXPECT_EQ(point->Unadvise(3), CONNECT_E_NOCONNECTION);

    IEnumConnections* connections = nullptr;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA data[8];
    ULONG fetched = 0;
    // Eight entries are asked for but only four are connected, hence S_FALSE with the count in
    // fetched.
    EXPECT_EQ(connections->Next(8, data, &fetched), S_FALSE);
    std::vector<DWORD> cookies;
    for (ULONG i = 0; i < fetched; ++i) {
      cookies.push_back(data[i].dwCookie);
      // The enumerator hands out a reference with each entry, and the caller has to release it or
      // the zero counts below would not hold.
      data[i].pUnk->Release();
    }
    connections->Release();
    // Entries come in slot order: the reused 2 stands in its old place and the freed 3 is skipped.
    EXPECT_EQ(cookies, (std::vector<DWORD>{1, 2, 4, 5}));

    for (DWORD c : {1u, 2u, 4u, 5u}) EXPECT_EQ(point->Unadvise(c), S_OK);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(point == dual ? dualSinks[i].refs.load() : dispatchSinks[i].refs.load(), 0) << i;
  }
}

TEST_F(ConnectionPoints, SinksWithoutTheEventInterfaceAndNullArgumentsAreRefused) {
  DispatchSink onlyDispatch;
  DualSink onlyDual;
  // A non-zero start shows that the refused Advise resets the cookie to 0.
  DWORD cookie = 7;
  EXPECT_EQ(dual->Advise(&onlyDispatch, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  cookie = 7;
  EXPECT_EQ(dispatch->Advise(&onlyDual, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(dual->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(dispatch->Advise(&onlyDispatch, nullptr), E_POINTER);
  // References taken while probing for the event interface must have been given back.
  EXPECT_EQ(onlyDispatch.refs, 0);
  EXPECT_EQ(onlyDual.refs, 0);
}

TEST_F(ConnectionPoints, InOutArgumentPassesThroughEverySinkInOrderDespiteFailures) {
  duals[1].answer = E_FAIL;  // a failing sink does not stop the ones after it
  DWORD cookie = 0;
  // The cookies are overwritten because nothing is unadvised here; the fixture's sinks are
  // released when the source is destroyed.
  for (auto& s : duals) ASSERT_EQ(dual->Advise(&s, &cookie), S_OK);
  for (auto& s : dispatches) ASSERT_EQ(dispatch->Advise(&s, &cookie), S_OK);

  LONG trail = 0;
  EXPECT_EQ(source->CProxyITemplateEvents<TestSource>::Fire_Pass(nullptr, &trail), S_OK);
  // The three sinks turn 0 into 1, 12 and 123. The second one returns E_FAIL after writing, so its
  // digit is still there and the firing still answers S_OK.
  EXPECT_EQ(trail, 123);
  EXPECT_EQ(source->CProxyDTemplateEvents<TestSource>::Fire_Pass(nullptr, &trail), S_OK);
  // The trail is not reset, so the dispatch sinks continue from 123 through 1234 and 12345.
  EXPECT_EQ(trail, 123456);

  CComBSTR name(u"page");
  EXPECT_EQ(source->CProxyITemplateEvents<TestSource>::Fire_Changed(name, 2, CK_REMOVED), S_OK);
  EXPECT_EQ(source->CProxyDTemplateEvents<TestSource>::Fire_Changed(name, 2, CK_REMOVED), S_OK);
  EXPECT_EQ(source->CProxyDTemplateEvents<TestSource>::Fire_Ping(), S_OK);  // every sink fails it
  for (auto& s : duals) EXPECT_EQ(s.seen, std::vector<std::u16string>{u"page:2:1"});
  for (auto& s : dispatches) {
    // The identifiers follow the order of the firings above: Pass is 101, Changed is 100 and Ping
    // is 0.
    EXPECT_EQ(s.calls, (std::vector<DISPID>{101, 100, 0}));
    EXPECT_EQ(s.name, u"page");
  }
}

// Every sink writes the shared result: what one sink left is freed before the next call
// (AddressSanitizer reports the leak otherwise).
TEST_F(ConnectionPoints, ResultsOfDispatchSinksAreNotLeaked) {
  DWORD cookie = 0;
  for (auto& s : dispatches) {
    // With a reply set, Invoke allocates a string into the result, three in all for the one firing
    // below.
    s.reply = u"handled";
    ASSERT_EQ(dispatch->Advise(&s, &cookie), S_OK);
  }
  EXPECT_EQ(source->CProxyDTemplateEvents<TestSource>::Fire_Ping(), S_OK);
  for (auto& s : dispatches) EXPECT_EQ(s.calls, std::vector<DISPID>{0});
}

// The first sink unadvises itself from another thread and waits for it: that deadlocks if
// the firing held the owner's lock while calling sinks.
TEST_F(ConnectionPoints, ASinkThatUnadvisesItselfWhileFiringLetsTheOthersRun) {
  DualSink* sinks = duals;
  DWORD cookies[3] = {};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(dual->Advise(&sinks[i], &cookies[i]), S_OK);
  // The join blocks the firing thread inside the callback until Unadvise has returned on the other
  // one. A recursive lock would not help, as the two calls come from different threads.
  sinks[0].onPass = [&] { std::thread([&] { EXPECT_EQ(dual->Unadvise(cookies[0]), S_OK); }).join(); };
  LONG trail = 0;
  source->CProxyITemplateEvents<TestSource>::Fire_Pass(nullptr, &trail);
  // The list of sinks changed during the firing, yet the second and third were neither skipped nor
  // called twice.
  EXPECT_EQ(trail, 123);
  trail = 0;
  source->CProxyITemplateEvents<TestSource>::Fire_Pass(nullptr, &trail);
  // The first sink is gone, so the trail starts at 2 and ends at 23.
  EXPECT_EQ(trail, 23);
}

TEST_F(ConnectionPoints, DispatchSinkIsCalledOnItsOwnApartmentThread) {
  DispatchSink sink;
  std::atomic<DWORD> staThread{0};
  std::atomic<bool> advised{false};
  std::thread sta([&] {
    // The sink is connected from a single-threaded apartment, whose calls from outside are
    // delivered through the message loop below.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MSG msg;
    // Peeking creates the message queue. PostThreadMessageW fails for a thread that has none.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
    DWORD cookie = 0;
    EXPECT_EQ(dispatch->Advise(&sink, &cookie), S_OK);
    // Stored before advised is set, so the main thread finds a valid identifier once its wait
    // ends.
    staThread = GetCurrentThreadId();
    advised = true;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // Disconnects on the thread that connected, while COM is still initialized there.
    EXPECT_EQ(dispatch->Unadvise(cookie), S_OK);
    CoUninitialize();
  });
  while (!advised) std::this_thread::yield();
  CComBSTR name(u"far");
  // Called from the multithreaded apartment. The firing waits for the sink's thread to handle the
  // call, so the sink's fields can be checked right after it.
  EXPECT_EQ(source->CProxyDTemplateEvents<TestSource>::Fire_Changed(name, 1, CK_ADDED), S_OK);
  EXPECT_EQ(sink.calls, std::vector<DISPID>{100});
  EXPECT_EQ(sink.calledOn, staThread.load());
  EXPECT_NE(sink.calledOn, GetCurrentThreadId());
  // Makes GetMessageW return 0, which ends the loop and lets the thread disconnect and finish.
  PostThreadMessageW(staThread, WM_QUIT, 0, 0);
  sta.join();
  EXPECT_EQ(sink.refs, 0);
}

TEST_F(ConnectionPoints, FiringWritesItsRecordBeforeCallingTheSinks) {
  std::string folder = ::testing::TempDir() + "templates_trace";
  // Removes what an earlier run may have left, so the text searched below comes from this one.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::string ini = folder + "/morlisk_log.ini";
  // The temporary stream is closed at the end of this statement, so the settings are on disk
  // before MorliskInit gets the path.
  std::ofstream(ini) << "[Log]\nEnabled=1\nLevel=6\nFile=trace.log\n";
  ASSERT_EQ(MorliskInit(ini.c_str()), 1);
  CComBSTR name(u"page");
  // No sink is connected in this test, so the records come from the firing itself and do not
  // depend on anyone listening.
  source->CProxyITemplateEvents<TestSource>::Fire_Changed(name, 2, CK_REMOVED);
  source->CProxyDTemplateEvents<TestSource>::Fire_Ping();
  // The log is ended before its file is read back.
  MorliskRelease();
  std::stringstream text;
  text << std::ifstream(folder + "/trace.log").rdbuf();
  EXPECT_NE(text.str().find("S102 Dual event TestSource.Changed has been invoked! Parameters: <Name=page> <Index=2> "
                            "<Kind=1>"),
            std::string::npos)
      << text.str();
  // The search text stops at the opening parenthesis, leaving what follows it unchecked.
  EXPECT_NE(text.str().find("S102 Dispatch event TestSource.Ping has been invoked! ("), std::string::npos) << text.str();
  std::filesystem::remove_all(folder);
}

TEST_F(ConnectionPoints, ReleasingTheOwnerReleasesEveryConnectedSink) {
  // Unlike the fixture's sinks, these die with the test body, so the source has to be released
  // here and not in TearDown.
  DualSink dualSink;
  DispatchSink dispatchSink;
  DWORD cookie = 0;
  ASSERT_EQ(dual->Advise(&dualSink, &cookie), S_OK);
  ASSERT_EQ(dispatch->Advise(&dispatchSink, &cookie), S_OK);
  // Only a positive count is required, as the number of references a connection takes is not part
  // of what is tested.
  EXPECT_GT(dualSink.refs, 0);
  EXPECT_GT(dispatchSink.refs, 0);
  dual->Release();
  dispatch->Release();
  // Nulled so that TearDown does not release the points a second time.
  dual = dispatch = nullptr;
  source->Release();
  source = nullptr;
  // No Unadvise was called, so these zeros come from the destruction of the source alone.
  EXPECT_EQ(dualSink.refs, 0);
  EXPECT_EQ(dispatchSink.refs, 0);
}

}  // namespace
