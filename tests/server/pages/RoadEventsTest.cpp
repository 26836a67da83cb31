// The events of the road: a recognition run seen by dual sinks and by dispatch sinks living
// on a single-threaded apartment thread, in the order the run raises them; a client that
// answers false in CanContinue stops the run after the first page.
#include <functional>
#include <mutex>
#include <thread>

#include "RoadClient.h"

namespace {

using namespace road_test;

EventLog g_log;

// Every event of the handler, the pages and the document, named by its interface.
struct DualSinks final : IWFHandlerEvents, IWFProgressEvents, IWFStepProgressEvents, IPagesEvents, IDocumentEvents {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IWFHandlerEvents)
      *ppv = static_cast<IWFHandlerEvents*>(this);
    else if (riid == IID_IWFProgressEvents)
      *ppv = static_cast<IWFProgressEvents*>(this);
    else if (riid == IID_IWFStepProgressEvents)
      *ppv = static_cast<IWFStepProgressEvents*>(this);
    else if (riid == IID_IPagesEvents)
      *ppv = static_cast<IPagesEvents*>(this);
    else if (riid == IID_IDocumentEvents)
      *ppv = static_cast<IDocumentEvents*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  static HRESULT Log(const std::string& entry) {
    g_log.Add("dual " + entry);
    return S_OK;
  }
  // IWFHandlerEvents
  STDMETHODIMP WorkflowBegin(IWFHandler*) override {
    if (onBegin) onBegin();
    return Log("WorkflowBegin");
  }
  STDMETHODIMP WorkflowEnd(IWFHandler*) override { return Log("WorkflowEnd"); }
  STDMETHODIMP WorkflowInfo(IWFHandler*, WFSEVERITY, IWFInfoTag*) override { return Log("WorkflowInfo"); }
  STDMETHODIMP EnterInteractiveMode(IWFHandler*, LONG) override { return Log("EnterInteractiveMode"); }
  STDMETHODIMP LeaveInteractiveMode(IWFHandler*, LONG) override { return Log("LeaveInteractiveMode"); }
  STDMETHODIMP NewWorkflowObject(IWFHandler*, IWFObject*, LONG) override { return Log("NewWorkflowObject"); }
  STDMETHODIMP WorkflowStateChanged(IWFHandler*, WFEXEC_STATE state) override {
    return Log("WorkflowStateChanged " + std::to_string(state));
  }
  // IWFProgressEvents, IWFStepProgressEvents
  STDMETHODIMP Progress(IWFHandler*, LONG) override { return Log("Progress"); }
  STDMETHODIMP StepProgress(IWFHandler*, LONG, LONG) override { return Log("StepProgress"); }
  STDMETHODIMP StepStateChanged(IWFHandler*, LONG, WFEXEC_STATE) override { return Log("StepStateChanged"); }
  // IPagesEvents
  STDMETHODIMP PageStateChanged(IPages*, LONG, LONG index, PAGESTATE, PAGESTATE) override {
    return Log("PageStateChanged " + std::to_string(index));
  }
  STDMETHODIMP ActivePageChanged(IPages*, LONG, LONG, LONG, LONG) override { return Log("ActivePageChanged"); }
  STDMETHODIMP StatisticsChanged(IPages*, LONG, LONG index) override {
    return Log("PageStatisticsChanged " + std::to_string(index));
  }
  STDMETHODIMP PageInserted(IPages*, LONG, LONG index) override { return Log("PageInserted " + std::to_string(index)); }
  STDMETHODIMP PageRemoved(IPages*, LONG, LONG) override { return Log("PageRemoved"); }
  STDMETHODIMP PagesRemoved(IPages*, SAFEARRAY*, SAFEARRAY*) override { return Log("PagesRemoved"); }
  STDMETHODIMP PageMoved(IPages*, LONG, LONG, LONG) override { return Log("PageMoved"); }
  STDMETHODIMP PagesMoved(IPages*, SAFEARRAY*, SAFEARRAY*, SAFEARRAY*) override { return Log("PagesMoved"); }
  STDMETHODIMP ImageChanged(IPages*, LONG, LONG) override { return Log("ImageChanged"); }
  STDMETHODIMP PagesReordered(IPages*) override { return Log("PagesReordered"); }
  // IDocumentEvents
  STDMETHODIMP DocumentLoaded(IDocument*, LONG) override { return Log("DocumentLoaded"); }
  STDMETHODIMP DocumentSaved(IDocument*, LONG) override { return Log("DocumentSaved"); }
  STDMETHODIMP DocumentClosed(IDocument*, LONG) override { return Log("DocumentClosed"); }
  STDMETHODIMP ThumbnailsChanged(IDocument*, LONG, LONG, LONG, OLE_COLOR) override { return Log("ThumbnailsChanged"); }
  STDMETHODIMP StatisticsChanged(IDocument*, LONG) override { return Log("StatisticsChanged"); }
  STDMETHODIMP TitleChanged(IDocument*, LONG, BSTR) override { return Log("TitleChanged"); }
  STDMETHODIMP ZoningSettingsChanged(IDocument*, LONG) override { return Log("ZoningSettingsChanged"); }
  STDMETHODIMP CanContinue(IDocument*, LONG, VARIANT_BOOL* goOn) override {
    *goOn = answer;
    return Log("CanContinue");
  }
  VARIANT_BOOL answer = VARIANT_TRUE;
  std::function<void()> onBegin;
};

// A dispatch sink of one event dispinterface: logs the name given for each DISPID and the
// thread it was called on.
struct DispatchSink final : StackObject<IDispatch> {
  DispatchSink(const IID& iid, std::map<DISPID, std::string> names) : StackObject(iid), names(std::move(names)) {}
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    if (GetCurrentThreadId() != thread) g_log.Add("dispatch on a foreign thread");
    auto name = names.find(dispid);
    g_log.Add("dispatch " + (name == names.end() ? std::to_string(dispid) : name->second));
    return S_OK;
  }
  std::map<DISPID, std::string> names;
  DWORD thread = 0;
};

// Runs the road's calls on a single-threaded apartment thread of its own.
class StaThread {
 public:
  explicit StaThread(std::function<void()> body) : m_thread([body] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    body();
    CoUninitialize();
  }) {}
  ~StaThread() { m_thread.join(); }

 private:
  std::thread m_thread;
};

// The entries of the log that name one of the given events, in order.
std::vector<std::string> Only(const std::vector<std::string>& log, const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const std::string& entry : log)
    for (const std::string& name : names)
      if (entry == "dual " + name || entry == "dispatch " + name) kept.push_back(entry);
  return kept;
}

class RoadEventsTest : public RoadTest {
 protected:
  // Advises the dual sinks and, from the calling thread, the dispatch sinks.
  void AdviseAll(DualSinks& dual, std::vector<DispatchSink*> dispatch) {
    IWFHandler* handler = nullptr;
    ASSERT_EQ(document->get_WFHandler(&handler), S_OK);
    for (const IID* iid : {&IID_IWFHandlerEvents, &IID_IWFProgressEvents, &IID_IWFStepProgressEvents})
      cookies.push_back({handler, *iid, Advise(handler, static_cast<IWFHandlerEvents*>(&dual), *iid)});
    cookies.push_back({pages, IID_IPagesEvents, Advise(pages, static_cast<IWFHandlerEvents*>(&dual), IID_IPagesEvents)});
    cookies.push_back(
        {document, IID_IDocumentEvents, Advise(document, static_cast<IWFHandlerEvents*>(&dual), IID_IDocumentEvents)});
    for (DispatchSink* sink : dispatch) {
      sink->thread = GetCurrentThreadId();
      IUnknown* source = sink->iid == DIID_DPagesEvents      ? static_cast<IUnknown*>(pages)
                         : sink->iid == DIID_DDocumentEvents ? static_cast<IUnknown*>(document)
                                                             : static_cast<IUnknown*>(handler);
      cookies.push_back({source, sink->iid, Advise(source, sink, sink->iid)});
    }
    handler->Release();
  }
  void UnadviseAll() {
    for (auto& [source, iid, cookie] : cookies) EXPECT_EQ(Unadvise(source, iid, cookie), S_OK);
    cookies.clear();
  }
  // Reads the page drawn with lines, a column of many lines, on one and on three recognisers.
  void ReadBandsOfAColumn(PIX* drawn, const std::vector<std::string>& lines);
  std::vector<std::tuple<IUnknown*, IID, DWORD>> cookies;
};

TEST_F(RoadEventsTest, ARecognitionRunReachesEverySinkInTheRoadsOrder) {
  DualSinks dual;
  DispatchSink handlerSink(DIID_DWFHandlerEvents, {{1, "WorkflowBegin"}, {2, "WorkflowEnd"}, {7, "WorkflowStateChanged"}});
  DispatchSink pagesSink(DIID_DPagesEvents, {{0x64, "PageStateChanged 0"}, {0x66, "PageStatisticsChanged 0"}});
  DispatchSink documentSink(DIID_DDocumentEvents, {{0x69, "StatisticsChanged"}, {0x78, "CanContinue"}});
  ASSERT_EQ(Load(png), S_OK);
  HRESULT recognized = E_FAIL;
  {
    StaThread sta([&] {
      AdviseAll(dual, {&handlerSink, &pagesSink, &documentSink});
      g_log.Take();
      recognized = document->Recognize(Omitted());
      UnadviseAll();
    });
  }
  ASSERT_EQ(recognized, S_OK);
  const std::vector<std::string> log = g_log.Take();
  for (const std::string& entry : log) EXPECT_NE(entry, "dispatch on a foreign thread");
  // The run begins, the page is recognised and counted, the run ends; each event reaches the
  // dual sink first, then the dispatch sink on its own thread.
  EXPECT_EQ(Only(log, {"WorkflowBegin", "PageStateChanged 0", "PageStatisticsChanged 0", "WorkflowEnd"}),
            (std::vector<std::string>{"dual WorkflowBegin", "dispatch WorkflowBegin", "dual PageStateChanged 0",
                                      "dispatch PageStateChanged 0", "dual PageStatisticsChanged 0",
                                      "dispatch PageStatisticsChanged 0", "dual WorkflowEnd",
                                      "dispatch WorkflowEnd"}))
      << ::testing::PrintToString(log);
  EXPECT_FALSE(Only(log, {"Progress"}).empty());
  EXPECT_FALSE(Only(log, {"StepStateChanged"}).empty());
  EXPECT_FALSE(Only(log, {"WorkflowStateChanged"}).empty());
}

TEST_F(RoadEventsTest, FalseInCanContinueStopsAfterTheFirstPage) {
  ASSERT_EQ(Load(png), S_OK);
  ASSERT_EQ(Load(tiff), S_OK);
  DualSinks dual;
  dual.answer = VARIANT_FALSE;
  AdviseAll(dual, {});
  document->Recognize(Omitted());
  UnadviseAll();
  std::vector<VARIANT_BOOL> recognized;
  for (LONG i = 0; i < 3; ++i) {
    IPage* page = Item(i);
    VARIANT_BOOL flag = VARIANT_FALSE;
    page->get_Recognized(&flag);
    recognized.push_back(flag);
    page->Release();
  }
  EXPECT_EQ(recognized, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE}));
  EXPECT_EQ(Only(g_log.Take(), {"CanContinue"}).size(), 1u);
}

// Removing the rule lines of a page image changes the page: its recognition is dropped
// and its sinks hear ImageChanged.
TEST_F(RoadEventsTest, RemovingLinesIsAnImageChange) {
  ASSERT_EQ(Load(png), S_OK);
  IPage* page = Item(0);
  ASSERT_EQ(page->Recognize(), S_OK);
  IImage* image = nullptr;
  ASSERT_EQ(page->get_Image(&image), S_OK);
  DualSinks dual;
  AdviseAll(dual, {});
  g_log.Take();
  IImage* early = nullptr;
  ASSERT_EQ(image->QueryInterface(IID_IImage, reinterpret_cast<void**>(&early)), S_OK);
  IDispatch* lines = nullptr;
  ASSERT_EQ(early->RemoveLines(nullptr, &lines), S_OK);  // everywhere
  UnadviseAll();
  EXPECT_NE(lines, nullptr);
  if (lines) lines->Release();
  early->Release();
  EXPECT_EQ(Only(g_log.Take(), {"ImageChanged"}).size(), 1u);
  VARIANT_BOOL recognized = VARIANT_TRUE;
  page->get_Recognized(&recognized);
  EXPECT_EQ(recognized, VARIANT_FALSE);
  image->Release();
  page->Release();
}

// The page-walking operations ask between pages, never before the first or after the last.
TEST_F(RoadEventsTest, PageWalksAskCanContinueBetweenPages) {
  ASSERT_EQ(Load(png), S_OK);
  ASSERT_EQ(Load(tiff), S_OK);
  auto preprocessed = [&]() {
    std::vector<VARIANT_BOOL> flags;
    for (LONG i = 0; i < 3; ++i) {
      IPage* page = Item(i);
      VARIANT_BOOL flag = VARIANT_FALSE;
      page->get_Preprocessed(&flag);
      flags.push_back(flag);
      page->Release();
    }
    return flags;
  };
  DualSinks dual;
  dual.answer = VARIANT_FALSE;
  AdviseAll(dual, {});
  EXPECT_EQ(document->ImagePreprocess(Omitted()), S_OK);  // stopped by the client: a success
  EXPECT_EQ(preprocessed(), (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE}));
  EXPECT_EQ(Only(g_log.Take(), {"CanContinue"}).size(), 1u);
  dual.answer = VARIANT_TRUE;
  EXPECT_EQ(document->ImagePreprocess(Omitted()), S_OK);
  EXPECT_EQ(preprocessed(), (std::vector<VARIANT_BOOL>(3, VARIANT_TRUE)));
  EXPECT_EQ(Only(g_log.Take(), {"CanContinue"}).size(), 2u);
  UnadviseAll();
}

// While the run goes on, list edits of the document are refused and selections are not.
TEST_F(RoadEventsTest, ListEditsWaitForTheRunToEnd) {
  ASSERT_EQ(Load(png), S_OK);
  DualSinks dual;
  HRESULT removed = S_OK, moved = S_OK, selected = E_FAIL;
  IDocument* other = Add();
  dual.onBegin = [&] {
    removed = pages->RemoveAllPages();
    moved = pages->Remove(Long(0));
    selected = pages->SelectAll();
  };
  AdviseAll(dual, {});
  ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  UnadviseAll();
  EXPECT_EQ(removed, E_ACCESSDENIED);
  EXPECT_EQ(moved, E_ACCESSDENIED);
  EXPECT_EQ(selected, S_OK);
  EXPECT_EQ(PageCount(), 1);
  // After the run the same edits go through; copies into a document that runs nothing too.
  EXPECT_EQ(pages->CopyAllPages(other, Omitted()), S_OK);
  EXPECT_EQ(PageCount(other), 1);
  EXPECT_EQ(pages->RemoveAllPages(), S_OK);
  other->Close();
  other->Release();
}

// A page of two text blocks side by side.
OwnedPix TwoBlocks(const std::string& left, const std::string& right) {
  OwnedPix a = TextPage({left, left, left, left}), b = TextPage({right, right, right, right});
  constexpr int kGap = 700;
  const int wa = pixGetWidth(a.get()), wb = pixGetWidth(b.get());
  const int h = std::max(pixGetHeight(a.get()), pixGetHeight(b.get()));
  OwnedPix page(pixCreate(wa + kGap + wb, h, 1));
  pixRasterop(page.get(), 0, 0, wa, h, PIX_SRC, a.get(), 0, 0);
  pixRasterop(page.get(), wa + kGap, 0, wb, h, PIX_SRC, b.get(), 0, 0);
  pixSetResolution(page.get(), 300, 300);
  return page;
}

// Every letter of a page with its box, confidence and flags, one line each.
std::vector<std::string> LetterRecords(IPage* page) {
  std::vector<std::string> records;
  for (const DM::DMLetterInfo& info : HubLetters(page)) {
    records.push_back(std::to_string(info.code) + " " + std::to_string(info.left) + "," + std::to_string(info.top) +
                      " " + std::to_string(info.width) + "x" + std::to_string(info.height) + " c" +
                      std::to_string(info.confidence) + " d" + std::to_string(info.dataBits));
  }
  return records;
}

// The counts of a page's statistics (its times differ from run to run).
std::vector<LONG> StatisticsCounts(IPage* page) {
  IStatistics* statistics = nullptr;
  EXPECT_EQ(page->get_Statistics(&statistics), S_OK);
  std::vector<LONG> counts(5, -1);
  if (!statistics) return counts;
  statistics->get_CharNum(&counts[0]);
  statistics->get_WordNum(&counts[1]);
  statistics->get_RejectedCharNum(&counts[2]);
  statistics->get_SuspectWordNum(&counts[3]);
  statistics->get_ZoneNum(&counts[4]);
  statistics->Release();
  return counts;
}

// Pages read on several recognisers at once give what one recogniser gives: every letter
// with its box and confidence, the statistics, and the same events in page order.
TEST_F(RoadEventsTest, PagesReadAtOnceGiveWhatOneAtATimeGives) {
  const std::string file = File("columns.tif");
  const char* words[3][2] = {{"LEFT COLUMN ONE", "RIGHT SIDE ONE"},
                             {"LEFT COLUMN TWO", "RIGHT SIDE TWO"},
                             {"LEFT COLUMN SIX", "RIGHT SIDE SIX"}};
  for (int p = 0; p < 3; ++p) {
    OwnedPix page = TwoBlocks(words[p][0], words[p][1]);
    ASSERT_EQ(pixWriteTiff(file.c_str(), page.get(), IFF_TIFF_G4, p ? "a" : "w"), 0);
  }
  LONG saved = 0;
  ASSERT_EQ(document->get_OCRThreadCount(&saved), S_OK);
  struct Reading {
    std::vector<std::vector<std::string>> letters;
    std::vector<std::vector<LONG>> statistics;
    std::vector<std::string> events;
  };
  auto read = [&](LONG threads) {
    Reading reading;
    EXPECT_EQ(pages->RemoveAllPages(), S_OK);
    EXPECT_EQ(Load(file), S_OK);
    EXPECT_EQ(document->put_OCRThreadCount(threads), S_OK);
    DualSinks dual;
    AdviseAll(dual, {});
    g_log.Take();
    EXPECT_EQ(document->Recognize(Omitted()), S_OK);
    UnadviseAll();
    reading.events = g_log.Take();
    for (LONG i = 0; i < 3; ++i) {
      IPage* page = Item(i);
      reading.letters.push_back(LetterRecords(page));
      reading.statistics.push_back(StatisticsCounts(page));
      page->Release();
    }
    return reading;
  };
  const Reading one = read(1), three = read(3);
  EXPECT_EQ(document->put_OCRThreadCount(saved), S_OK);
  for (int p = 0; p < 3; ++p) {
    EXPECT_GE(one.statistics[p][4], 2) << "page " << p << " has two blocks";
    EXPECT_FALSE(one.letters[p].empty());
    EXPECT_EQ(one.letters[p], three.letters[p]) << "page " << p;
    EXPECT_EQ(one.statistics[p], three.statistics[p]) << "page " << p;
  }
  EXPECT_EQ(one.events, three.events);
  EXPECT_EQ(Only(three.events, {"PageStatisticsChanged 0", "PageStatisticsChanged 1", "PageStatisticsChanged 2"}),
            (std::vector<std::string>{"dual PageStatisticsChanged 0", "dual PageStatisticsChanged 1",
                                      "dual PageStatisticsChanged 2"}));
}

// The blocks of one page read on several recognisers at once give what one recogniser gives.
TEST_F(RoadEventsTest, BlocksOfAPageReadAtOnceGiveWhatOneRecogniserGives) {
  const std::string file = File("blocks.tif");
  OwnedPix page = TwoBlocks("LEFT COLUMN FOUR", "RIGHT SIDE SEVEN");
  ASSERT_EQ(pixWriteTiff(file.c_str(), page.get(), IFF_TIFF_G4, "w"), 0);
  LONG saved = 0;
  ASSERT_EQ(document->get_OCRThreadCount(&saved), S_OK);
  auto read = [&](LONG threads, std::vector<LONG>& statistics) {
    EXPECT_EQ(pages->RemoveAllPages(), S_OK);
    EXPECT_EQ(Load(file), S_OK);
    EXPECT_EQ(document->put_OCRThreadCount(threads), S_OK);
    EXPECT_EQ(document->Recognize(Omitted()), S_OK);
    IPage* read = Item(0);
    std::vector<std::string> letters = LetterRecords(read);
    statistics = StatisticsCounts(read);
    read->Release();
    return letters;
  };
  std::vector<LONG> oneCounts, threeCounts;
  const std::vector<std::string> one = read(1, oneCounts), three = read(3, threeCounts);
  EXPECT_EQ(document->put_OCRThreadCount(saved), S_OK);
  EXPECT_GE(oneCounts[4], 2);
  EXPECT_GE(oneCounts[1], 6);
  EXPECT_EQ(one, three);
  EXPECT_EQ(oneCounts, threeCounts);
}

// A column of many lines is read in bands of lines, on several recognisers at once: every
// letter as one recogniser reads it, each line whole and in order, one zone ended only by the
// page's last letter. On a short page the layout is analysed on the page's recogniser; a page
// six inches tall is laid out apart while its recogniser starts, at half its 300 dpi.
TEST_F(RoadEventsTest, BandsOfAColumnReadAtOnceGiveWhatOneRecogniserGives) {
  const std::vector<std::string> lines = {
      "ALPHA BRAVO CHARLIE", "DELTA ECHO FOXTROT", "GOLF HOTEL INDIA",     "JULIET KILO LIMA",
      "MIKE NOVEMBER OSCAR", "PAPA QUEBEC ROMEO",  "SIERRA TANGO UNIFORM", "VICTOR WHISKEY XRAY",
      "YANKEE ZULU ALPHA",   "BRAVO DELTA GOLF",   "HOTEL JULIET MIKE",    "OSCAR ROMEO TANGO"};
  OwnedPix column = TextPage(lines);
  const int below = 6 * 300 - static_cast<int>(pixGetHeight(column.get()));
  OwnedPix tall(pixAddBorderGeneral(column.get(), 0, 0, 0, below, 0));
  pixSetResolution(tall.get(), 300, 300);
  for (PIX* drawn : {column.get(), tall.get()}) {
    SCOPED_TRACE(pixGetHeight(drawn));
    ReadBandsOfAColumn(drawn, lines);
  }
}

void RoadEventsTest::ReadBandsOfAColumn(PIX* drawn, const std::vector<std::string>& lines) {
  const std::string file = File("column.tif");
  ASSERT_EQ(pixWriteTiff(file.c_str(), drawn, IFF_TIFF_G4, "w"), 0);
  LONG saved = 0;
  ASSERT_EQ(document->get_OCRThreadCount(&saved), S_OK);
  struct Reading {
    std::vector<std::string> letters;
    std::vector<LONG> statistics;
    std::string text;
    int lineEnds = 0, zoneEnds = 0;
    bool lastEndsZone = false;
  };
  auto read = [&](LONG threads) {
    Reading reading;
    EXPECT_EQ(pages->RemoveAllPages(), S_OK);
    EXPECT_EQ(Load(file), S_OK);
    EXPECT_EQ(document->put_OCRThreadCount(threads), S_OK);
    EXPECT_EQ(document->Recognize(Omitted()), S_OK);
    IPage* page = Item(0);
    reading.letters = LetterRecords(page);
    reading.statistics = StatisticsCounts(page);
    reading.text = LettersOf(page);
    constexpr LONG kEndOfLine = 1 << 1, kEndOfZone = 1 << 4;
    const std::vector<DM::DMLetterInfo> letters = HubLetters(page);
    for (const DM::DMLetterInfo& letter : letters) {
      reading.lineEnds += (letter.dataBits & kEndOfLine) != 0;
      reading.zoneEnds += (letter.dataBits & kEndOfZone) != 0;
    }
    reading.lastEndsZone = !letters.empty() && (letters.back().dataBits & kEndOfZone);
    page->Release();
    return reading;
  };
  const Reading one = read(1), three = read(3);
  EXPECT_EQ(document->put_OCRThreadCount(saved), S_OK);
  std::string expected;
  for (const std::string& line : lines) expected += line + "\n";
  EXPECT_EQ(one.text, expected);
  EXPECT_EQ(one.lineEnds, static_cast<int>(lines.size()));
  EXPECT_EQ(one.zoneEnds, 1);
  EXPECT_TRUE(one.lastEndsZone);
  EXPECT_EQ(one.statistics[4], 1) << "one zone";
  EXPECT_EQ(one.letters, three.letters);
  EXPECT_EQ(one.statistics, three.statistics);
}

}  // namespace
