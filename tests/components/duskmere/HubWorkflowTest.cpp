// The hub's workflow components: instant workflows built and finalised, runs of the
// processor with real steps (pages loaded from a two-page TIFF, recognised and exported),
// the run's events and its control, and workflow files.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <fstream>
#include <sstream>

#include "../quenbase/QuenbaseTestSupport.h"
#include "DMWorkflow.h"
#include "DMZones.h"
#include "HubFixture.h"
#include "Quenbase.h"
#include "QuenbaseRecognition.h"

namespace hubtest {
namespace {

using quenbase_test::TextPage;
using quenbase::REC_OK;

// The answer of both the parameter bag's Find and a step's GetParam for a key they do not hold.
// The cast is needed because the value lies above the range of a signed 32-bit number.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x8004DD0Cu);

// Binary mode keeps line ends as written. A file that cannot be opened gives an empty string, so a
// caller searching it for text fails its own check.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reacts to the run's events: records their names and stops the run on its first page.
class RunWatcher final : public DM::_IDMEventHandler {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The comma expression clears the out pointer before the refusal is returned, as COM requires
    // of a failed query.
    if (riid != IID_IUnknown && riid != IidOf<DM::_IDMEventHandler>()) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  // The counts are constants because the watcher is a member of the fixture: references held by
  // the hub do not decide its life, and Release must never report zero.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetEventCount(int* count) override { return *count = static_cast<int>(kRows.size()), S_OK; }
  // The index is not checked, so it must lie below the number GetEventCount gives. The strings
  // handed out are literals, so the caller may keep the pointers.
  STDMETHODIMP GetEventInfo(int index, const char** sender, const char** event, void** row) override {
    *sender = kRows[static_cast<size_t>(index)].first;
    *event = kRows[static_cast<size_t>(index)].second;
    *row = nullptr;
    return S_OK;
  }
  // Beyond recording, the handler takes part in the run: it can ask for a stop and it answers the
  // proofreader's question by writing into the event.
  STDMETHODIMP OnEvent(IP<DM::_IDMEvent> event, const char* name, void*) override {
    // The stop raises the run's state change, delivered here too: asked outside the lock.
    if (std::string(name) == "WFA_OPE" && stopOnPage && processor) processor->Command(2);
    // The mutex is not recursive. A state change delivered on this same thread from inside Command
    // would hang if the lock were already held there.
    std::lock_guard guard(lock);
    names.emplace_back(name);
    if (std::string(name) == "ZoneCheckCallback") {
      IP<DM::ICVVar> word, opinion;
      // The word is only read, but the opinion must be fetched for writing, because the answer
      // goes back to the proofreader through the event itself.
      if (SUCCEEDED(event->GetParam("CheckWord", &word))) checked.push_back(TextOf(word.get()));
      if (SUCCEEDED(event->GetParamForWrite("CheckOpinion", &opinion))) opinion->SetAsLong(checkOpinion);
    }
    if (std::string(name) == "WFState") {
      IP<DM::ICVVar> state;
      // If the event carries no state, 0 is recorded, so each WFState event still adds one entry
      // to states.
      LONG value = 0;
      if (SUCCEEDED(event->GetParam("wfns", &state))) state->GetAsLong(&value);
      states.push_back(value);
    }
    return S_OK;
  }

  // Folds only neighbouring repeats and keeps the order: WFState, WFState, WFProcBegin, WFState
  // becomes WFState, WFProcBegin, WFState. Tests can so compare the sequence without depending on
  // how often an event repeats in a row.
  std::vector<std::string> Distinct() {
    std::lock_guard guard(lock);
    std::vector<std::string> result;
    for (const auto& n : names)
      if (result.empty() || result.back() != n) result.push_back(n);
    return result;
  }

  // Pairs of sender and event name, from which GetEventCount and GetEventInfo answer. A new row
  // needs no other change, since the count is the table's size.
  inline static const std::vector<std::pair<const char*, const char*>> kRows = {
      {"WFProc", "WFProcBegin"},       {"WFProc", "WFProcEnd"},    {"WFProc", "WFState"},
      {"WFActHost", "WFA_OPE"},        {"QVWFCreate", "newiwf"},   {"WFMgr", "WFChg"},
      {"WFStepHost", "StepStateXChg"}, {"DocMan", "ZoneCheckCallback"}};
  // Held while the lists below are written in OnEvent. Tests look at states and checked directly,
  // but only once Run has returned and the processor is shut down.
  std::mutex lock;
  std::vector<std::string> names;
  std::vector<LONG> states;
  std::vector<std::u16string> checked;  // the words submitted for checking
  LONG checkOpinion = 2;                // what the handler answers (CW_UNRESOLVED)
  // Must be set before the run starts. It is not cleared by the handler, so every further page
  // event would ask for the stop again.
  bool stopOnPage = false;
  // Borrowed, not owned: Run sets it before the start and clears it before its own reference goes.
  // While it is null, stopOnPage has no effect.
  DM::IDMWFProcessor* processor = nullptr;
};

// Joins the parts that each test needs: an engine, a document, a watcher for events, and an
// instant workflow bound to a parameter bag. A test usually calls Create with a type number, adds
// files or pages, sets values in the bag and calls Run, which turns all this into a description
// and lets a processor carry it out on the document.
class HubWorkflowTest : public HubTest {
 protected:
  void SetUp() override {
    // The engine comes up before the hub and goes down after it in TearDown.
    ASSERT_EQ(kRecInitW(u"Maker", u"Product"), REC_OK);
    HubTest::SetUp();
    document = NewDocument(environment, 0);
    IP<DM::IDMEventManager> events;
    ASSERT_EQ(environment->GetEventManager(&events), S_OK);
    // Registered before any workflow is created, so that the "newiwf" event of the first Create is
    // recorded too.
    ASSERT_EQ(events->RegisterEventHandler("watcher", IP<DM::_IDMEventHandler>(&watcher)), S_OK);
    ASSERT_EQ(Make(DM::CLSID_DMWFCreator, instant), S_OK);
    ASSERT_EQ(instant->Init(environment), S_OK);
    ASSERT_EQ(Make(DM::CLSID_Duskmere, bag), S_OK);
    // From here on, values set in the bag reach the steps when the workflow is finalised, and the
    // runs work on this document.
    ASSERT_EQ(instant->SetContext(bag, document), S_OK);
  }
  void TearDown() override {
    // The pointer may still be empty, since TearDown also runs when an assertion stopped SetUp
    // early. The document is closed while the hub is still up.
    if (document) document->Close(0);
    HubTest::TearDown();
    EXPECT_EQ(kRecQuit(), REC_OK);
  }

  // Creates an object through the component service and leaves made as its holder. The class alone
  // does not fix the interface: CLSID_DMWorkflow serves here both as processor and as file reader
  // and writer.
  template <class I>
  HRESULT Make(REFCLSID clsid, IP<I>& made) {
    I* raw = nullptr;
    HRESULT hr = components->CreateInstance(clsid, IidOf<I>(), reinterpret_cast<void**>(&raw));
    made = raw;
    if (raw) raw->Release();
    return hr;
  }

  // A two-page TIFF of known words.
  std::string TwoPageTiff() {
    std::string path = m_folder + "/two-pages.tif";
    auto first = TextPage({"FIRST PAGE"});
    auto second = TextPage({"SECOND PAGE"});
    // Mode "w" starts the file anew and "a" appends, so the order of these two calls fixes the
    // page order. The words differ so that a test can tell the pages apart.
    EXPECT_EQ(pixWriteTiff(path.c_str(), first.get(), IFF_TIFF_G4, "w"), 0);
    EXPECT_EQ(pixWriteTiff(path.c_str(), second.get(), IFF_TIFF_G4, "a"), 0);
    return path;
  }

  // Finalises the instant workflow and runs it to its end; answers the run's result.
  HRESULT Run(IP<DM::IDMWFProcessor>* kept = nullptr) {
    IP<DM::IDMWFDescription> description;
    // A failure here returns before a processor exists, so callers see either this code or the
    // run's own result. The workflow can be finalised again afterwards: a test may run, correct a
    // parameter and run once more without a new Create.
    HRESULT hr = instant->Finalize(true, &description);
    if (FAILED(hr)) return hr;
    IP<DM::IDMWFProcessor> processor;
    EXPECT_EQ(Make(DM::CLSID_DMWorkflow, processor), S_OK);
    EXPECT_EQ(processor->Init(environment, description), S_OK);
    // Set before Start, because events can arrive as soon as the run begins and the watcher needs
    // the processor to stop it.
    watcher.processor = processor.get();
    EXPECT_EQ(processor->Start(), S_OK);
    // This value is what Run answers. The checks that follow deliberately do not overwrite it, so
    // a test can expect a certain failure.
    hr = processor->Wait(0, INFINITE);
    LONG state = 0;
    processor->GetExecState(&state);
    // A failed step also ends in one of these two states; the failure shows in the result of Wait,
    // not in the state.
    EXPECT_TRUE(state == DM::DM_WFS_FINISHED || state == DM::DM_WFS_STOPPED) << state;
    LONG described = 0;
    description->GetState(&described);
    // Checked for each run that starts, so the description must count as processed even after a
    // failure or a stop.
    EXPECT_EQ(described, DM::DM_WFD_PROCESSED);
    // Shutdown comes before Uninit, and only then is the watcher's borrowed pointer cleared.
    EXPECT_EQ(processor->Shutdown(), S_OK);
    EXPECT_EQ(processor->Uninit(), S_OK);
    watcher.processor = nullptr;
    if (kept) *kept = processor;
    return hr;
  }

  // Fetches the page afresh each time. A bad index is recorded as a failure but does not stop the
  // test, so callers should ask only for pages that exist.
  IP<DM::IDMPage> PageAt(LONG index) {
    IP<DM::IDMPage> page;
    EXPECT_EQ(PagesOf(document)->Item(index, &page), S_OK);
    return page;
  }

  // Reads the letters from the engine's page, whereas HubLetters reads those the hub keeps.
  // Together they show that recognition reached both sides.
  static std::string TextOfPage(IP<DM::IDMPage> page) {
    IP<DM::IDMKernelPage> kernel;
    DM::HENGINEPAGE handle = nullptr;
    EXPECT_EQ(page->GetKernelPage(&kernel), S_OK);
    EXPECT_EQ(kernel->GetHPage(&handle), S_OK);
    REC_LETTERITEM* letters = nullptr;
    int count = 0;
    EXPECT_EQ(kRecGetLetters(static_cast<HPAGE>(handle), &letters, &count), REC_OK);
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += static_cast<char>(letters[i].info.code < 128 ? letters[i].info.code : '?');
      // Holds for spaces too: they are letters in this list and must have a box of their own.
      EXPECT_GT(letters[i].info.width, 0);
      EXPECT_GT(letters[i].info.height, 0);
    }
    // The engine allocated the array for the caller, so it is freed here, after the text has been
    // copied out.
    kRecFree(letters);
    return text;
  }

  IP<DM::IDMDocument> document;
  IP<DM::IDMInstantWF> instant;
  IP<DM::IDMWFSupport> bag;
  RunWatcher watcher;
};

// Two runs on one document: the first only loads, the second takes the pages already there. The
// second therefore depends on the first having left both pages in place.
TEST_F(HubWorkflowTest, LoadsRecognisesAndExportsATwoPageTiff) {
  std::string tiff = TwoPageTiff();
  ASSERT_EQ(instant->Create(1, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddInputFile(tav::ToUtf16(tiff).c_str(), nullptr), S_OK);
  ASSERT_EQ(Run(), S_OK);
  LONG count = 0;
  PagesOf(document)->Count(&count);
  ASSERT_EQ(count, 2);
  IP<DM::ICVVar> source;
  LONG origin = -1;
  ASSERT_EQ(PageAt(1)->GetOrigin(&source, &origin), S_OK);
  // The origin counts pages within the source file from 0, so the second page of the TIFF answers
  // 1.
  EXPECT_EQ(origin, 1);
  EXPECT_EQ(TextOf(source.get()), tav::ToUtf16(tiff));
  // Create raises this event itself, before any processor exists, so it precedes everything that a
  // run reports.
  EXPECT_EQ(watcher.Distinct().front(), "newiwf");

  // Recognise and export both pages in one run.
  std::string output = m_folder + "/two-pages.txt";
  ASSERT_EQ(instant->Create(9, nullptr, nullptr), S_OK);
  // Puts the pages already in the document into the workflow, in place of an input file. With
  // these arguments both loaded pages are taken.
  ASSERT_EQ(instant->AddPagesByState(document, 0, 0), S_OK);
  ASSERT_EQ(instant->AddOutputFile(u"*", tav::ToUtf16(output).c_str()), S_OK);
  ASSERT_EQ(instant->SetConverter(u"Converters.Text.TXT", -1), S_OK);
  ASSERT_EQ(Run(), S_OK);
  EXPECT_EQ(TextOfPage(PageAt(0)), "FIRST PAGE");
  EXPECT_EQ(TextOfPage(PageAt(1)), "SECOND PAGE");
  LONG state = 0;
  PageAt(0)->GetState(&state);
  // Compares with both bits together; a plain non-zero test would pass if the page were only
  // recognised or only exported.
  EXPECT_EQ(state & (DM::DM_PS_RECOGNIZED | DM::DM_PS_EXPORTED), DM::DM_PS_RECOGNIZED | DM::DM_PS_EXPORTED);
  std::string text = ReadFile(output);
  EXPECT_NE(text.find("FIRST PAGE"), std::string::npos) << text;
  EXPECT_NE(text.find("SECOND PAGE"), std::string::npos) << text;
}

TEST_F(HubWorkflowTest, ARunRaisesItsEventsInOrderAndAMissingFileIsItsResult) {
  ASSERT_EQ(instant->Create(1, nullptr, nullptr), S_OK);
  watcher.Distinct();
  {
    std::lock_guard guard(watcher.lock);
    // Drops the "newiwf" that Create has just raised, so that the sequence compared below begins
    // with the run.
    watcher.names.clear();
  }
  std::u16string missing = tav::ToUtf16(m_folder + "/no-such-file.tif");
  // A missing file is accepted here; it is noticed only when the load step tries to open it.
  ASSERT_EQ(instant->AddInputFile(missing.c_str(), nullptr), S_OK);
  EXPECT_EQ(Run(), static_cast<HRESULT>(0x8004C601u));  // IMF_OPEN_ERR
  // WFState appears twice because other events lie between the changes; changes in direct
  // succession are folded into one by Distinct.
  std::vector<std::string> expected = {"WFState", "WFProcBegin", "StepStateXChg", "WFState", "WFProcEnd"};
  EXPECT_EQ(watcher.Distinct(), expected);
  // The run counts as finished although its result is an error: the state tells that it ended by
  // itself, not that it succeeded.
  EXPECT_EQ(watcher.states.back(), DM::DM_WFS_FINISHED);
  LONG count = -1;
  PagesOf(document)->Count(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(HubWorkflowTest, AStopEndsTheRunAtTheNextPageBoundary) {
  ASSERT_EQ(instant->Create(1, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddInputFile(tav::ToUtf16(TwoPageTiff()).c_str(), nullptr), S_OK);
  watcher.stopOnPage = true;
  // A stop is no failure, so the result stays S_OK. The page whose event triggered the stop is
  // still kept, which makes one page out of two.
  ASSERT_EQ(Run(), S_OK);
  LONG count = 0;
  PagesOf(document)->Count(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(watcher.states.back(), DM::DM_WFS_STOPPED);
}

// The letters of a page as the hub keeps them: their text and whether each is of a certain word.
std::vector<std::pair<char, bool>> HubLetters(IP<DM::IDMPage> page) {
  // This scope takes in the whole page, as in LetterCount.
  DM::DMLetterScope scope{0, -1, -1, -1};
  IP<DM::ICVVector> letters;
  EXPECT_EQ(page->GetLetters(&scope, &letters), S_OK);
  LONG n = 0;
  letters->Count(&n);
  std::vector<std::pair<char, bool>> result;
  for (LONG k = 0; k < n; ++k) {
    IP<DM::ICVVar> item;
    letters->Item(k, &item, 0);
    IUnknown* object = nullptr;
    item->GetAsObject(&object);
    IP<DM::IDMLetter> letter;
    letter = object;
    // GetAsObject hands out a reference of its own; it is released once letter holds the object.
    if (object) object->Release();
    // The information is only pointed to and not freed here, so it is read while letter still
    // holds its object.
    const DM::DMLetterInfo* info = nullptr;
    EXPECT_EQ(letter->GetInfo(&info), S_OK);
    result.emplace_back(static_cast<char>(info->code < 128 ? info->code : '?'),
                        (info->dataBits & quenbase::kLetterCertainWord) != 0);
  }
  return result;
}

// The page image's extent in TWIPS.
bool PageBoundsOf(IP<DM::IDMPage> page, RECT& bounds) {
  IP<DM::IDMImage> image;
  DM::DMImageInfo info{};
  // Without a resolution the pixels cannot be converted, and a zero would divide by zero. On
  // failure bounds keeps what the caller put there.
  if (FAILED(page->GetImage(2, &image)) || FAILED(image->GetInfo(&info)) || info.dpiX <= 0) return false;
  // There are 1440 TWIPS to an inch: 600 pixels at 300 dpi give 600 * 1440 / 300 = 2880.
  // Multiplying first keeps the integer division from losing whole inches.
  bounds = {0, 0, info.width * 1440 / info.dpiX, info.height * 1440 / info.dpiY};
  return true;
}

// The zone goes in at index 0, where FirstZoneId looks for it. Each step runs only if the one
// before succeeded, and the first failing code is returned.
HRESULT AddUserZone(IP<DM::IDMZones>& zones, const RECT& rect) {
  IP<DM::IDMZone> zone;
  HRESULT hr = zones->Insert(0, DM::DM_WT_FLOW, &zone);
  IP<DM::IDMZoneShape> shape;
  if (SUCCEEDED(hr)) hr = zone->GetShape(&shape);
  return SUCCEEDED(hr) ? shape->AddRect(rect) : hr;
}

// Answers -1 if there is no zone or its id cannot be read.
LONG FirstZoneId(IP<DM::IDMZones>& zones) {
  IP<DM::IDMZone> zone;
  LONG id = -1;
  if (SUCCEEDED(zones->GetItem(0, &zone))) zone->GetUniqueID(&id);
  return id;
}

// The form data the extraction kept with a page, as "name=text;" pairs (empty without any).
std::string FormFields(DM::IDMDLMManager* components, IP<DM::IDMPage> page) {
  IP<DM::IDMClientDatas> datas;
  IP<DM::IDMClientData> item;
  // An absent entry is answered with S_FALSE, which FAILED does not catch, hence the comparison
  // with S_OK.
  if (FAILED(page->GetClientDatas(&datas)) || datas->Get(u"TAVRFD", u"Fields", &item) != S_OK) return "";
  IP<DM::IDMClientDataMap> stored;
  DM::IDMClientDataMap* raw = nullptr;
  EXPECT_EQ(components->CreateInstance(DM::CLSID_Corvane, IidOf<DM::IDMClientDataMap>(), reinterpret_cast<void**>(&raw)), S_OK);
  stored = raw;
  if (raw) raw->Release();
  EXPECT_EQ(item->Read(stored.get()), S_OK);
  IP<DM::ICVC_Map> map;
  // The object that was filled through its client data face is asked for its map face by way of
  // IUnknown; both pointers refer to the same data.
  map = static_cast<IUnknown*>(stored.get());
  IP<DM::ICVIter> it;
  EXPECT_EQ(map->GetIterator(&it), S_OK);
  std::string text;
  // Despite its name, IsEnd answers S_OK as long as there is an entry to read, so the loop runs
  // while it does.
  for (; it->IsEnd() == S_OK; it->Next()) {
    IP<DM::ICVVar> key, value;
    it->GetName(&key);
    it->GetValue(&value);
    text += tav::ToUtf8(TextOf(key.get())) + "=" + tav::ToUtf8(TextOf(value.get())) + ";";
  }
  return text;
}

// Follows the certainty of one unknown word through three runs: made certain by a sure opinion,
// passed over because it is certain, then recognised anew and left uncertain. Each run builds on
// the letters the one before left behind.
TEST_F(HubWorkflowTest, ProofreadingSubmitsTheWordsTheCheckerDoubtsAndMarksThem) {
  const std::string png = m_folder + "/proof.png";
  auto picture = TextPage({"ZORBLAX PAGE"});
  ASSERT_EQ(pixWrite(png.c_str(), picture.get(), IFF_PNG), 0);
  ASSERT_EQ(instant->Create(1, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddInputFile(tav::ToUtf16(png).c_str(), nullptr), S_OK);
  ASSERT_EQ(Run(), S_OK);
  // Recognition with proofreading: the unknown word goes to the handlers, the known one not;
  // a sure opinion makes the word certain.
  ASSERT_EQ(bag->SetParam("sprAutoPR", true), S_OK);
  // Set before the run, since the watcher gives its answer while the run is going on.
  watcher.checkOpinion = 4;  // CW_SURE
  ASSERT_EQ(instant->Create(5, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddPagesByState(document, 0, 0), S_OK);
  ASSERT_EQ(Run(), S_OK);
  EXPECT_NE(std::find(watcher.checked.begin(), watcher.checked.end(), u"ZORBLAX"), watcher.checked.end());
  EXPECT_EQ(std::find(watcher.checked.begin(), watcher.checked.end(), u"PAGE"), watcher.checked.end());
  LONG state = 0;
  PageAt(0)->GetState(&state);
  EXPECT_TRUE(state & DM::DM_PS_PROOFED);
  auto letters = HubLetters(PageAt(0));
  ASSERT_FALSE(letters.empty());
  // The first letter stands for its word: the 'Z' of ZORBLAX carries the certainty bit.
  EXPECT_EQ(letters.front(), std::make_pair('Z', true));
  // Proofreading alone, with the marks asked for: an unresolved word loses its certainty.
  watcher.checked.clear();
  watcher.checkOpinion = 2;
  // This type proofreads without recognising, so the letters and their certainty from the run
  // before are still in place.
  ASSERT_EQ(instant->Create(6, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddPagesByState(document, 0, 0), S_OK);
  ASSERT_EQ(bag->SetParam("sprMarkNDictW", true), S_OK);
  ASSERT_EQ(Run(), S_OK);
  EXPECT_TRUE(watcher.checked.empty());  // a certain word is not submitted again
  ASSERT_EQ(instant->Create(5, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddPagesByState(document, 0, 0), S_OK);
  // Recognising again replaces the letters and with them the old certainty, so the word is
  // doubtful once more. Proofreading is not asked for again: the test relies on the bag keeping
  // "sprAutoPR" across Create.
  ASSERT_EQ(bag->SetParam("srcReRec", true), S_OK);
  ASSERT_EQ(Run(), S_OK);
  EXPECT_FALSE(watcher.checked.empty());
  EXPECT_EQ(HubLetters(PageAt(0)).front(), std::make_pair('Z', false));
}

TEST_F(HubWorkflowTest, QuickConversionFormDataAndZoningStepsRun) {
  std::string tiff = TwoPageTiff();
  ASSERT_EQ(instant->Create(1, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddInputFile(tav::ToUtf16(tiff).c_str(), nullptr), S_OK);
  ASSERT_EQ(Run(), S_OK);
  // Quick conversion: recognised and written with the text converter when none is named.
  const std::string text = m_folder + "/quick.txt";
  ASSERT_EQ(instant->Create(14, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddPagesByState(document, 0, 0), S_OK);
  EXPECT_EQ(Run(), E_INVALIDARG);  // no file to write
  ASSERT_EQ(bag->SetParam("sqcFILENAME", tav::ToUtf16(text).c_str()), S_OK);
  // Only the file name was missing, so the same workflow runs again without a new Create.
  ASSERT_EQ(Run(), S_OK);
  EXPECT_NE(ReadFile(text).find("SECOND PAGE"), std::string::npos) << ReadFile(text);

  // Manual zoning without a template keeps the zones; a template that cannot be read fails
  // the zone step unless it may fall back.
  ASSERT_EQ(instant->Create(12, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddPagesByState(document, 0, 0), S_OK);
  EXPECT_EQ(Run(), S_OK);
  ASSERT_EQ(instant->Create(13, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddPagesByState(document, 0, 0), S_OK);
  // The file is never created. The name also stays in the bag for the second run, so the only
  // difference there is the permission to fall back.
  ASSERT_EQ(bag->SetParam("atmZoneTemplateFile", tav::ToUtf16(m_folder + "/none.zon").c_str()), S_OK);
  EXPECT_TRUE(FAILED(Run()));
  ASSERT_EQ(bag->SetParam("atmFallBackOnFail", true), S_OK);
  EXPECT_EQ(Run(), S_OK);

  // Form data: a form template of one zone over the first page's text; its field's text is
  // kept with each page it was applied to ("sfdeTempPages" 1: the first only).
  IP<DM::IDMZones> zones;
  ASSERT_EQ(PageAt(0)->GetUserZones(&zones), S_OK);
  RECT whole{};
  // The zone must cover the whole page, so that its field takes in all of the text "FIRST PAGE".
  ASSERT_TRUE(PageBoundsOf(PageAt(0), whole));
  ASSERT_EQ(AddUserZone(zones, whole), S_OK);
  BSTR title = SysAllocString(u"Title");
  // The name is tied to the zone by its unique id, not its index, so the zone has to be added
  // first. It later becomes the key in the extracted form data.
  ASSERT_EQ(PageAt(0)->SetFormFieldName(FirstZoneId(zones), title), S_OK);
  SysFreeString(title);
  const std::u16string form = tav::ToUtf16(m_folder + "/form.zon");
  ASSERT_EQ(PageAt(0)->SaveFormTemplate(form.c_str()), S_OK);
  ASSERT_EQ(instant->Create(18, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddPagesByState(document, 0, 0), S_OK);
  ASSERT_EQ(bag->SetParam("sfdeTempName", form.c_str()), S_OK);
  // SetParam also takes bools and texts, so the cast states plainly that this value is a LONG.
  ASSERT_EQ(bag->SetParam("sfdeTempPages", static_cast<LONG>(1)), S_OK);
  ASSERT_EQ(Run(), S_OK);
  EXPECT_EQ(FormFields(components.get(), PageAt(0)), "Title=FIRST PAGE;");
  // The second page was in the workflow as well; it has no fields because the template was limited
  // to one page.
  EXPECT_EQ(FormFields(components.get(), PageAt(1)), "");
}

// No pages are added to either workflow, so the refusals come from the template parameters alone
// and do not wait for a page to work on.
TEST_F(HubWorkflowTest, TemplateStepsRefuseFilesTheyCannotRead) {
  // A preprocessing template that cannot be read, and a zone step without a template.
  ASSERT_EQ(instant->Create(8, nullptr, nullptr), S_OK);
  ASSERT_EQ(bag->SetParam("sipFILENAME", u"no-such-template.tpl"), S_OK);
  EXPECT_EQ(Run(), quenbase::STS_FILEOPEN_ERR);
  ASSERT_EQ(instant->Create(13, nullptr, nullptr), S_OK);
  // No template is named at all, which is an invalid argument; a named file that cannot be opened
  // gives a file error, as above.
  EXPECT_EQ(Run(), E_INVALIDARG);
}

TEST_F(HubWorkflowTest, PagesAreRotatedAsTheParametersAsk) {
  auto size = [&](LONG index) {
    IP<DM::IDMImage> image;
    DM::DMImageInfo info{};
    EXPECT_EQ(PageAt(index)->GetImage(2, &image), S_OK);
    EXPECT_EQ(image->GetInfo(&info), S_OK);
    return std::make_pair(info.width, info.height);
  };
  ASSERT_EQ(instant->Create(1, nullptr, nullptr), S_OK);
  // Takes the page with index 0 alone out of the two-page file, so the document holds a single
  // page.
  ASSERT_EQ(instant->AddInputFilePage(tav::ToUtf16(TwoPageTiff()).c_str(), nullptr, 0), S_OK);
  ASSERT_EQ(Run(), S_OK);
  const auto upright = size(0);
  // The two sides must differ, otherwise the exchange of width and height checked after the turn
  // would prove nothing.
  ASSERT_GT(upright.first, upright.second);  // a line of text is wider than high

  ASSERT_EQ(instant->Create(8, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddPagesByState(document, 0, 0), S_OK);
  ASSERT_EQ(bag->SetParam("sliPgRot", static_cast<LONG>(2)), S_OK);  // a quarter turn clockwise
  ASSERT_EQ(bag->SetParam("sliDespckle", static_cast<LONG>(1)), S_OK);
  ASSERT_EQ(Run(), S_OK);
  // A quarter turn exchanges width and height exactly; despeckling in the same run must not alter
  // the size.
  EXPECT_EQ(size(0), std::make_pair(upright.second, upright.first));
  LONG state = 0;
  PageAt(0)->GetState(&state);
  EXPECT_TRUE(state & DM::DM_PS_PREPROCESSED);
}

TEST_F(HubWorkflowTest, TheBagsValuesReachTheStepsAndTheManagerReportsTheOrigin) {
  IP<DM::IDMWFCreator> creator;
  ASSERT_EQ(Make(DM::CLSID_DMWFCreator, creator), S_OK);
  ASSERT_EQ(creator->Init(environment), S_OK);
  ASSERT_EQ(instant->Create(5, nullptr, nullptr), S_OK);
  ASSERT_EQ(bag->SetParam("srcReRec", static_cast<LONG>(1)), S_OK);
  // A key that no step knows. The bag accepts and finds it, but it must not appear among the
  // step's parameters after Finalize.
  ASSERT_EQ(bag->SetParam("custom", static_cast<LONG>(7)), S_OK);
  ASSERT_EQ(bag->Find("custom"), S_OK);
  EXPECT_EQ(bag->Find("absent"), kNotFound);
  IP<DM::IDMWFDescription> description;
  ASSERT_EQ(instant->Finalize(true, &description), S_OK);
  LONG origin = 0;
  // The source is not asked for, since an instant workflow is not read from a file.
  ASSERT_EQ(creator->GetOrigin(&origin, nullptr), S_OK);
  EXPECT_EQ(origin, DM::DM_WO_INSTANT);
  IP<DM::IDMWFStep> step;
  IP<DM::IParams> params;
  ASSERT_EQ(description->GetStep(0, &step), S_OK);
  ASSERT_EQ(step->GetParams(&params), S_OK);
  LONG value = 0;
  EXPECT_EQ(params->GetParam("srcReRec", &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(params->GetParam("custom", &value), kNotFound);  // not a key of the step

  // A discard raises "newiwf" with type 0 and refuses additions.
  ASSERT_EQ(instant->Create(0, nullptr, nullptr), S_OK);
  // Type 0 discards the workflow, so there is nothing left to which a file could be added.
  EXPECT_EQ(instant->AddInputFile(u"x.tif", nullptr), static_cast<HRESULT>(0x8004DD09u));
  EXPECT_EQ(instant->Create(19, nullptr, nullptr), E_INVALIDARG);
}

// Saves and loads twice without ever running the workflow, which is why the paths under /data need
// not exist. The first round covers steps and objects, the second the value types of the metadata.
TEST_F(HubWorkflowTest, AWorkflowFileKeepsStepsParametersAndObjects) {
  ASSERT_EQ(instant->Create(10, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->AddInputFilePage(u"/data/in.tif", nullptr, 2), S_OK);
  ASSERT_EQ(instant->AddOutputFile(u"*", u"/data/out.txt"), S_OK);
  ASSERT_EQ(instant->SetConverter(u"Converters.Text.TXT", -1), S_OK);
  // The line break matters because workflow files are made of lines: unless it is encoded, the
  // value would be cut or its rest read as another line.
  ASSERT_EQ(bag->SetParam("sliPDFPwd", u"line\nbreak"), S_OK);
  IP<DM::IDMWFDescription> description;
  ASSERT_EQ(instant->Finalize(true, &description), S_OK);
  IP<DM::IDMWorkflow> files;
  ASSERT_EQ(Make(DM::CLSID_DMWorkflow, files), S_OK);
  ASSERT_EQ(files->Init(environment, 0, true), S_OK);
  std::u16string path = tav::ToUtf16(m_folder + "/saved.twf");
  ASSERT_EQ(files->Save(path.c_str(), description, nullptr, 1, false), S_OK);

  IP<DM::IDMWFDescription> loaded;
  ASSERT_EQ(files->Load(path.c_str(), nullptr, &loaded, 1), S_OK);
  LONG steps = 0, objects = 0;
  loaded->GetStepCount(&steps);
  loaded->GetObjectCount(&objects);
  EXPECT_EQ(steps, 4);
  // One object is the input page and one the output file, kept in the order added, so index 0
  // below is the input with page index 2.
  EXPECT_EQ(objects, 2);
  IP<DM::IDMWFStep> step;
  IP<DM::IParams> params;
  ASSERT_EQ(loaded->GetStep(0, &step), S_OK);
  ASSERT_EQ(step->GetParams(&params), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(params->GetParam("sliPDFPwd", &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"line\nbreak");
  SysFreeString(text);
  IP<DM::IDMWFObject> object;
  ASSERT_EQ(loaded->GetObjectAt(0, &object), S_OK);
  ASSERT_EQ(object->GetParams(&params), S_OK);
  LONG page = -1;
  EXPECT_EQ(params->GetParam("pindex", &page), S_OK);
  EXPECT_EQ(page, 2);
  IP<DM::IDMWFCreator> creator;
  ASSERT_EQ(Make(DM::CLSID_DMWFCreator, creator), S_OK);
  ASSERT_EQ(creator->Init(environment), S_OK);
  LONG origin = 0;
  IP<DM::ICVVar> file;
  // Now a file is reported: loading made the saved workflow the current one, in place of the
  // instant one.
  ASSERT_EQ(creator->GetOrigin(&origin, &file), S_OK);
  EXPECT_EQ(origin, DM::DM_WO_USERDEFINED);
  EXPECT_EQ(TextOf(file.get()), path);
  EXPECT_NE(std::find(watcher.names.begin(), watcher.names.end(), "WFChg"), watcher.names.end());

  // Vectors (of texts and GUIDs), bytes and GUIDs come back as they were; a handle cannot be
  // written, and refuses the save instead of being left out.
  IP<DM::IParams> metadata;
  ASSERT_EQ(loaded->GetMetaData(&metadata), S_OK);
  IP<DM::ICVVector> list;
  ASSERT_EQ(Make(DM::CLSID_Corvane, list), S_OK);
  // The texts hold a semicolon and a line break, characters that could be mistaken for separators
  // when a list is written to a file.
  for (const char16_t* item : {u"one;1", u"two\n"}) {
    IP<DM::ICVVar> element;
    ASSERT_EQ(Make(DM::CLSID_Corvane, element), S_OK);
    element->SetAsString(item);
    list->Add(element, 0);
  }
  IP<DM::ICVVar> guidElement, vector, bytes, guid;
  ASSERT_EQ(Make(DM::CLSID_Corvane, guidElement), S_OK);
  guidElement->SetAsGUID(DM::CLSID_FileName);
  list->Add(guidElement, 0);
  ASSERT_EQ(Make(DM::CLSID_Corvane, vector), S_OK);
  ASSERT_EQ(vector->SetAsVector(list, 0), S_OK);
  ASSERT_EQ(metadata->SetValue("list", vector.get()), S_OK);
  ASSERT_EQ(Make(DM::CLSID_Corvane, bytes), S_OK);
  // The zero in front would end a text at once, so the block survives only if its length is kept
  // with it.
  const BYTE block[] = {0, 0xff, 0x10};
  ASSERT_EQ(bytes->SetAsBytes(block, 3), S_OK);
  ASSERT_EQ(metadata->SetValue("block", bytes.get()), S_OK);
  ASSERT_EQ(Make(DM::CLSID_Corvane, guid), S_OK);
  ASSERT_EQ(guid->SetAsGUID(DM::CLSID_FilePages), S_OK);
  ASSERT_EQ(metadata->SetValue("class", guid.get()), S_OK);
  std::u16string again = tav::ToUtf16(m_folder + "/again.twf");
  ASSERT_EQ(files->Save(again.c_str(), loaded, nullptr, 1, false), S_OK);
  IP<DM::IDMWFDescription> reread;
  ASSERT_EQ(files->Load(again.c_str(), nullptr, &reread, 1), S_OK);
  // From here on metadata belongs to the reread description, no longer to loaded. The handle set
  // further down therefore spoils the save of reread.
  ASSERT_EQ(reread->GetMetaData(&metadata), S_OK);
  IP<DM::ICVVar> value;
  ASSERT_EQ(metadata->GetValue("list", &value), S_OK);
  IP<DM::ICVVector> items;
  ASSERT_EQ(value->GetAsVector(&items), S_OK);
  LONG n = 0;
  items->Count(&n);
  ASSERT_EQ(n, 3);
  IP<DM::ICVVar> item;
  items->Item(1, &item, 0);
  EXPECT_EQ(TextOf(item.get()), u"two\n");
  items->Item(2, &item, 0);
  const GUID* read = nullptr;
  ASSERT_EQ(item->GetAsGUID(&read), S_OK);
  // Compared at once, because read points to a value held by the item and not to a copy.
  EXPECT_EQ(*read, DM::CLSID_FileName);
  ASSERT_EQ(metadata->GetValue("block", &value), S_OK);
  const BYTE* data = nullptr;
  ULONG size = 0;
  ASSERT_EQ(value->GetAsBytes(&data, &size), S_OK);
  EXPECT_EQ(std::vector<BYTE>(data, data + size), std::vector<BYTE>(block, block + 3));
  ASSERT_EQ(metadata->GetValue("class", &value), S_OK);
  ASSERT_EQ(value->GetAsGUID(&read), S_OK);
  EXPECT_EQ(*read, DM::CLSID_FilePages);
  // A window handle means nothing outside the running process. Setting it in memory is allowed;
  // only the save refuses it.
  ASSERT_EQ(metadata->SetParam("window", reinterpret_cast<HWND>(0x1234)), S_OK);
  EXPECT_EQ(files->Save(again.c_str(), reread, nullptr, 1, false), DISP_E_TYPEMISMATCH);

  // A file naming a class the hub did not register is not read.
  std::string foreign = m_folder + "/foreign.twf";
  // The file has the proper sections and fails only for its step class, which shows that an
  // unknown class rejects the whole file.
  std::ofstream(foreign) << "[workflow]\n[step]\nclass={00000000-1111-2222-3333-444444444444}\n";
  IP<DM::IDMWFDescription> none;
  EXPECT_EQ(files->Load(tav::ToUtf16(foreign).c_str(), nullptr, &none, 1), DM::DM_E_BADWORKFLOWFILE);
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace hubtest

namespace hubtest {
namespace {

LONG LetterCount(IP<DM::IDMPage> page) {
  DM::DMLetterScope scope{0, -1, -1, -1};
  // Starts at -1 so that a failed call cannot pass for an empty page.
  LONG count = -1;
  EXPECT_EQ(page->GetLetterCount(&scope, &count), S_OK);
  return count;
}

// The runs share one document, in this order: load and recognise, save, a save that fails, open
// the saved file, and open a bad one. The last count holds only if the earlier runs left the two
// pages as they were.
TEST_F(HubWorkflowTest, ADocumentFileKeepsPagesAndLettersAndABadOneChangesNothing) {
  ASSERT_EQ(instant->Create(0x10000000 | 4 | 32, nullptr, nullptr), S_OK);  // load and recognise
  ASSERT_EQ(instant->AddInputFile(tav::ToUtf16(TwoPageTiff()).c_str(), nullptr), S_OK);
  ASSERT_EQ(Run(), S_OK);
  ASSERT_EQ(LetterCount(PageAt(0)), 10);  // "FIRST PAGE" with its space, in the hub page
  std::u16string file = tav::ToUtf16(m_folder + "/saved.tdoc");
  ASSERT_EQ(instant->Create(4, nullptr, nullptr), S_OK);
  // The second argument goes with the direction: 0 is passed for the saves and 1 for the opens.
  ASSERT_EQ(instant->SetDocumentFile(file.c_str(), 0), S_OK);
  ASSERT_EQ(Run(), S_OK);

  // A save into a folder that does not exist fails and leaves the saved file whole.
  std::u16string nowhere = tav::ToUtf16(m_folder + "/no-such-folder/saved.tdoc");
  ASSERT_EQ(instant->Create(4, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->SetDocumentFile(nowhere.c_str(), 0), S_OK);
  EXPECT_TRUE(FAILED(Run()));

  ASSERT_EQ(instant->Create(3, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->SetDocumentFile(file.c_str(), 1), S_OK);
  ASSERT_EQ(Run(), S_OK);
  auto loads = recorder.Names();
  // The recorder notes the document's events, so this shows that the load was carried through to
  // its end and not merely that the run succeeded.
  EXPECT_NE(std::find(loads.begin(), loads.end(), "EndLoad"), loads.end());

  // A file that is no document file: the open fails with the hub's code.
  std::string bad = m_folder + "/bad.tdoc";
  std::ofstream(bad) << "not a document";
  ASSERT_EQ(instant->Create(3, nullptr, nullptr), S_OK);
  ASSERT_EQ(instant->SetDocumentFile(tav::ToUtf16(bad).c_str(), 1), S_OK);
  // The step's own code comes through as the run's result, as with the missing image file.
  EXPECT_EQ(Run(), DM::DM_E_BADDOCUMENTFILE);
  LONG count = 0;
  PagesOf(document)->Count(&count);
  EXPECT_EQ(count, 2);  // the document in use is untouched
}

}  // namespace
}  // namespace hubtest
