// The workflow handler of a document: CWFHandler over a small document owner of the test's
// own (a hub document in its own environment, the handler cached in its map), driven early
// and late bound from a single-threaded apartment, with a dual and a dispatch event sink.
#include <gtest/gtest.h>
#include <unistd.h>

#include <leptonica/allheaders.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../../components/quenbase/QuenbaseTestSupport.h"
#include "CachedTearOffObject.h"
#include "DMWorkflow.h"
#include "EngineClient.h"
#include "QuenbaseRecognition.h"
#include "workflow/WFHandler.h"

// FinalConstruct calls this entry point itself to get the hub.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;

// Results the tests compare with: kActive for a start during a run, kProcessed for starting a
// finished workflow again, kNoInput and kNoOutput for a workflow that takes no file on that side,
// kCreationError for finalizing twice, and kFileMissing for an input file that does not exist.
constexpr HRESULT kActive = static_cast<HRESULT>(0x8004DD08u);
constexpr HRESULT kProcessed = static_cast<HRESULT>(0x8004DD02u);
constexpr HRESULT kNoInput = static_cast<HRESULT>(0x8004DD04u);
constexpr HRESULT kNoOutput = static_cast<HRESULT>(0x8004DD05u);
constexpr HRESULT kCreationError = static_cast<HRESULT>(0x8004DD06u);
constexpr HRESULT kFileMissing = static_cast<HRESULT>(0x8004C601u);

// Has no methods; it lets code that holds only an IUnknown recognise a CTestDocument and cast back
// to it.
struct ITestDocument : IUnknown {};

}  // namespace

TAV_INTERFACE_ID(ITestDocument, "6A0E3C11-8A5F-4C7E-9D0B-2E61A4C7F301");

namespace {

// A document as far as its workflow handler needs one: a hub environment with a hub
// document in a settings collection of its own.
class CTestDocument : public ITestDocument, public ATL::CComObjectRootEx<ATL::CComMultiThreadModel> {
 public:
  // IWFHandler is answered by a cached tear-off: the first query creates the handler and stores it
  // in m_pHandler, and later queries reach the same one. ATL's tear-offs need the controlling
  // unknown declared at the end of the map.
  BEGIN_COM_MAP(CTestDocument)
  COM_INTERFACE_ENTRY_IID(IidOf<ITestDocument>(), ITestDocument)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IWFHandler, CCachedTearOffObject<CWFHandler<CTestDocument>>, m_pHandler)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct() {
    DM::IDuskmere* hub = nullptr;
    HRESULT hr = DllGetClassObject(DM::CLSID_Duskmere, DM::IID_IDuskmere, reinterpret_cast<void**>(&hub));
    if (FAILED(hr)) return hr;
    // environment takes its own reference, so the one returned by DllGetClassObject can be
    // released.
    environment = hub;
    hub->Release();
    environment->Init(u"/hub/");
    DM::IP<DM::IDMDLMManager> components;
    hr = environment->GetDLMManager(&components);
    DM::IDMDocManager* made = nullptr;
    if (SUCCEEDED(hr))
      hr = components->CreateInstance(DM::CLSID_DMDocManager, DM::IID_IDMDocManager, reinterpret_cast<void**>(&made));
    // made is still null if a step above failed. The assignment then leaves manager empty, and the
    // checks on hr skip the calls that would use it.
    manager = made;
    if (made) made->Release();
    if (SUCCEEDED(hr)) hr = manager->Init();
    if (SUCCEEDED(hr)) hr = manager->SetTempPath(tav::ToUtf16(::testing::TempDir()).c_str());
    // The document is created over this collection, and the tests read the document's settings
    // back through session.
    session = kRecCreateSettingsCollection(0);
    if (SUCCEEDED(hr)) hr = manager->CreateDocument(environment, &document, session);
    return hr;
  }
  void FinalRelease() {
    if (m_pHandler) m_pHandler->Release();  // the handler goes first, as the document's does
    m_pHandler = nullptr;
    // Teardown runs against the order of construction: the document closes before its manager is
    // shut down, and the manager before the environment. The null checks matter because ATL also
    // calls FinalRelease after a FinalConstruct that stopped halfway.
    if (document) document->Close(0);
    document.clear();
    if (manager) manager->Uninit();
    manager.clear();
    if (environment) environment->Uninit();
    environment.clear();
    // Comes last because the document was created with this collection.
    kRecDeleteSettingsCollection(session);
  }

  DM::IP<DM::IDuskmere> environment;
  DM::IP<DM::IDMDocManager> manager;
  DM::IP<DM::IDMDocument> document;
  int session = 0;
  // DocumentWindow hands this number out as the owner's window handle; no window is created for
  // it.
  LONG_PTR window = 0x1234;
  // Filled by the interface map and holding a reference, which FinalRelease gives up.
  IUnknown* m_pHandler = nullptr;
};

}  // namespace

// Specialised outside the unnamed namespace, where the primary template lives. It is how
// CWFHandler reaches the hub objects and the window of its owner without knowing the owner's
// class.
template <>
struct CWFOwnerTraits<CTestDocument> {
  static HRESULT HubOfDocument(IUnknown* self, DM::IP<DM::IDMDocument>& document, DM::IP<DM::IDuskmere>& environment) {
    CComPtr<ITestDocument> owner;
    // The query proves that self is a test document and holds it for the duration of the call. The
    // static_cast below is valid only because CTestDocument is the one class that answers this ID.
    HRESULT hr = self->QueryInterface(IidOf<ITestDocument>(), reinterpret_cast<void**>(&owner));
    if (FAILED(hr)) return hr;
    auto* doc = static_cast<CTestDocument*>(owner.p);
    // Assigning the smart pointers gives the caller references of its own, which outlast the owner
    // reference taken here.
    document = doc->document;
    environment = doc->environment;
    return S_OK;
  }
  static HRESULT DocumentWindow(IUnknown* self, LONG_PTR* handle) {
    CComPtr<ITestDocument> owner;
    HRESULT hr = self->QueryInterface(IidOf<ITestDocument>(), reinterpret_cast<void**>(&owner));
    // On failure the handle is left unwritten, so a caller has to look at the result first.
    if (SUCCEEDED(hr)) *handle = static_cast<CTestDocument*>(owner.p)->window;
    return hr;
  }
};

namespace {

// Records the workflow events in order; optionally calls back into the handler from them.
class DualSink final : public IWFHandlerEvents, public IWFProgressEvents, public IWFStepProgressEvents {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Three bases each bring an IUnknown, so one fixed base answers for it; COM identity needs the
    // same pointer for every IUnknown query.
    if (riid == IID_IUnknown || riid == IID_IWFHandlerEvents) *ppv = static_cast<IWFHandlerEvents*>(this);
    else if (riid == IID_IWFProgressEvents) *ppv = static_cast<IWFProgressEvents*>(this);
    else if (riid == IID_IWFStepProgressEvents) *ppv = static_cast<IWFStepProgressEvents*>(this);
    else return *ppv = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Counted: the handler's connection points may hold the sink past the test.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the member is gone after delete.
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP WorkflowBegin(IWFHandler* handler) override {
    Note("Begin");
    // The stop is requested from inside the event, before any page is loaded, yet the run ends
    // only at the next page boundary.
    if (stopAtBegin) handler->StopWorkflow();
    if (startAgain) {
      CComPtr<IWFProcInfo> info;
      // Tries to start a second run from within the first. The result is stored rather than
      // checked here, so the test can compare it once the outer call has returned.
      restartResult = handler->StartWorkflow(VARIANT_TRUE, WPM_REAL_MODE, &info);
      VARIANT_BOOL running = VARIANT_FALSE;
      handler->get_Running(&running);
      runningInside = running == VARIANT_TRUE;
    }
    return S_OK;
  }
  STDMETHODIMP WorkflowEnd(IWFHandler*) override {
    Note("End");
    // Signalled only after "End" is recorded, so a thread woken by the event finds it in the list.
    if (ended) SetEvent(ended);
    return S_OK;
  }
  STDMETHODIMP WorkflowInfo(IWFHandler*, WFSEVERITY, IWFInfoTag*) override { return Note("Info"); }
  STDMETHODIMP EnterInteractiveMode(IWFHandler*, LONG) override { return Note("Enter"); }
  STDMETHODIMP LeaveInteractiveMode(IWFHandler*, LONG) override { return Note("Leave"); }
  STDMETHODIMP NewWorkflowObject(IWFHandler*, IWFObject*, LONG) override { return Note("Object"); }
  STDMETHODIMP WorkflowStateChanged(IWFHandler*, WFEXEC_STATE state) override {
    // The state's number goes into the name, so state 3 is recorded as "State3" and a change of
    // state counts as a different event.
    return Note("State" + std::to_string(state));
  }
  STDMETHODIMP Progress(IWFHandler*, LONG) override { return Note("Progress"); }
  STDMETHODIMP StepProgress(IWFHandler*, LONG, LONG) override { return Note("StepProgress"); }
  STDMETHODIMP StepStateChanged(IWFHandler*, LONG step, WFEXEC_STATE state) override {
    return Note("Step" + std::to_string(step) + "=" + std::to_string(state));
  }

  // The events without repeats of the same one in a row.
  std::vector<std::string> Distinct() {
    // Taken because events may still be arriving through Note while a test reads the list.
    std::lock_guard guard(lock);
    std::vector<std::string> result;
    for (const auto& e : events)
      if (result.empty() || result.back() != e) result.push_back(e);
    // Only neighbours are merged: Progress, Progress, Info, Progress becomes Progress, Info,
    // Progress.
    return result;
  }

  // Starts at 1 for the fixture that creates the sink and releases it in TearDown.
  std::atomic<ULONG> refs{1};
  std::mutex lock;
  std::vector<std::string> events;
  // Optional: an asynchronous test puts an event handle here, and TearDown closes it.
  HANDLE ended = nullptr;
  bool stopAtBegin = false;
  bool startAgain = false;
  HRESULT restartResult = S_OK;
  bool runningInside = false;

 private:
  HRESULT Note(const std::string& name) {
    std::lock_guard guard(lock);
    events.push_back(name);
    return S_OK;
  }
};

// A dispatch sink: records the DISPIDs it is invoked with and the thread they arrive on.
class DispatchSink final : public IDispatch {
 public:
  explicit DispatchSink(REFIID iid) : m_iid(iid) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // A connection point asks its sink for the event interface's own ID during Advise, so m_iid
    // has to be answered alongside IDispatch.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_iid) return *ppv = this, AddRef(), S_OK;
    return *ppv = nullptr, E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    ids.push_back(id);
    // Kept so that a test can check that the calls arrive in the apartment that registered the
    // sink.
    threads.push_back(GetCurrentThreadId());
    // Automation passes arguments last to first, so the highest index holds the first parameter,
    // which for these events is the handler as an object.
    if (params && params->cArgs > 0 && params->rgvarg[params->cArgs - 1].vt != VT_DISPATCH) badArgs = true;
    return S_OK;
  }
  std::vector<DISPID> ids;
  std::vector<DWORD> threads;
  bool badArgs = false;
  std::atomic<ULONG> refs{1};

 private:
  const IID m_iid;
};

// Calls a member by name, as a script would, and returns the member's own result. Arguments are
// given in their natural order.
HRESULT Call(IDispatch* object, const OLECHAR* name, std::vector<CComVariant> args, CComVariant* result = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // Turns the arguments round for DISPPARAMS: StartWorkflow(true, 2) sends 2 in slot 0 and true in
  // slot 1. These are plain bitwise copies; args still owns the strings and has to outlive Invoke,
  // and the copies must not be cleared.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  CComVariant ignored;
  EXCEPINFO exception{};
  // Both flags are passed so that the same helper can call methods and read properties such as
  // WFProcInfo.
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                      result ? result : &ignored, &exception, nullptr);
  // A failing member may be reported as an exception with the real code in scode. Unwrapping it
  // lets the tests compare codes such as kNoInput directly.
  if (hr == DISP_E_EXCEPTION) hr = exception.scode;
  // The caller of Invoke owns the exception strings; SysFreeString accepts the null ones.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return hr;
}

class DocumentHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK is required, and S_FALSE would fail here: the thread must not have been initialised
    // already, so that CoUninitialize in TearDown really ends the apartment.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Engine, nullptr, CLSCTX_INPROC_SERVER, IID_IEngine,
                               reinterpret_cast<void**>(&engine)),
              S_OK);
    ASSERT_EQ(engine->Init(nullptr, nullptr), S_OK);  // starts the engine library
    ASSERT_EQ(ATL::CComObject<CTestDocument>::CreateInstance(&document), S_OK);
    // CreateInstance returns an ATL object with a count of 0, so this reference has to be taken
    // before a query and its release could destroy the object.
    document->AddRef();
    ASSERT_EQ(document->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&handler)), S_OK);
    ASSERT_EQ(handler->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late)), S_OK);
    // The casts are needed because DualSink reaches IUnknown through three bases. Each event
    // interface has a connection point of its own, so the one sink is registered three times.
    Advise(IID_IWFHandlerEvents, static_cast<IWFHandlerEvents*>(&dual), dualCookies[0]);
    Advise(IID_IWFProgressEvents, static_cast<IWFProgressEvents*>(&dual), dualCookies[1]);
    Advise(IID_IWFStepProgressEvents, static_cast<IWFStepProgressEvents*>(&dual), dualCookies[2]);
    Advise(DIID_DWFHandlerEvents, &dispatchSink, dispatchCookie);
  }
  void TearDown() override {
    // The order counts: the handler pointers go first, then the document, whose FinalRelease still
    // uses the engine's settings, then the engine, and then the sinks. CoUninitialize has to come
    // after the last interface pointer is gone.
    late.Release();
    handler.Release();
    // Null when a test has already released the document itself.
    if (document) document->Release();
    engine.Release();
    if (dual.ended) CloseHandle(dual.ended);
    dualSink->Release();
    dispatch->Release();
    CoUninitialize();
  }

  // Returns void because the ASSERT macros leave the function with a bare return.
  void Advise(REFIID iid, IUnknown* sink, DWORD& cookie) {
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(handler->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(iid, &point), S_OK);
    ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
  }

  std::string TwoPageTiff() {
    // The process ID keeps test processes that run side by side from writing the same file.
    std::string path = ::testing::TempDir() + "/handler-pages-" + std::to_string(getpid()) + ".tif";
    auto first = quenbase_test::TextPage({"FIRST PAGE"});
    auto second = quenbase_test::TextPage({"SECOND PAGE"});
    // Mode "w" starts the file afresh even if one was left behind; "a" then appends the second
    // page.
    EXPECT_EQ(pixWriteTiff(path.c_str(), first.get(), IFF_TIFF_G4, "w"), 0);
    EXPECT_EQ(pixWriteTiff(path.c_str(), second.get(), IFF_TIFF_G4, "a"), 0);
    return path;
  }

  LONG PageCount() {
    DM::IP<DM::IDMPages> pages;
    // Stays -1 if the count cannot be read, so a failure is not taken for an empty document.
    LONG count = -1;
    document->document->GetPages(&pages);
    pages->Count(&count);
    return count;
  }

  // Goes from the document's page to its kernel page and on to the engine's page handle, then
  // builds the text from the engine's letters. It gives the expected text only after the page has
  // been recognised.
  std::string PageText(LONG index) {
    DM::IP<DM::IDMPages> pages;
    DM::IP<DM::IDMPage> page;
    DM::IP<DM::IDMKernelPage> kernel;
    DM::HENGINEPAGE handle = nullptr;
    document->document->GetPages(&pages);
    EXPECT_EQ(pages->Item(index, &page), S_OK);
    page->GetKernelPage(&kernel);
    kernel->GetHPage(&handle);
    REC_LETTERITEM* letters = nullptr;
    int count = 0;
    EXPECT_EQ(kRecGetLetters(static_cast<HPAGE>(handle), &letters, &count), quenbase::REC_OK);
    std::string text;
    // Codes of 128 and above become '?', which keeps the result plain ASCII and makes an
    // unexpected character visible in a failed comparison.
    for (int i = 0; i < count; ++i) text += static_cast<char>(letters[i].info.code < 128 ? letters[i].info.code : '?');
    // kRecGetLetters allocates the array, and it has to go back through the engine's own free
    // function.
    kRecFree(letters);
    return text;
  }

  // A synchronous load of the two-page TIFF, late bound.
  HRESULT LoadPages(const std::string& file) {
    // Workflow 1 loads files. The three calls build on one another, so the first failure ends the
    // chain and is returned. With true as its first argument StartWorkflow waits for the run, so
    // its result is the run's result.
    HRESULT hr = Call(late, u"CreateWF", {CComVariant(1L)});
    if (SUCCEEDED(hr)) hr = Call(late, u"AddWFInput", {CComVariant(tav::ToUtf16(file).c_str())});
    if (SUCCEEDED(hr)) hr = Call(late, u"StartWorkflow", {CComVariant(true), CComVariant(2L)});
    return hr;
  }

  CComPtr<IEngine> engine;
  ATL::CComObject<CTestDocument>* document = nullptr;
  CComPtr<IWFHandler> handler;
  CComPtr<IDispatch> late;
  // On the heap because the sinks delete themselves at their last Release; the references beside
  // the pointers only shorten the tests.
  DualSink* dualSink = new DualSink;
  DualSink& dual = *dualSink;
  DispatchSink* dispatch = new DispatchSink(DIID_DWFHandlerEvents);
  DispatchSink& dispatchSink = *dispatch;
  DWORD dualCookies[3] = {};
  DWORD dispatchCookie = 0;
};

TEST_F(DocumentHandlerTest, LateBoundLoadAndRecogniseRunsEndWithSuccessAndTheirEvents) {
  CComPtr<IWFHandler> again;
  ASSERT_EQ(document->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again.p, handler.p);  // one handler per document

  ASSERT_EQ(LoadPages(TwoPageTiff()), S_OK);
  EXPECT_EQ(PageCount(), 2);
  // The step reports what it did before it is done.
  const std::vector<std::string> expected = {"State3", "Begin", "Step0=3", "Info", "Step0=5", "State5", "End"};
  std::vector<std::string> order;  // the events but progress, which comes with every page
  for (const std::string& e : dual.Distinct())
    if (e != "Progress" && e != "StepProgress") order.push_back(e);
  EXPECT_EQ(order, expected);
  // Fourth in the list, after State3, Begin and Step0=3: step progress is reported before any page
  // progress and before Info.
  EXPECT_EQ(dual.Distinct()[3], "StepProgress");
  // The dispatch sink got the handler events on this thread, in their order.
  const std::vector<DISPID> ids = {7, 1, 3, 7, 2};
  // Five calls against seven entries in the list above: this sink is registered only for the
  // handler events, so step changes do not reach it. The IDs line up with State3, Begin, Info,
  // State5 and End.
  EXPECT_EQ(dispatchSink.ids, ids);
  for (DWORD thread : dispatchSink.threads) EXPECT_EQ(thread, GetCurrentThreadId());
  EXPECT_FALSE(dispatchSink.badArgs);
  CComVariant newIndex;
  ASSERT_EQ(Call(late, u"WFProcInfo", {}, &newIndex), S_OK);
  CComPtr<IWFProcInfo> info;
  ASSERT_EQ(handler->get_WFProcInfo(&info), S_OK);
  LONG index = -1;
  EXPECT_EQ(info->QueryNewDocPage(1, &index), S_OK);
  // Two new pages have the zero-based indexes 0 and 1, so asking for entry 2 below is out of
  // range.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(info->QueryNewDocPage(2, &index), E_INVALIDARG);
  WFEXEC_STATE state = WFES_UNKNOWN;
  EXPECT_EQ(info->get_WFExecState(&state), S_OK);
  EXPECT_EQ(state, WFES_STOPPED);

  // Recognise both pages; header-and-footer detection off goes back into the settings.
  ASSERT_EQ(Call(late, u"ClearTempParams", {}), S_OK);
  ASSERT_EQ(Call(late, u"SetTempParam", {CComVariant(u"sprAutoPR"), CComVariant(false)}), S_OK);
  ASSERT_EQ(Call(late, u"CreateWF", {CComVariant(5L)}), S_OK);
  CComVariant filled;
  // Read after CreateWF, which has filled the parameter from the settings; the test has not set it
  // itself.
  ASSERT_EQ(Call(late, u"GetTempParam", {CComVariant(u"srcLHdFt")}, &filled), S_OK);
  EXPECT_EQ(filled.vt, VT_BOOL);
  EXPECT_EQ(filled.boolVal, VARIANT_TRUE);  // bit 4 of the default "Formatter.df.mode"
  ASSERT_EQ(Call(late, u"AddPagesByState", {CComVariant(0L), CComVariant(0L)}), S_OK);
  // Has to come after CreateWF, which fills in the value, and before StartWorkflow, which carries
  // it back into the settings.
  ASSERT_EQ(Call(late, u"SetTempParam", {CComVariant(u"srcLHdFt"), CComVariant(false)}), S_OK);
  ASSERT_EQ(Call(late, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), S_OK);
  EXPECT_EQ(PageText(0), "FIRST PAGE");
  EXPECT_EQ(PageText(1), "SECOND PAGE");
  HSETTING mode = 0;
  ASSERT_EQ(kRecSettingGetHandle(0, "Formatter.df.mode", &mode, nullptr), quenbase::REC_OK);
  int value = -1;
  ASSERT_EQ(kRecSettingGetInt(document->session, mode, &value), quenbase::REC_OK);
  // Only the bit worth 4 is tested, as the setting may hold others: a value of 4 gives 4 & 4 = 4,
  // while one with the bit cleared gives 0.
  EXPECT_EQ(value & 4, 0);
  // The change shows in collection 0 as well as in the document's own collection.
  ASSERT_EQ(kRecSettingGetInt(0, mode, &value), quenbase::REC_OK);
  EXPECT_EQ(value & 4, 0);
  // Puts the bit back in collection 0, which outlives this document, so that later tests in the
  // process find header and footer detection on.
  kRecSettingSetInt(0, mode, 4);
  CComVariant processed;
  // The workflow has already run; starting it again without another CreateWF is refused.
  EXPECT_EQ(Call(late, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), kProcessed);
}

TEST_F(DocumentHandlerTest, AnAsynchronousRunReturnsAtOnceAndReportsThroughEvents) {
  // A manual-reset event that starts unsignalled, so an "End" that arrives before the wait begins
  // is not lost.
  dual.ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(handler->CreateWF(1, nullptr, nullptr), S_OK);
  CComVariant none;
  // An error variant with DISP_E_PARAMNOTFOUND is Automation's way of marking an optional argument
  // as left out, here the page selection.
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  ASSERT_EQ(handler->AddWFInput(CComVariant(tav::ToUtf16(TwoPageTiff()).c_str()), none), S_OK);
  CComPtr<IWFProcInfo> info;
  ASSERT_EQ(handler->StartWorkflow(VARIANT_FALSE, WPM_REAL_MODE, &info), S_OK);
  ASSERT_TRUE(info);
  DWORD index = 0;
  // Calls into a single-threaded apartment arrive through its message queue. A wait that did not
  // dispatch them would hold up the very event it is waiting for.
  ASSERT_EQ(CoWaitForMultipleHandles(0, INFINITE, 1, &dual.ended, &index), S_OK);  // keeps this thread's messages going
  EXPECT_EQ(PageCount(), 2);
  EXPECT_EQ(dual.Distinct().back(), "End");
}

TEST_F(DocumentHandlerTest, AStopEndsTheRunAtThePageBoundaryAndARunIsNotStartedTwice) {
  // Both flags act inside WorkflowBegin, first the stop and then the attempt to start again.
  dual.stopAtBegin = true;
  dual.startAgain = true;
  // A run that was stopped on request still returns success.
  ASSERT_EQ(LoadPages(TwoPageTiff()), S_OK);
  EXPECT_EQ(PageCount(), 1);  // stopped after the first page
  EXPECT_EQ(dual.restartResult, kActive);
  // Running is still true after the stop request, since the run has yet to reach its page
  // boundary; it reads false once StartWorkflow has returned.
  EXPECT_TRUE(dual.runningInside);
  VARIANT_BOOL running = VARIANT_TRUE;
  ASSERT_EQ(handler->get_Running(&running), S_OK);
  EXPECT_EQ(running, VARIANT_FALSE);
}

TEST_F(DocumentHandlerTest, BadInputsFailWithTheirCodes) {
  EXPECT_EQ(Call(late, u"CreateWF", {CComVariant(19L)}), E_INVALIDARG);
  ASSERT_EQ(Call(late, u"CreateWF", {CComVariant(5L)}), S_OK);
  // Workflow 5 recognises pages already in the document, so it has no place for an input or an
  // output file.
  EXPECT_EQ(Call(late, u"AddWFInput", {CComVariant(u"x.tif")}), kNoInput);
  EXPECT_EQ(Call(late, u"AddWFOutput", {CComVariant(u"x.txt"), CComVariant(u"Converters.Text.TXT")}), kNoOutput);
  ASSERT_EQ(Call(late, u"CreateWF", {CComVariant(7L)}), S_OK);
  EXPECT_EQ(Call(late, u"AddWFOutput", {CComVariant(u"x.txt")}), E_INVALIDARG);  // an export needs a converter
  ASSERT_EQ(Call(late, u"CreateWF", {CComVariant(4L)}), S_OK);
  EXPECT_EQ(Call(late, u"AddWFOutput", {CComVariant(u"x.doc"), CComVariant(u"Converters.Text.TXT")}), E_INVALIDARG);
  ASSERT_EQ(Call(late, u"CreateWF", {CComVariant(3L)}), S_OK);
  CComVariant files;
  EXPECT_EQ(handler->AddWFInput(CComVariant(u"a"), CComVariant()), S_OK);
  ASSERT_EQ(Call(late, u"CreateWF", {CComVariant(1L)}), S_OK);
  // An array without elements is not the same as an omitted argument: it selects no pages at all,
  // and AddWFInput refuses it.
  SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
  CComVariant pages;
  pages.vt = VT_ARRAY | VT_I4;
  // The variant now owns the array and destroys it when it goes out of scope.
  pages.parray = empty;
  EXPECT_EQ(handler->AddWFInput(CComVariant(u"a.tif"), pages), E_INVALIDARG);
  CComPtr<IWFDescInfo> description;
  ASSERT_EQ(handler->FinalizeWF(VARIANT_TRUE, &description), S_OK);
  // The first call has completed the workflow, so there is nothing left to finalize.
  EXPECT_EQ(handler->FinalizeWF(VARIANT_TRUE, &description), kCreationError);
  EXPECT_EQ(handler->CreateNewWF(&description), E_NOTIMPL);

  // A file that is not there is the run's result.
  ASSERT_EQ(Call(late, u"CreateWF", {CComVariant(1L)}), S_OK);
  std::u16string missing = tav::ToUtf16(::testing::TempDir() + "/no-such-page.tif");
  // Adding the input succeeds although the file does not exist; the failure comes only when the
  // run tries to load it, and "End" is raised all the same.
  ASSERT_EQ(Call(late, u"AddWFInput", {CComVariant(missing.c_str())}), S_OK);
  EXPECT_EQ(Call(late, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), kFileMissing);
  EXPECT_EQ(PageCount(), 0);
  EXPECT_EQ(dual.Distinct().back(), "End");
}

TEST_F(DocumentHandlerTest, ReleasingTheDocumentDuringARunStopsItFirst) {
  ASSERT_EQ(handler->CreateWF(1, nullptr, nullptr), S_OK);
  CComVariant none;
  none.vt = VT_ERROR;
  ASSERT_EQ(handler->AddWFInput(CComVariant(tav::ToUtf16(TwoPageTiff()).c_str()), none), S_OK);
  CComPtr<IWFProcInfo> info;
  ASSERT_EQ(handler->StartWorkflow(VARIANT_FALSE, WPM_REAL_MODE, &info), S_OK);
  // Drops the test's other references, so that the document's Release below starts the teardown
  // while the run may still be going.
  info.Release();
  late.Release();
  handler.Release();
  document->Release();  // the handler pauses the run and waits for it before its parts go
  // Keeps TearDown from releasing the document a second time.
  document = nullptr;
  // Getting here is the check: the release neither hung nor crashed.
  SUCCEED();
}

// A hub step whose component and resources are itself and hand out the icon bitmaps a case
// asks for, keeping every handle it gave.
class IconStep : public DM::IDMWFStep,
                 public DM::IDMComponent,
                 public DM::IDMResources,
                 public ATL::CComObjectRootEx<ATL::CComMultiThreadModel> {
 public:
  // Only the three hub interfaces are listed; with the getters below, a request for the step's
  // component and then its resources leads back to this object's GetBitmap.
  BEGIN_COM_MAP(IconStep)
  COM_INTERFACE_ENTRY_IID(IidOf<DM::IDMWFStep>(), DM::IDMWFStep)
  COM_INTERFACE_ENTRY_IID(IidOf<DM::IDMComponent>(), DM::IDMComponent)
  COM_INTERFACE_ENTRY_IID(IidOf<DM::IDMResources>(), DM::IDMResources)
  END_COM_MAP()

  STDMETHODIMP GetIDs(LONG, LONG*, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetState(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetParams(DM::IP<DM::IParams>*) override { return E_NOTIMPL; }
  STDMETHODIMP GetActivityRange(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetClass(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetComponent(DM::IP<DM::IDMComponent>* component) override {
    *component = static_cast<DM::IDMComponent*>(this);
    return S_OK;
  }
  STDMETHODIMP GetClassInfo(LONG*, const GUID**) override { return E_NOTIMPL; }
  STDMETHODIMP GetResources(DM::IP<DM::IDMResources>* resources) override {
    *resources = static_cast<DM::IDMResources*>(this);
    return S_OK;
  }
  STDMETHODIMP SetLanguage(LONG) override { return S_OK; }
  STDMETHODIMP GetText(const char*, DM::IP<DM::ICVVar>*) override { return E_NOTIMPL; }
  STDMETHODIMP GetBitmap(const char* name, HBITMAP* bitmap) override {
    // The name "icon" stands for the colour bitmap, and any other name is treated as the mask.
    const bool colour = std::string(name) == "icon";
    // Noted before the result is chosen, so that a refused request counts as asked.
    asked.push_back(name);
    const HRESULT hr = colour ? colourResult : maskResult;
    // Returns before a bitmap is made, so given lists only handles that were really handed out.
    if (FAILED(hr)) return hr;
    BITMAPINFO info{};
    const LONG side = colour ? 16 : maskSide;
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), side, side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    *bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The caller now owns the bitmap. The handle is kept only to check later that it was deleted.
    given.push_back(*bitmap);
    return S_OK;
  }

  LONG maskSide = 16;
  HRESULT colourResult = S_OK, maskResult = S_OK;
  std::vector<std::string> asked;
  std::vector<HBITMAP> given;
};

// The step's image from the hub's bitmaps: only a good pair makes a stream, and the step
// deletes every bitmap it was given whatever happened.
TEST_F(DocumentHandlerTest, AStepsImageDeletesEveryBitmapItWasGiven) {
  constexpr HRESULT kMissing = static_cast<HRESULT>(0x8004DD0Cu);
  struct Case {
    const char* name;
    LONG maskSide;
    HRESULT colour, mask, expected;
    size_t asked;
  };
  const Case cases[] = {
      {"both", 16, S_OK, S_OK, S_OK, 2},
      {"no mask", 16, S_OK, kMissing, kMissing, 2},
      {"no colour", 16, kMissing, S_OK, kMissing, 1},
      {"sizes differ", 8, S_OK, S_OK, E_FAIL, 2},
  };
  // The cast down from the interface works because the handler lives in this apartment and the
  // pointer is the object itself, not a proxy.
  auto* own = static_cast<CWFHandler<CTestDocument>*>(static_cast<IWFHandler*>(handler.p));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ATL::CComObject<IconStep>* hub = nullptr;
    ASSERT_EQ(ATL::CComObject<IconStep>::CreateInstance(&hub), S_OK);
    // The new object's count is 0, so the test takes a reference before the smart pointer passed
    // to CreateWFStep can add and drop its own.
    hub->AddRef();
    hub->maskSide = c.maskSide;
    hub->colourResult = c.colour;
    hub->maskResult = c.mask;
    CComPtr<IWFStep> step;
    ASSERT_EQ(own->CreateWFStep(DM::IP<DM::IDMWFStep>(hub), &step), S_OK);
    // A non-null value that is never dereferenced; a failing get_Image has to replace it with
    // null.
    IStream* image = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(step->get_Image(&image), c.expected);
    EXPECT_EQ(image != nullptr, SUCCEEDED(c.expected));
    if (image) image->Release();
    // The colour bitmap is requested first, and its failure ends the work, so "no colour" expects
    // one request and the other cases two.
    EXPECT_EQ(hub->asked.size(), c.asked);
    // Counts the requests that succeeded: "both" and "sizes differ" give 1 + 1 = 2, "no mask"
    // gives 1 + 0 = 1, and "no colour" gives 0 because the mask was never asked for.
    EXPECT_EQ(hub->given.size(), (c.colour == S_OK) + (c.asked == 2 && c.mask == S_OK));
    for (HBITMAP given : hub->given) {
      BITMAP described{};
      // GetObjectW returns 0 for a handle that no longer names an object, which shows that the
      // bitmap was deleted.
      EXPECT_EQ(GetObjectW(given, sizeof described, &described), 0) << "not deleted";
    }
    // The step is released before the hub object it was made from.
    step.Release();
    hub->Release();
  }
}

}  // namespace
