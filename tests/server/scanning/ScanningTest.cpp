// Scanning end to end, as a client: the engine created through the registry, its Scanners
// and Scanner objects called by late binding, against SANE's test devices
// (tests/data/sane), with events through a dual and a dispatch sink.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "../../components/quenbase/scanning/SaneTestBackend.h"
#include "../engine/EngineClient.h"
#include "QuenbaseScanning.h"
#include "ScanningClient.h"

using namespace engine_test;
using namespace scanning_test;

namespace {

// Drives the engine as a client would: it creates the engine, takes its Scanners collection and a
// scanner from it, sets properties and scans into files or documents, and checks return codes,
// files and events. The event sinks log what arrives and on which thread, and they can steer a
// scan by their answers. In a waiting call the events come before the call returns; after an
// asynchronous one a test waits on a sink's event handle and then lets go of everything, so that
// the engine has ended before the next test begins.
constexpr LONG kFlatbed = 1, kAdf = 16, kTiffLzw = 6, kPng = 15;

// Makes the folder on each call, which does nothing when it is already there, so no test depends
// on another having run.
std::filesystem::path ScanFolder() {
  const auto folder = g_folder / "scans";
  std::filesystem::create_directories(folder);
  return folder;
}

// ---------------------------------------------------------------------------
// Sinks.

struct EventLog {
  // Events may arrive on a pool thread while the test reads the log, so both sides take this lock.
  std::mutex lock;
  std::vector<std::string> events;
  // threads[i] is the thread that fired events[i]; Add writes both under one lock. Tests read this
  // list directly, once the events they wait for have come.
  std::vector<DWORD> threads;
  void Add(std::string event) {
    std::lock_guard guard(lock);
    events.push_back(std::move(event));
    threads.push_back(GetCurrentThreadId());
  }
  // Returns a copy, so that the caller compares without holding the lock.
  std::vector<std::string> Events() {
    std::lock_guard guard(lock);
    return events;
  }
};

// Base for a sink that lives on the test's stack. The fixed counts mean it is never deleted by a
// Release, so its connection must end before it does.
struct UnknownBase : IDispatch {
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

// The scanner's dual events, answered as the test asks.
struct DualScannerSink final : IScannerEvents {
  // On the heap, since the last Release deletes it. The count starts at 1, which is the caller's
  // reference and normally goes to a SinkHolder.
  static DualScannerSink* Make() { return new DualScannerSink; }
  EventLog log;
  // The argument is the number of the question, starting at 1, so a test can say how many sheets
  // to take. By default the scan goes on.
  std::function<VARIANT_BOOL(int)> onContinue = [](int) { return VARIANT_TRUE; };
  std::function<VARIANT_BOOL(LONG)> onProgress = [](LONG) { return VARIANT_TRUE; };
  // Manual reset: once set it stays set, so a test may start waiting after the scan has ended.
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE initialised = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Counts the questions asked so far. A test that scans twice sets it back to 0 in between.
  std::atomic<int> continues{0};
  ~DualScannerSink() {
    CloseHandle(finished);
    CloseHandle(initialised);
  }

  // Answers to its own event interface and the two it derives from; anything else gets a null
  // pointer, as COM requires.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IScannerEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<IScannerEvents*>(this);
    AddRef();
    return S_OK;
  }
  // Counted for real: a pool thread may let go of it after the test has.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first, because after the delete the member no longer exists.
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  std::atomic<ULONG> refs{1};
  STDMETHODIMP ScanInitFinished(IScanner* scanner, LONG code) override {
    // A missing scanner is written into the entry, so comparing with "init 0" also checks that one
    // was passed.
    log.Add("init " + std::to_string(code) + (scanner ? "" : " null"));
    // Set after the entry is logged: whoever wakes up finds it there.
    SetEvent(initialised);
    return S_OK;
  }
  STDMETHODIMP ScanFinished(IScanner*, LONG code) override {
    log.Add("finished " + std::to_string(code));
    // As above, the log comes first and the signal second.
    SetEvent(finished);
    return S_OK;
  }
  STDMETHODIMP ScanContinue(IScanner*, VARIANT_BOOL* go) override {
    log.Add("continue");
    *go = onContinue(++continues);
    return S_OK;
  }
  STDMETHODIMP ScanProgress(IScanner*, LONG percent, VARIANT_BOOL* go) override {
    // How many steps lie between depends on how the data arrives, so only the two ends are logged
    // and the list can be compared exactly. The callback still sees each percentage.
    if (percent == 0 || percent == 100) log.Add("progress " + std::to_string(percent));
    *go = onProgress(percent);
    return S_OK;
  }
};

// The scanner's dispatch events: which arrived, with the types of their arguments.
struct DispatchScannerSink final : UnknownBase {
  EventLog log;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_DScannerEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
  }
  // Late-bound events come here by number. An event is logged only if its arguments have the
  // expected types, so a wrong signature shows up as a missing entry.
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // Arguments arrive last first: the first parameter, the scanner, is at cArgs - 1 and the last
    // at 0.
    const bool scannerFirst = p->cArgs >= 2 && p->rgvarg[p->cArgs - 1].vt == VT_DISPATCH;
    if (id == 2 && scannerFirst && p->rgvarg[0].vt == VT_I4) log.Add("finished " + std::to_string(p->rgvarg[0].lVal));
    // The flag comes by reference and is left as it came, so this sink does not influence whether
    // the scan goes on.
    if (id == 3 && scannerFirst && p->rgvarg[0].vt == (VT_BOOL | VT_BYREF)) log.Add("continue");
    return S_OK;
  }
};

// The collection's dual events.
struct ScannersSink final : IScannersEvents {
  EventLog log;
  // For the asynchronous wizard; manual reset, so the wait may begin late.
  HANDLE wizardFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~ScannersSink() { CloseHandle(wizardFinished); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IScannersEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<IScannersEvents*>(this);
    return S_OK;
  }
  // Not counted: tests keep this sink on the stack, or static where a pool thread may still hold
  // it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ScanWizardFinished(IScanners*, LONG code) override {
    log.Add("wizard " + std::to_string(code));
    SetEvent(wizardFinished);
    return S_OK;
  }
  STDMETHODIMP SettingsLoaded(IScanners*) override {
    log.Add("loaded");
    return S_OK;
  }
  STDMETHODIMP SelectionChanged(IScanners*, IScanner* scanner) override {
    // The name is a string of the sink's own, freed below.
    BSTR name = nullptr;
    scanner->get_Name(&name);
    log.Add("selected " + tav::ToUtf8(name ? name : u""));
    SysFreeString(name);
    return S_OK;
  }
};

// The test's reference on a sink.
struct SinkHolder {
  // Takes over the reference from Make without adding one; the destructor gives it back.
  explicit SinkHolder(DualScannerSink* made) : sink(made) {}
  ~SinkHolder() { sink->Release(); }
  SinkHolder(const SinkHolder&) = delete;
  SinkHolder& operator=(const SinkHolder&) = delete;
  DualScannerSink* sink;
};

// Finds the connection point for iid and connects the sink. The caller owns *point and must
// release it; the cookie is what Unadvise needs, and it stays 0 if nothing was connected.
DWORD Advise(IUnknown* object, REFIID iid, IUnknown* sink, IConnectionPoint** point) {
  IConnectionPointContainer* container = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  DWORD cookie = 0;
  if (container && container->FindConnectionPoint(iid, point) == S_OK) {
    EXPECT_EQ((*point)->Advise(sink, &cookie), S_OK);
  }
  if (container) container->Release();
  return cookie;
}

// A sink's connection for a scope (declared after the sink, so it ends first).
class Connection {
 public:
  Connection(IUnknown* object, REFIID iid, IUnknown* sink) { m_cookie = Advise(object, iid, sink, &m_point); }
  ~Connection() {
    // Without a connection point there is nothing to undo; the constructor's Advise has already
    // recorded the failure.
    if (!m_point) return;
    m_point->Unadvise(m_cookie);
    m_point->Release();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

 private:
  IConnectionPoint* m_point = nullptr;
  DWORD m_cookie = 0;
};

// ---------------------------------------------------------------------------
// The fixture: an initialised engine in a single-threaded apartment, its scanners and the
// scanner test:0 set to small pages (one inch square at 50 dpi, grey).

class Scanning : public ::testing::Test {
 protected:
  // Runs before the first engine of these tests, since SANE reads its configuration once per
  // process.
  static void SetUpTestSuite() { sane_test::UseTestDevices(); }

  void SetUp() override {
    // Before the engine starts, because the engine keeps the selected scanner and its settings in
    // these folders; a test would otherwise begin with what an earlier one left.
    config = sane_test::UsePrivateConfiguration();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    StartEngine();
    scanner = GetObject(scanners, u"Item", {Arg(u"test:0")});
    // A failed assertion in StartEngine leaves only that function, so SetUp goes on to here.
    ASSERT_NE(scanner, nullptr);
    Small(scanner);
  }
  // Apart from SetUp because tests about saved settings start an engine again. It fills engine and
  // scanners but not scanner.
  void StartEngine() {
    ASSERT_EQ(CreateEngine(&engine), S_OK);
    ASSERT_EQ(InitEngine(engine, u"Brindlemoor", u"Tests"), S_OK);
    scanners = GetObject(engine, u"Scanners");
    ASSERT_NE(scanners, nullptr);
  }
  void TearDown() override {
    // Any of these may be null: a test may have let go of them through AwaitEngineEnd, or SetUp
    // may have stopped early.
    if (scanner) scanner->Release();
    if (scanners) scanners->Release();
    if (engine) engine->Release();
    CoUninitialize();
  }

  // The area is 1200 by 1200 units, one inch each way, so at 50 dpi a page is 50 by 50 pixels.
  static void Small(IDispatch* s) {
    EXPECT_EQ(Put(s, u"Resolution", 50), S_OK);
    EXPECT_EQ(Method(s, u"SetScanArea", {0, 0, 1200, 1200}), S_OK);
    EXPECT_EQ(Put(s, u"ColorMode", 8), S_OK);
  }
  // With async the result tells only that the scan was started; its outcome comes with
  // ScanFinished.
  HRESULT Scan(IDispatch* s, const std::u16string& file, LONG format, bool async = false, bool append = false) {
    return Method(s, u"ScanPages", {Arg(file), format, async, append});
  }
  // Lets go of the engine and waits until it has ended: after an asynchronous scan the
  // pool thread lets go of its scanner only after ScanFinished.
  void AwaitEngineEnd() {
    if (scanner) scanner->Release();
    if (scanners) scanners->Release();
    engine->Release();
    // Cleared so that TearDown does not release them a second time.
    scanner = nullptr;
    scanners = nullptr;
    engine = nullptr;
    // While the old engine lives, CreateEngine hands it out again and its scanners are available.
    // Once it has ended, a new engine comes instead and refuses with the not-initialised code,
    // which ends the loop. A reference the test still holds would keep the loop running for ever.
    while (true) {
      IEngine* next = nullptr;
      ASSERT_EQ(CreateEngine(&next), S_OK);
      IDispatch* probe = nullptr;
      const HRESULT hr = next->get_Scanners(&probe);
      // Each round must let go of what it took, or the probing itself would keep the engine alive.
      if (probe) probe->Release();
      next->Release();
      if (hr == static_cast<HRESULT>(0x8004C003)) break;  // a new engine, not initialised
      std::this_thread::yield();
    }
    // The pool thread that ended the engine ends itself; the next scanners collection's end
    // waits for it, so no thread of the pool outlives the test.
    IEngine* next = nullptr;
    ASSERT_EQ(CreateEngine(&next), S_OK);
    // Only an initialised engine gives a scanners collection, and it is the end of that collection
    // that does the waiting.
    ASSERT_EQ(InitEngine(next, u"Brindlemoor", u"Tests"), S_OK);
    IDispatch* collection = nullptr;
    EXPECT_EQ(next->get_Scanners(&collection), S_OK);
    if (collection) collection->Release();
    next->Release();
  }
  std::u16string File(const char* name) { return tav::ToUtf16((ScanFolder() / name).string()); }

  IEngine* engine = nullptr;
  IDispatch* scanners = nullptr;
  IDispatch* scanner = nullptr;
  std::filesystem::path config;  // the test's own configuration folders
};

// -1 means the file could not be opened, which no page count can be mistaken for.
int TiffPages(const std::u16string& file) {
  FILE* f = fopen(tav::ToUtf8(file).c_str(), "rb");
  if (!f) return -1;
  l_int32 count = 0;
  tiffGetCount(f, &count);
  fclose(f);
  return count;
}

// ---------------------------------------------------------------------------

TEST_F(Scanning, TheTestDevicesAreListedFoundAndEnumerated) {
  EXPECT_EQ(GetLong(scanners, u"Count"), 2);
  // Item accepts a position starting at 0 or a name.
  IDispatch* first = GetObject(scanners, u"Item", {0});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetText(first, u"Name"), u"test:0");
  first->Release();
  IDispatch* byName = GetObject(scanners, u"Item", {Arg(u"TEST:1")});  // names match without case
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(GetText(byName, u"Name"), u"test:1");
  byName->Release();
  // One below the range, one past the last of two, and a name no device has. Each must give the
  // same error.
  for (Arg bad : {Arg(-1), Arg(2), Arg(u"test:9")}) GetObject(scanners, u"Item", {bad}, DISP_E_BADINDEX);

  // The enumerator is reached through the typed interface here, as for-each in a client would ask
  // for it.
  IScanners* typed = nullptr;
  ASSERT_EQ(scanners->QueryInterface(IID_IScanners, reinterpret_cast<void**>(&typed)), S_OK);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(typed->get__NewEnum(&unknown), S_OK);
  IEnumVARIANT* items = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  std::vector<std::u16string> names;
  VARIANT item;
  VariantInit(&item);
  while (items->Next(1, &item, nullptr) == S_OK) {
    names.push_back(GetText(item.pdispVal, u"Name"));
    // Next hands over a reference with each item; clearing releases it before the VARIANT is
    // filled again.
    VariantClear(&item);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"test:0", u"test:1"}));
  items->Release();
  unknown->Release();
  IUnknown* held = unknown;  // an output that already holds a value is refused
  EXPECT_EQ(typed->get__NewEnum(&held), E_POINTER);
  typed->Release();
}

TEST_F(Scanning, TheDefaultScannerIsSelectedAndSelectionFiresItsEvent) {
  // No selection has been made yet, so this is the one a new engine starts with.
  IDispatch* selected = GetObject(scanners, u"Selected");
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(GetText(selected, u"Name"), u"test:0");
  EXPECT_EQ(Get(scanner, u"Selected").boolVal, VARIANT_TRUE);
  selected->Release();

  ScannersSink sink;
  Connection connection1(scanners, IID_IScannersEvents, &sink);
  IDispatch* other = GetObject(scanners, u"Item", {1});
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Method(other, u"Select"), S_OK);
  EXPECT_EQ(Get(other, u"Selected").boolVal, VARIANT_TRUE);
  // One scanner is selected at a time, so selecting the other has taken the mark from this one.
  EXPECT_EQ(Get(scanner, u"Selected").boolVal, VARIANT_FALSE);
  EXPECT_EQ(Method(scanner, u"Unselect"), S_OK);  // not the selected one: nothing changes
  EXPECT_EQ(Get(other, u"Selected").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Method(other, u"Unselect"), S_OK);
  EXPECT_EQ(Get(other, u"Selected").boolVal, VARIANT_FALSE);
  // The two entries are the Select and the Unselect of test:1. Unselecting test:0, which was not
  // selected, fired nothing.
  EXPECT_EQ(sink.log.Events(), (std::vector<std::string>{"selected test:1", "selected test:1"}));
  other->Release();
}

TEST_F(Scanning, TheLocationTheWizardAndTheSelectionAroundEveryRequest) {
  EXPECT_EQ(GetLong(scanners, u"ConfigFileLocation"), 0);
  EXPECT_EQ(Put(scanners, u"ConfigFileLocation", 1), S_OK);  // a new location starts scanning again
  EXPECT_EQ(GetLong(scanners, u"ConfigFileLocation"), 1);
  // A location the engine refuses ends scanning and keeps the last location, so that
  // setting it again starts scanning anew.
  EXPECT_EQ(Put(scanners, u"ConfigFileLocation", 3), static_cast<HRESULT>(0x8004C410));
  EXPECT_EQ(GetLong(scanners, u"ConfigFileLocation"), 1);
  // The scanner object still exists, but scanning has ended and its requests say so.
  Get(scanner, u"Resolution", {}, static_cast<HRESULT>(0x8004C507));
  EXPECT_EQ(Put(scanners, u"ConfigFileLocation", 1), S_OK);
  EXPECT_EQ(GetLong(scanner, u"Resolution"), 50);  // the settings stay in the engine's store

  ScannersSink events;
  Connection connection0(scanners, IID_IScannersEvents, &events);
  EXPECT_EQ(Method(scanners, u"ScannerWizard"), S_OK);
  // The wizard was called without asking for an asynchronous run, so its event has arrived by the
  // time the call returns.
  EXPECT_EQ(events.log.Events(), std::vector<std::string>{"wizard 0"});

  // A request of one scanner selects it only for its own time.
  IDispatch* other = GetObject(scanners, u"Item", {1});
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(Method(other, u"Select"), S_OK);
  // Reading and writing test:0 while test:1 is selected: each request must put the selection back,
  // which the two checks below confirm.
  EXPECT_EQ(GetLong(scanner, u"Resolution"), 50);
  EXPECT_EQ(Put(scanner, u"Resolution", 60), S_OK);
  EXPECT_EQ(Get(other, u"Selected").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(scanner, u"Selected").boolVal, VARIANT_FALSE);
  EXPECT_EQ(GetLong(other, u"Resolution"), 300);  // each scanner has settings of its own
  other->Release();
}

TEST_F(Scanning, SettingsAreReadBackAsSetWithTheMasksOfTheirProperties) {
  EXPECT_EQ(Put(scanner, u"Resolution", 150), S_OK);
  EXPECT_EQ(GetLong(scanner, u"Resolution"), 150);
  EXPECT_EQ(Put(scanner, u"Resolution", 5000), S_OK);  // the nearest (a warning, a success)
  EXPECT_EQ(GetLong(scanner, u"Resolution"), 1200);
  EXPECT_EQ(Put(scanner, u"ColorMode", 8 | 0x1000), S_OK);  // packing flags never reach the engine
  EXPECT_EQ(GetLong(scanner, u"ColorMode"), 8);
  EXPECT_EQ(GetLong(scanner, u"AvailableColorModes"), 0x1089);
  EXPECT_EQ(GetLong(scanner, u"AvailablePaperSources"), kFlatbed | kAdf);
  // 0x100 lies outside the source bits; it is dropped rather than refused.
  EXPECT_EQ(Put(scanner, u"PaperSource", kAdf | 0x100), S_OK);  // the source bits alone
  EXPECT_EQ(GetLong(scanner, u"PaperSource"), kAdf);
  EXPECT_EQ(GetLong(scanner, u"ADFMode"), 0);
  // The flatbed bit is passed on purpose: it must not reach PaperSource, which two lines on is
  // still the feeder.
  EXPECT_EQ(Put(scanner, u"ADFMode", 0x200 | kFlatbed), S_OK);  // the load-mode bits alone
  EXPECT_EQ(GetLong(scanner, u"ADFMode"), 0x200);
  EXPECT_EQ(GetLong(scanner, u"PaperSource"), kAdf);
  EXPECT_EQ(Put(scanner, u"PaperSource", 32), 0x8004C524);  // no transparency adapter
  EXPECT_EQ(GetLong(scanner, u"AvailableResolutions"), 0x7FF);
  EXPECT_EQ(GetLong(scanner, u"DuplexMode"), 1);

  LONG l = -1, t = -1, w = -1, h = -1;
  // Left, top, width and height, each different, so that two swapped values would be noticed.
  EXPECT_EQ(Method(scanner, u"SetScanArea", {100, 200, 2400, 1200}), S_OK);
  EXPECT_EQ(Method(scanner, u"GetScanArea", {Arg(&l), Arg(&t), Arg(&w), Arg(&h)}), S_OK);
  EXPECT_EQ(std::vector<LONG>({l, t, w, h}), std::vector<LONG>({100, 200, 2400, 1200}));
  EXPECT_EQ(Method(scanner, u"GetStandardPaperSize", {4, Arg(&w), Arg(&h)}), S_OK);
  // Paper 4 is A4, 210 by 297 mm, in 1200ths of an inch: 210 / 25.4 * 1200 = 9921.3 and 297 / 25.4
  // * 1200 = 14031.5 less a trace.
  EXPECT_EQ(std::vector<LONG>({w, h}), std::vector<LONG>({9921, 14031}));

  EXPECT_EQ(Method(scanner, u"SetBrightness", {true, 50}), S_OK);
  // The argument may be left out, and so may the place for the result.
  EXPECT_EQ(Method(scanner, u"GetBrightness", {}, nullptr), S_OK);
  Variant percent;
  EXPECT_EQ(Method(scanner, u"GetBrightness", {true}, &percent), S_OK);
  EXPECT_EQ(percent.lVal, 50);
  // The typed interface shows what late binding hides: an Arg turns true into VARIANT_TRUE and
  // cannot pass a plain 1, and success codes other than S_OK do not come through.
  IScanner* typed = nullptr;
  ASSERT_EQ(scanner->QueryInterface(IID_IScanner, reinterpret_cast<void**>(&typed)), S_OK);
  LONG steps = -1;
  EXPECT_EQ(typed->GetBrightness(1, &steps), S_OK);  // 1 is not VARIANT_TRUE: steps
  // The same brightness on the other scale: 50 percent is 128 steps.
  EXPECT_EQ(steps, 128);
  // The late-bound Put of 5000 above returned S_OK; here the warning itself is seen. Its top bit
  // is clear, so it counts as a success.
  EXPECT_EQ(typed->put_Resolution(5000), 0x0004C525);  // the engine's warning, unchanged
  LONG dpi = 0;
  EXPECT_EQ(typed->get_Resolution(&dpi), S_OK);
  EXPECT_EQ(dpi, 1200);
  EXPECT_EQ(typed->get_Resolution(nullptr), E_POINTER);
  // Each switched call traces its wrapper and its worker; a null output is the worker's to refuse.
  const std::string before = Trace();
  LONG width = 0;
  EXPECT_EQ(typed->GetScannerSize(&width, nullptr), E_POINTER);
  // Only the text this one call added, so that earlier calls do not spoil the counts.
  const std::string added = Trace().substr(before.size());
  EXPECT_EQ(Count(added, "-> Scanner.GetScannerSize( "), 2u);
  EXPECT_EQ(Count(added, "CScanners.GetScannerSize: invalid pointer!"), 1u);
  // The call failed as a whole: the valid output was not written either.
  EXPECT_EQ(width, 0);
  typed->Release();

  // Starts as true so that the false expected below proves the call wrote it.
  VARIANT_BOOL keep = VARIANT_TRUE;
  Variant mode;
  EXPECT_EQ(Method(scanner, u"GetUIMode", {Arg(&keep)}, &mode), S_OK);
  EXPECT_EQ(mode.lVal, 0x20);  // the start mode 0x221, its user-interface bits
  EXPECT_EQ(keep, VARIANT_FALSE);
  EXPECT_EQ(Method(scanner, u"SetUIMode", {0x10 | 0x80}), S_OK);
  EXPECT_EQ(Method(scanner, u"GetUIMode", {Arg(&keep)}, &mode), S_OK);
  // 0x10 and 0x80 together, both read back.
  EXPECT_EQ(mode.lVal, 0x90);
  EXPECT_EQ(keep, VARIANT_TRUE);

  EXPECT_EQ(Get(scanner, u"Initialized").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(scanner, u"Scanning").boolVal, VARIANT_FALSE);
  EXPECT_NE(GetText(scanner, u"Version").find(u"(SANE test "), std::u16string::npos);
  EXPECT_EQ(Get(scanner, u"PaperSizeAdjustable").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(scanner, u"MarginsAdjustable").boolVal, VARIANT_TRUE);
  Variant supported;
  // Asking about a source the device lacks is a valid question with the answer no, not an error.
  EXPECT_EQ(Method(scanner, u"IsPaperSizeSupported", {4, true, 32}, &supported), S_OK);  // no such source
  EXPECT_EQ(supported.boolVal, VARIANT_FALSE);
}

TEST_F(Scanning, OneFlatbedPageIsWrittenWithItsSizeAndResolutionAndItsEvents) {
  // Declared before the connections, so it is destroyed after them and the sink outlives its use.
  SinkHolder holder(DualScannerSink::Make());
  DualScannerSink& dual = *holder.sink;
  DispatchScannerSink dispatch;
  // The scanner has one connection point for the dual interface and one for the dispatch
  // interface; both are served by the same scan.
  Connection connection2(scanner, IID_IScannerEvents, &dual);
  Connection connection3(scanner, DIID_DScannerEvents, &dispatch);
  const std::u16string file = File("flatbed.tif");
  ASSERT_EQ(Scan(scanner, file, kTiffLzw), S_OK);
  // The whole sequence of a flatbed page. There is no "continue", since the flatbed holds no next
  // sheet to ask about.
  EXPECT_EQ(dual.log.Events(), (std::vector<std::string>{"progress 0", "progress 100", "finished 0"}));
  for (DWORD thread : dual.log.threads) EXPECT_EQ(thread, GetCurrentThreadId());  // fired by the waiting caller
  EXPECT_EQ(dispatch.log.Events(), std::vector<std::string>{"finished 0"});
  Pix* page = pixRead(tav::ToUtf8(file).c_str());
  ASSERT_NE(page, nullptr);
  // One inch at 50 dpi; the resolution must also be stored in the file.
  EXPECT_EQ(pixGetWidth(page), 50);
  EXPECT_EQ(pixGetHeight(page), 50);
  EXPECT_EQ(pixGetXRes(page), 50);
  pixDestroy(&page);
}

TEST_F(Scanning, TheFeederGivesNumberedPagesOrOneFileUntilContinueSaysNo) {
  SinkHolder holder(DualScannerSink::Make());
  DualScannerSink& dual = *holder.sink;
  DispatchScannerSink dispatch;
  // The question comes after each sheet: the answers are yes, yes, no, which makes three sheets.
  dual.onContinue = [](int asked) { return asked < 3 ? VARIANT_TRUE : VARIANT_FALSE; };
  Connection connection4(scanner, IID_IScannerEvents, &dual);
  Connection connection5(scanner, DIID_DScannerEvents, &dispatch);
  ASSERT_EQ(Put(scanner, u"PaperSource", kAdf), S_OK);
  const std::u16string single = File("sheet.png");
  // PNG holds one page, so each sheet gets a file of its own, named by putting a four-digit number
  // before the extension.
  ASSERT_EQ(Scan(scanner, single, kPng), S_OK);
  for (const char* name : {"sheet0001.png", "sheet0002.png", "sheet0003.png"})
    EXPECT_TRUE(std::filesystem::exists(ScanFolder() / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(ScanFolder() / "sheet0004.png"));
  // The name as given is only a pattern here and is not written itself.
  EXPECT_FALSE(std::filesystem::exists(tav::ToUtf8(single)));
  EXPECT_EQ(dual.continues, 3);
  EXPECT_EQ(dual.log.Events().back(), "finished 0");
  EXPECT_EQ(dispatch.log.Events(),
            (std::vector<std::string>{"continue", "continue", "continue", "finished 0"}));

  // Three more sheets into one file; appending adds them to the file's pages.
  dual.continues = 0;
  const std::u16string multi = File("stack.tif");
  ASSERT_EQ(Scan(scanner, multi, kTiffLzw), S_OK);
  EXPECT_EQ(TiffPages(multi), 3);
  dual.continues = 0;
  // One sheet and then no: appended to the three already there, that makes four pages.
  dual.onContinue = [](int) { return VARIANT_FALSE; };
  ASSERT_EQ(Scan(scanner, multi, kTiffLzw, false, true), S_OK);
  EXPECT_EQ(TiffPages(multi), 4);
}

TEST_F(Scanning, AnEmptyFeederAnAbortAndBadArgumentsEndTheScanWithTheirCodes) {
  SinkHolder holder(DualScannerSink::Make());
  DualScannerSink& dual = *holder.sink;
  Connection connection6(scanner, IID_IScannerEvents, &dual);
  EXPECT_EQ(Scan(scanner, u"", kTiffLzw), E_INVALIDARG);
  EXPECT_EQ(Scan(scanner, File("x.png"), kPng, false, true), E_INVALIDARG);  // a one-page format cannot append
  // Even a scan refused for its arguments reports its end, so a client that waits for ScanFinished
  // is not left waiting.
  EXPECT_EQ(dual.log.Events(), (std::vector<std::string>{"finished " + std::to_string(E_INVALIDARG),
                                                          "finished " + std::to_string(E_INVALIDARG)}));

  // The test device's feeder holds ten sheets for the scans of an opened device.
  ASSERT_EQ(Put(scanner, u"PaperSource", kAdf), S_OK);
  // One inch at 10 dpi is a page of 10 by 10 pixels, which keeps ten sheets quick.
  ASSERT_EQ(Put(scanner, u"Resolution", 10), S_OK);
  ASSERT_EQ(Scan(scanner, File("all.tif"), kTiffLzw), S_OK);
  // The sink always answers yes, so it is the empty feeder that ends this scan, and an end after
  // at least one page is a success.
  EXPECT_EQ(TiffPages(File("all.tif")), 10);
  // 1 is an empty feeder, 2 one with paper, as the same states are in the engine's own call.
  EXPECT_EQ(GetLong(scanner, u"ADFStatus"), 1);
  // With no sheet at all the same condition is an error.
  EXPECT_EQ(Scan(scanner, File("none.tif"), kTiffLzw), static_cast<HRESULT>(0x8004C503));
  EXPECT_EQ(Method(scanner, u"ReloadADF"), S_OK);  // paper loaded again
  EXPECT_EQ(GetLong(scanner, u"ADFStatus"), 2);

  ASSERT_EQ(Put(scanner, u"PaperSource", kFlatbed), S_OK);
  EXPECT_EQ(Method(scanner, u"ReloadADF"), static_cast<HRESULT>(0x8004C524));  // no feeder in use
  // The first report of 50 percent or more answers no, in the middle of the page.
  dual.onProgress = [](LONG percent) { return percent < 50 ? VARIANT_TRUE : VARIANT_FALSE; };
  EXPECT_EQ(Scan(scanner, File("aborted.tif"), kTiffLzw), static_cast<HRESULT>(0x8004C405));
  // An aborted page leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(ScanFolder() / "aborted.tif"));
  EXPECT_EQ(dual.log.Events().back(), "finished " + std::to_string(static_cast<HRESULT>(0x8004C405)));
}

TEST_F(Scanning, AnAsynchronousScanReportsFromAPoolThreadAndOutlivesTheClientsReference) {
  SinkHolder holder(DualScannerSink::Make());
  DualScannerSink& dual = *holder.sink;
  IConnectionPoint* point = nullptr;
  // Connected by hand and not through Connection, because the point has to be let go before
  // AwaitEngineEnd and not at the end of the scope.
  const DWORD cookie = Advise(scanner, IID_IScannerEvents, &dual, &point);
  const std::u16string file = File("async.tif");
  ASSERT_EQ(Scan(scanner, file, kTiffLzw, true), S_OK);
  scanner->Release();  // the scan holds the scanner until it has finished
  scanner = nullptr;
  // finished is set only after the entry is logged, so the last event can be read straight away.
  ASSERT_EQ(WaitForSingleObject(dual.finished, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(dual.log.Events().back(), "finished 0");
  // The opposite of a waiting scan, whose events come on the caller's thread.
  EXPECT_NE(dual.log.threads.back(), GetCurrentThreadId());
  EXPECT_EQ(TiffPages(file), 1);
  // A connection left in place would keep the scanner, and with it the engine, and AwaitEngineEnd
  // would not return.
  point->Unadvise(cookie);
  point->Release();
  AwaitEngineEnd();
}

TEST_F(Scanning, ASecondSessionCannotScanFromADeviceWhileAScanRunsOnIt) {
  SinkHolder holder(DualScannerSink::Make());
  DualScannerSink& dual = *holder.sink;
  // inScan tells the test that the scan has reached its first report; goOn tells the scan to
  // continue. Between the two the device is certain to be in use, with no reliance on timing.
  HANDLE inScan = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE goOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Runs on the pool thread and uses both handles by reference, so they are closed only at the
  // very end, after the scan has finished.
  dual.onProgress = [&](LONG percent) {
    if (percent == 0) {
      SetEvent(inScan);
      WaitForSingleObject(goOn, INFINITE);
    }
    return VARIANT_TRUE;
  };
  auto connection = std::make_unique<Connection>(scanner, IID_IScannerEvents, &dual);
  ASSERT_EQ(Scan(scanner, File("first.tif"), kTiffLzw, true), S_OK);
  ASSERT_EQ(WaitForSingleObject(inScan, INFINITE), WAIT_OBJECT_0);
  // Another reference to the same device, as a second client would have.
  IDispatch* same = GetObject(scanners, u"Item", {0});
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(Get(same, u"Scanning").boolVal, VARIANT_TRUE);
  // Must fail at once. If it waited for the device it would wait for ever, as goOn is set only
  // further down.
  EXPECT_EQ(Scan(same, File("second.tif"), kTiffLzw), static_cast<HRESULT>(0x8004C502));
  // A new location does not end scanning under the running scan.
  EXPECT_EQ(Put(scanners, u"ConfigFileLocation", 1), S_OK);
  SetEvent(goOn);
  ASSERT_EQ(WaitForSingleObject(dual.finished, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(dual.log.Events().back(), "finished 0");
  EXPECT_EQ(TiffPages(File("first.tif")), 1);
  // The refused scan must not have created its file.
  EXPECT_FALSE(std::filesystem::exists(ScanFolder() / "second.tif"));
  same->Release();
  connection.reset();  // the connection holds the scanner
  AwaitEngineEnd();
  CloseHandle(inScan);
  CloseHandle(goOn);
}

// Each location keeps the selected scanner and its settings from one engine to the next,
// in its own folder: the user's, all users' and the engine's data folder.
TEST_F(Scanning, EachLocationRemembersTheSelectionAndTheSettings) {
  const std::filesystem::path dataFolder = std::filesystem::path(EngineFolder()) / "quenbase" / "scanners";
  // Indexed by the location's number, 0 to 2.
  const std::filesystem::path folders[] = {config / "user" / "tavrelix" / "scanners",
                                           config / "shared" / "tavrelix", dataFolder};
  // What an earlier run left there could make the check for "selected" pass without anything
  // having been saved.
  std::filesystem::remove_all(dataFolder);
  for (LONG location : {0, 1, 2}) {
    SCOPED_TRACE(location);
    // 100, 125 and 150 dpi: a value read from the wrong location would be recognised.
    const LONG resolution = 100 + 25 * location;
    ASSERT_EQ(Put(scanners, u"ConfigFileLocation", location), S_OK);
    IDispatch* second = GetObject(scanners, u"Item", {Arg(u"test:1")});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Method(second, u"Select"), S_OK);
    EXPECT_EQ(Put(second, u"Resolution", resolution), S_OK);
    // Has to go before the wait below, which lasts as long as the engine is held.
    second->Release();
    AwaitEngineEnd();
    // Checked after the engine has ended, when the selection must be on disk.
    EXPECT_TRUE(std::filesystem::exists(folders[location] / "selected"));

    StartEngine();
    // The new engine is told the location again before its selection is read.
    ASSERT_EQ(Put(scanners, u"ConfigFileLocation", location), S_OK);
    IDispatch* selected = GetObject(scanners, u"Selected");
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(GetText(selected, u"Name"), u"test:1");
    EXPECT_EQ(GetLong(selected, u"Resolution"), resolution);
    // Back to the first scanner, which the next engine finds selected.
    IDispatch* first = GetObject(scanners, u"Item", {Arg(u"test:0")});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Method(first, u"Select"), S_OK);
    first->Release();
    selected->Release();
    AwaitEngineEnd();
    // The second restart shows that going back to test:0 is remembered as well, and that the first
    // result was not merely a leftover. It also leaves an engine for the next round or for
    // TearDown.
    StartEngine();
    ASSERT_EQ(Put(scanners, u"ConfigFileLocation", location), S_OK);
    selected = GetObject(scanners, u"Selected");
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(GetText(selected, u"Name"), u"test:0");
    selected->Release();
  }
  ASSERT_EQ(Put(scanners, u"ConfigFileLocation", 0), S_OK);  // leaves the data folder as it was
  std::filesystem::remove_all(dataFolder);
}

TEST_F(Scanning, InitFiresItsEventAndSettingsAreSavedAndLoaded) {
  SinkHolder holder(DualScannerSink::Make());
  DualScannerSink& dual = *holder.sink;
  Connection connection8(scanner, IID_IScannerEvents, &dual);
  // false asks for a run in this call, so the event is there when it returns.
  EXPECT_EQ(Method(scanner, u"Init", {false}), S_OK);
  EXPECT_EQ(dual.log.Events(), std::vector<std::string>{"init 0"});

  const std::u16string saved = File("scanner.ini");
  ASSERT_EQ(Put(scanner, u"Resolution", 200), S_OK);
  ASSERT_EQ(Method(scanner, u"SaveSettings", {Arg(saved)}), S_OK);
  // A third value between saving and loading: reading 200 afterwards can only come from the file.
  ASSERT_EQ(Put(scanner, u"Resolution", 300), S_OK);
  ASSERT_EQ(Method(scanner, u"LoadSettings", {Arg(saved)}), S_OK);
  EXPECT_EQ(GetLong(scanner, u"Resolution"), 200);
  // The second argument is a settings file to load. A file that is not there must fail, and the
  // event must carry the same code as the return value.
  const HRESULT missing = Method(scanner, u"Init", {false, Arg(File("missing.ini"))});
  EXPECT_LT(missing, 0);
  EXPECT_EQ(dual.log.Events().back(), "init " + std::to_string(missing));

  ScannersSink events;
  Connection connection9(scanners, IID_IScannersEvents, &events);
  const std::u16string all = File("scanners.ini");
  ASSERT_EQ(Method(scanners, u"SaveSettings", {Arg(all)}), S_OK);
  // The same check for the collection's file: 200 was saved, 75 is set, 200 must come back.
  ASSERT_EQ(Put(scanner, u"Resolution", 75), S_OK);
  ASSERT_EQ(Method(scanners, u"LoadSettings", {Arg(all)}), S_OK);
  EXPECT_EQ(GetLong(scanner, u"Resolution"), 200);
  // Saving is silent; only loading fires an event.
  EXPECT_EQ(events.log.Events(), std::vector<std::string>{"loaded"});

  ASSERT_EQ(Method(scanner, u"SetDefaults"), S_OK);
  // The default resolution, also what test:1 shows in another test before it is ever set.
  EXPECT_EQ(GetLong(scanner, u"Resolution"), 300);
}

TEST_F(Scanning, AnAsynchronousInitReportsLaterFromAPoolThread) {
  SinkHolder holder(DualScannerSink::Make());
  DualScannerSink& dual = *holder.sink;
  // Held by pointer so that it can be ended before the function returns.
  auto connection = std::make_unique<Connection>(scanner, IID_IScannerEvents, &dual);
  ASSERT_EQ(Method(scanner, u"Init", {true}), S_OK);
  ASSERT_EQ(WaitForSingleObject(dual.initialised, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(dual.log.Events(), std::vector<std::string>{"init 0"});
  EXPECT_NE(dual.log.threads.front(), GetCurrentThreadId());
  // The connection holds the scanner, so it must end first or the wait for the engine's end would
  // not finish.
  connection.reset();
  AwaitEngineEnd();
}

TEST_F(Scanning, AnAsynchronousWizardReportsFromAPoolThread) {
  static ScannersSink events;  // a pool thread may still hold it as the test ends
  auto connection = std::make_unique<Connection>(scanners, IID_IScannersEvents, &events);
  // The third argument asks for an asynchronous run.
  ASSERT_EQ(Method(scanners, u"ScannerWizard", {Arg(u"Tests"), 0, true}), S_OK);
  ASSERT_EQ(WaitForSingleObject(events.wizardFinished, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(events.log.Events(), std::vector<std::string>{"wizard 0"});
  // The event did not come from the waiting test thread.
  EXPECT_NE(events.log.threads.front(), GetCurrentThreadId());
  // This connection holds the collection in the same way, so it too ends before the wait.
  connection.reset();
  AwaitEngineEnd();
}

TEST_F(Scanning, AClonesSettingsAreThoseOfItsManagersCollection) {
  IDispatch* engineSettings = GetObject(engine, u"SettingManager");
  ASSERT_NE(engineSettings, nullptr);
  Variant cloned;
  ASSERT_EQ(Method(engineSettings, u"Clone", {}, &cloned), S_OK);  // a manager of a collection of its own
  engineSettings->Release();
  ASSERT_EQ(cloned.vt, VT_DISPATCH);
  // Borrowed from cloned, which releases it at the end of the test.
  IDispatch* manager = cloned.pdispVal;

  Variant made;
  ASSERT_EQ(Method(scanner, u"CloneAt", {Arg(manager)}, &made), S_OK);
  ASSERT_EQ(made.vt, VT_DISPATCH);
  // Likewise owned by made; neither pointer is released here.
  IDispatch* clone = made.pdispVal;
  EXPECT_EQ(GetText(clone, u"Name"), u"test:0");
  EXPECT_EQ(Get(clone, u"Selected").boolVal, VARIANT_FALSE);  // nothing is selected in that collection
  ASSERT_EQ(Put(clone, u"Resolution", 100), S_OK);
  EXPECT_EQ(Get(clone, u"Selected").boolVal, VARIANT_FALSE);  // and nothing stays selected after a request
  // The clone's 100 went into its own collection, and the engine's scanner keeps its 50.
  EXPECT_EQ(GetLong(scanner, u"Resolution"), 50);
  // CopyTo carries 50 to the manager's collection, where the clone sees it; CopyFrom below brings
  // the clone's 120 back. Different numbers show the direction of each.
  EXPECT_EQ(Method(scanner, u"CopyTo", {Arg(manager)}), S_OK);
  EXPECT_EQ(GetLong(clone, u"Resolution"), 50);
  ASSERT_EQ(Put(clone, u"Resolution", 120), S_OK);
  EXPECT_EQ(Method(scanner, u"CopyFrom", {Arg(manager)}), S_OK);
  EXPECT_EQ(GetLong(scanner, u"Resolution"), 120);
  IScanner* typed = nullptr;
  ASSERT_EQ(scanner->QueryInterface(IID_IScanner, reinterpret_cast<void**>(&typed)), S_OK);
  IScanner* none = nullptr;
  // A manager is required here; null does not stand for the engine's own collection.
  EXPECT_EQ(typed->CloneAt(nullptr, &none), E_INVALIDARG);
  EXPECT_EQ(typed->CopyTo(nullptr), E_INVALIDARG);
  typed->Release();

  // Selecting the clone changes its own collection's selection and tells the scanners nothing.
  ScannersSink events;
  Connection connection10(scanners, IID_IScannersEvents, &events);
  IDispatch* other = GetObject(scanners, u"Item", {1});
  ASSERT_NE(other, nullptr);
  Variant otherClone;
  ASSERT_EQ(Method(other, u"CloneAt", {Arg(manager)}, &otherClone), S_OK);
  EXPECT_EQ(Method(otherClone.pdispVal, u"Select"), S_OK);
  EXPECT_EQ(Get(otherClone.pdispVal, u"Selected").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(other, u"Selected").boolVal, VARIANT_FALSE);  // the engine's selection stays
  EXPECT_TRUE(events.log.Events().empty());
  // Given a manager, Selected answers for that manager's collection and not for the engine's.
  IDispatch* selected = GetObject(scanners, u"Selected", {Arg(manager)});
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(GetText(selected, u"Name"), u"test:1");
  selected->Release();
  other->Release();
}

// The argument type of a one-argument member, whatever the type library declares it as.
template <class M>
struct ArgumentOf;
// Matches a pointer to a member function with one parameter and takes the parameter's type from
// it. EndingManager uses it to override get_Document without naming that type.
template <class R, class C, class A>
struct ArgumentOf<R (C::*)(A)> {
  using type = A;
};

// A setting manager of the client's own that answers the session of a real one and, as
// the scanner's clone is made, ends scanning in the engine, so that selecting the clone
// fails. Only its private face is used.
struct EndingManager final : ISettingManager, _IPrivateSettingManager {
  // Copied from a real manager by the test, so that the engine accepts this object as one of its
  // session.
  LONG session = 0;
  int asked = 0;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The object has two bases, each with its own IUnknown part, so the cast decides which pointer
    // is handed out. IUnknown itself always comes from the ISettingManager side, to keep one
    // identity.
    if (riid == IID__IPrivateSettingManager) return *ppv = static_cast<_IPrivateSettingManager*>(this), S_OK;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ISettingManager)
      return *ppv = static_cast<ISettingManager*>(this), S_OK;
    return *ppv = nullptr, E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP get_SessionID(LONG* id) override {
    // The first question is answered normally; the second, which comes as the clone is made, ends
    // scanning just before the selection is tried.
    if (++asked == 2) kRecScanQuit();
    *id = session;
    return S_OK;
  }
  STDMETHODIMP put_TimeOut(LONG) override { return S_OK; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Count(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Item(VARIANT, ISettingNode**) override { return E_NOTIMPL; }
  STDMETHODIMP SetSettingValue(BSTR, LONG, VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP GetSettingValue(BSTR, LONG, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Engine(IEngine**) override { return E_NOTIMPL; }
  STDMETHODIMP Save(BSTR, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP Load(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaults() override { return E_NOTIMPL; }
  STDMETHODIMP AddBasicSetting(BSTR, VARIANT, STSAPICONSTANTS, ISettingNode**) override { return E_NOTIMPL; }
  STDMETHODIMP AddArraySetting(BSTR, VARIANT, STSAPICONSTANTS, ISettingNode**) override { return E_NOTIMPL; }
  STDMETHODIMP AddEnumSetting(BSTR, LONG, VARIANT, VARIANT, STSAPICONSTANTS, ISettingNode**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP DeleteSetting(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(ISettingManager**) override { return E_NOTIMPL; }
  STDMETHODIMP DefaultSettingValue(BSTR, LONG, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP CopySetting(BSTR, ISettingManager*, VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_Document(ArgumentOf<decltype(&ISettingManager::get_Document)>::type) override { return E_NOTIMPL; }
};

TEST_F(Scanning, AFailedSelectionHandsOutNoScannerAndAFlagWritesTwoBytes) {
  IScanners* typed = nullptr;
  ASSERT_EQ(scanners->QueryInterface(IID_IScanners, reinterpret_cast<void**>(&typed)), S_OK);
  IDispatch* engineSettings = GetObject(engine, u"SettingManager");
  ASSERT_NE(engineSettings, nullptr);
  Variant cloned;
  ASSERT_EQ(Method(engineSettings, u"Clone", {}, &cloned), S_OK);
  engineSettings->Release();
  EndingManager manager;
  _IPrivateSettingManager* real = nullptr;
  ASSERT_EQ(cloned.pdispVal->QueryInterface(IID__IPrivateSettingManager, reinterpret_cast<void**>(&real)), S_OK);
  // Without a valid session the call would fail earlier, and not at the selection this test is
  // about.
  ASSERT_EQ(real->get_SessionID(&manager.session), S_OK);
  real->Release();

  IScanner* selected = nullptr;
  // The same code a scanner gives after scanning has ended: the clone was made but could not be
  // selected.
  EXPECT_EQ(typed->get_Selected(&manager, &selected),
            static_cast<HRESULT>(0x8004C507));
  // The output must not carry the clone made on the way, since a client does not release what a
  // failed call returned.
  EXPECT_EQ(selected, nullptr);
  if (selected) selected->Release();
  // Starts scanning again, which the manager ended; the rest of the test and the clean-up work on
  // a running engine.
  ASSERT_EQ(kRecScanInitW(nullptr, 0, 0, u"Brindlemoor"), 0);
  typed->Release();

  // The flag's output is a VARIANT_BOOL: what follows it stays as it was.
  IScanner* device = nullptr;
  ASSERT_EQ(scanner->QueryInterface(IID_IScanner, reinterpret_cast<void**>(&device)), S_OK);
  // A VARIANT_BOOL has two bytes. If the call wrote four, the second element would lose its
  // 0x5A5A.
  VARIANT_BOOL flags[2] = {VARIANT_TRUE, 0x5A5A};
  EXPECT_EQ(device->get_AvailableAutoBrightness(&flags[0]), S_OK);
  EXPECT_EQ(flags[0], VARIANT_FALSE);
  EXPECT_EQ(flags[1], 0x5A5A);
  device->Release();
}

TEST_F(Scanning, SupportedPapersAreRecordsInTheEnginesOrder) {
  Variant papers;
  ASSERT_EQ(Method(scanner, u"SupportedPapers", {kFlatbed}, &papers), S_OK);
  // An array of records: its elements can be read directly as RSDSUPPORTEDPAPER.
  ASSERT_EQ(papers.vt, VT_ARRAY | VT_RECORD);
  LONG upper = -1;
  ASSERT_EQ(SafeArrayGetUBound(papers.parray, 1, &upper), S_OK);
  // The bound is the last index, so more than 2 means at least four records, enough for the ones
  // read below.
  EXPECT_GT(upper, 2);
  RSDSUPPORTEDPAPER* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(papers.parray, reinterpret_cast<void**>(&data)), S_OK);
  // Each size is listed portrait first, then landscape, and A4 leads the list.
  EXPECT_EQ(data[0].Size, RSDPP_A4);
  EXPECT_EQ(data[0].Orientation, RSDPO_PORTRAIT);
  EXPECT_EQ(data[1].Size, RSDPP_A4);
  EXPECT_EQ(data[1].Orientation, RSDPO_LANDSCAPE);
  // Unlocked before papers is destroyed, which a locked array would refuse.
  SafeArrayUnaccessData(papers.parray);

  Variant none;
  ASSERT_EQ(Method(scanner, u"SupportedPapers", {32}, &none), S_OK);  // no transparency adapter
  ASSERT_EQ(none.vt, VT_ARRAY | VT_RECORD);
  EXPECT_EQ(SafeArrayGetUBound(none.parray, 1, &upper), S_OK);
  // A source the device lacks gives an array with no elements, whose upper bound is -1, and not an
  // error or an empty VARIANT.
  EXPECT_EQ(upper, -1);
}

// ---------------------------------------------------------------------------
// Scanning into documents.

TEST_F(Scanning, ADocumentScansFromAScannerOrTheEnginesAndRecognisesThePages) {
  IDispatch* documents = GetObject(engine, u"Documents");
  ASSERT_NE(documents, nullptr);
  Variant added;
  ASSERT_EQ(Method(documents, u"Add", {}, &added), S_OK);
  ASSERT_EQ(added.vt, VT_DISPATCH);
  // Owned by added, so only the pages and documents objects are released by hand.
  IDispatch* document = added.pdispVal;
  IDispatch* pages = GetObject(document, u"Pages");
  ASSERT_NE(pages, nullptr);

  // A flatbed scan gives one page, the first new page of the call.
  Variant first;
  // Position -1 adds the pages at the end; 0, used below, puts them before the first.
  ASSERT_EQ(Method(document, u"ScanImage", {Arg(scanner), -1}, &first), S_OK);
  ASSERT_EQ(first.vt, VT_DISPATCH);
  EXPECT_EQ(GetLong(pages, u"Count"), 1);
  // The engine's own scanner settings and selection when no scanner is given.
  ASSERT_EQ(Method(document, u"ScanImage", {Arg(static_cast<IDispatch*>(nullptr)), 0}), S_OK);
  EXPECT_EQ(GetLong(pages, u"Count"), 2);
  IDispatch* last = GetObject(pages, u"Item", {1});
  ASSERT_NE(last, nullptr);
  // The page from the first scan has moved to index 1. The identifier belongs to the page and not
  // to its place, so it can be recognised.
  EXPECT_EQ(GetLong(last, u"UniqueID"), GetLong(first.pdispVal, u"UniqueID"));  // inserted before it
  last->Release();

  // The feeder gives what is left of the test device's ten sheets (the device counts the
  // flatbed's too), then reports itself empty; no page is added then.
  ASSERT_EQ(Put(scanner, u"PaperSource", kAdf), S_OK);
  ASSERT_EQ(Put(scanner, u"Resolution", 10), S_OK);
  ASSERT_EQ(Method(document, u"ScanImage", {Arg(scanner), -1}), S_OK);
  const LONG count = GetLong(pages, u"Count");
  // At least two sheets must have come on top of the two flatbed pages; the exact number depends
  // on what the device had already counted.
  EXPECT_GT(count, 3);
  EXPECT_EQ(Method(document, u"ScanImage", {Arg(scanner), -1}), static_cast<HRESULT>(0x8004C503));
  EXPECT_EQ(GetLong(pages, u"Count"), count);
  IErrorInfo* info = nullptr;
  // GetErrorInfo takes the error object off the thread and gives it to the caller, who releases
  // it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_EQ(std::u16string(description), u"No paper in the feeder.");
  SysFreeString(description);
  info->Release();

  // A scanned page is recognised like a loaded one.
  EXPECT_EQ(Method(document, u"Recognize", {}), S_OK);
  IDispatch* page = GetObject(pages, u"Item", {0});
  ASSERT_NE(page, nullptr);
  // Only the one bit is tested, as the state may have others set.
  EXPECT_NE(GetLong(page, u"State") & 0x2, 0);  // recognised
  page->Release();
  pages->Release();
  EXPECT_EQ(Method(document, u"Close", {}), S_OK);
  documents->Release();
}

// A document of an engine whose scanners no client has asked for scans all the same: the
// run initialises scanning itself (scan workflows 2 and 16 too, late bound).
TEST(ScanningOnAFreshEngine, ScanRunsInitialiseScanningThemselves) {
  // Needed here because this test is outside the fixture that normally does it.
  sane_test::UseTestDevices();
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  IEngine* engine = nullptr;
  ASSERT_EQ(CreateEngine(&engine), S_OK);
  ASSERT_EQ(InitEngine(engine, u"Brindlemoor", u"Tests"), S_OK);
  IDispatch* documents = GetObject(engine, u"Documents");
  ASSERT_NE(documents, nullptr);
  Variant added;
  ASSERT_EQ(Method(documents, u"Add", {}, &added), S_OK);
  IDispatch* document = added.pdispVal;
  // With no scanner given and Scanners never asked for, the scan itself has to start scanning in
  // the engine.
  ASSERT_EQ(Method(document, u"ScanImage", {Arg(static_cast<IDispatch*>(nullptr)), -1}), S_OK);
  IDispatch* pages = GetObject(document, u"Pages");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(GetLong(pages, u"Count"), 1);
  IDispatch* handler = GetObject(document, u"WFHandler");
  ASSERT_NE(handler, nullptr);
  // The process number in the name keeps test runs side by side from using the same file.
  const std::string text = ::testing::TempDir() + "/fresh-scan-" + std::to_string(getpid()) + ".txt";
  ASSERT_EQ(Method(handler, u"SetTempParam", {Arg(u"sqcFILENAME"), Arg(tav::ToUtf16(text).c_str()), false}), S_OK);
  ASSERT_EQ(Method(handler, u"CreateWF", {16}), S_OK);
  EXPECT_EQ(Method(handler, u"StartWorkflow", {true, 2}), S_OK);
  // One page from ScanImage and one from the workflow, which scanned into the same document.
  EXPECT_EQ(GetLong(pages, u"Count"), 2);
  // The output file shows that the workflow went on past scanning to its export.
  EXPECT_EQ(access(text.c_str(), F_OK), 0);
  unlink(text.c_str());
  handler->Release();
  pages->Release();
  EXPECT_EQ(Method(document, u"Close", {}), S_OK);
  documents->Release();
  engine->Release();
  CoUninitialize();
}

TEST(ScanningBeforeInit, TheCollectionNeedsAnInitialisedEngine) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  IEngine* engine = nullptr;
  ASSERT_EQ(CreateEngine(&engine), S_OK);
  IDispatch* scanners = nullptr;
  // The code AwaitEngineEnd looks for to recognise a new engine; if it changed, that loop would
  // not end.
  EXPECT_EQ(engine->get_Scanners(&scanners), static_cast<HRESULT>(0x8004C003));
  EXPECT_EQ(scanners, nullptr);
  engine->Release();
  CoUninitialize();
}

}  // namespace
