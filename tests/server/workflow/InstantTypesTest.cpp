// Every instant workflow type and direct step bit run late bound on a one-page document of
// a few words: the engine made through the registry, each case a new document, what the run
// leaves checked (its result, the pages, the file written, the handler's events in order).
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../components/quenbase/QuenbaseTestSupport.h"
#include "WorkflowSinks.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;

using late_bound::Call;
using late_bound::Object;

constexpr LONG kDirect = 0x10000000;

struct Case {
  LONG type;
  bool withPage;        // the document's page is the run's input (AddPagesByState)
  bool imageInput;      // the image file is added as input
  const char* output;   // an output file ("" none): "txt" export, "qc" quick conversion, "doc" document
  HRESULT result;
  LONG pages;           // the document's pages afterwards
};

const Case kCases[] = {
    {1, false, true, "", S_OK, 2},
    {4, true, false, "doc", S_OK, 1},
    {5, true, false, "", S_OK, 1},  // with the default settings: recognition and proofreading
    {6, true, false, "", S_OK, 1},
    {7, true, false, "txt", S_OK, 1},
    {8, true, false, "", S_OK, 1},
    {9, true, false, "txt", S_OK, 1},
    {10, false, true, "txt", S_OK, 2},
    {12, true, false, "", S_OK, 1},
    {13, true, false, "", E_INVALIDARG, 1},  // no zone template
    {14, true, false, "qc", S_OK, 1},
    {15, false, true, "qc", S_OK, 2},
    {17, true, false, "", S_OK, 1},
    {18, true, false, "", E_INVALIDARG, 1},  // no form template
    {kDirect | 4 | 32 | 64 | 128, false, true, "txt", S_OK, 2},
    {kDirect | 2, true, false, "qc", S_OK, 1},
    {kDirect | 64, true, false, "", S_OK, 1},
    {kDirect | 8192, true, false, "", E_INVALIDARG, 1},
};

class InstantTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(workflow_sinks::StartEngine(COINIT_APARTMENTTHREADED, engine));
    CComVariant value;
    ASSERT_EQ(Call(engine, u"Documents", {}, &value), S_OK);
    documents = Object(value);
    folder = ::testing::TempDir() + "/instant-types-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    image = folder + "/page.png";
    auto page = quenbase_test::TextPage({"SMALL PAGE"});
    ASSERT_EQ(pixWrite(image.c_str(), page.get(), IFF_PNG), 0);
  }
  void TearDown() override {
    documents.Release();
    engine.Release();
    std::filesystem::remove_all(folder);
    CoUninitialize();
  }

  CComPtr<IDispatch> engine, documents;
  std::string folder, image;
};

TEST_F(InstantTypes, EveryTypeAndDirectStepRunsOnASmallPage) {
  int number = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    CComVariant value;
    ASSERT_EQ(Call(documents, u"Add", {}, &value), S_OK);
    CComPtr<IDispatch> document = Object(value);
    ASSERT_EQ(Call(document, u"LoadImage", {CComVariant(tav::ToUtf16(image).c_str())}), S_OK);
    ASSERT_EQ(Call(document, u"WFHandler", {}, &value), S_OK);
    CComPtr<IDispatch> handler = Object(value);
    auto* events = new workflow_sinks::HandlerEvents;
    const DWORD cookie = workflow_sinks::Advise(handler, IID_IWFHandlerEvents, events);
    ASSERT_NE(cookie, 0u);

    const std::string output = folder + "/out" + std::to_string(++number) + (c.output[0] == 'd' ? ".tdoc" : ".txt");
    const std::u16string outputName = tav::ToUtf16(output);
    if (std::string(c.output) == "qc") {
      ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"sqcFILENAME"), CComVariant(outputName.c_str())}), S_OK);
    }
    ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(c.type)}), S_OK);
    if (c.withPage) {
      ASSERT_EQ(Call(handler, u"AddPagesByState", {CComVariant(0L), CComVariant(0L)}), S_OK);
    }
    if (c.imageInput) {
      ASSERT_EQ(Call(handler, u"AddWFInput", {CComVariant(tav::ToUtf16(image).c_str())}), S_OK);
    }
    if (std::string(c.output) == "txt") {
      ASSERT_EQ(Call(handler, u"AddWFOutput", {CComVariant(outputName.c_str()), CComVariant(u"Converters.Text.TXT")}),
                S_OK);
    }
    if (std::string(c.output) == "doc") {
      ASSERT_EQ(Call(handler, u"AddWFOutput", {CComVariant(outputName.c_str())}), S_OK);
    }
    EXPECT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), c.result);

    ASSERT_EQ(Call(document, u"Pages", {}, &value), S_OK);
    CComPtr<IDispatch> pages = Object(value);
    ASSERT_EQ(Call(pages, u"Count", {}, &value), S_OK);
    EXPECT_EQ(value.lVal, c.pages);
    EXPECT_EQ(access(output.c_str(), F_OK) == 0, c.output[0] != 0 && SUCCEEDED(c.result));
    // The run becomes active, begins, reports each step, and ends after its last state.
    const std::vector<std::string> seen = events->TakeDistinct();
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen[0], "State3");
    EXPECT_EQ(seen[1], "Begin");
    EXPECT_EQ(seen[2], "Info");
    EXPECT_EQ(seen[seen.size() - 2], "State5");
    EXPECT_EQ(seen.back(), "End");
    workflow_sinks::Unadvise(handler, IID_IWFHandlerEvents, cookie);
    events->Release();
    EXPECT_EQ(Call(document, u"Close", {}), S_OK);
  }
}

}  // namespace

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A workflow file read again takes the handler's option word of that time, not the one saved.
TEST_F(InstantTypes, AReloadedWorkflowKeepsTheCurrentOptionWord) {
  CComVariant value;
  ASSERT_EQ(Call(documents, u"Add", {}, &value), S_OK);
  CComPtr<IDispatch> document = Object(value);
  ASSERT_EQ(Call(document, u"WFHandler", {}, &value), S_OK);
  CComPtr<IDispatch> handler = Object(value);
  const std::string first = folder + "/first.twf", second = folder + "/second.twf", third = folder + "/third.twf";
  ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(1L)}), S_OK);
  ASSERT_EQ(Call(handler, u"FinalizeWF", {CComVariant(true)}), S_OK);
  ASSERT_EQ(Call(handler, u"SaveWF", {CComVariant(tav::ToUtf16(first).c_str())}), S_OK);
  ASSERT_EQ(late_bound::Put(handler, u"WFHOption", {CComVariant(4L)}), S_OK);
  ASSERT_EQ(Call(handler, u"LoadWF", {CComVariant(tav::ToUtf16(first).c_str())}), S_OK);
  ASSERT_EQ(Call(handler, u"SaveWF", {CComVariant(tav::ToUtf16(second).c_str())}), S_OK);
  EXPECT_NE(FileText(second).find("meta.crwfhopt=i:4\n"), std::string::npos) << FileText(second);
  ASSERT_EQ(late_bound::Put(handler, u"WFHOption", {CComVariant(2L)}), S_OK);
  ASSERT_EQ(Call(handler, u"LoadWF", {CComVariant(tav::ToUtf16(second).c_str())}), S_OK);
  ASSERT_EQ(Call(handler, u"SaveWF", {CComVariant(tav::ToUtf16(third).c_str())}), S_OK);
  EXPECT_NE(FileText(third).find("meta.crwfhopt=i:2\n"), std::string::npos) << FileText(third);
  EXPECT_EQ(Call(document, u"Close", {}), S_OK);
}

}  // namespace

namespace {

// A dispatch sink that steers the run it watches: it pauses the run when it first becomes
// active, and stops it when it is active again after the client resumed it.
class Steering final : public workflow_sinks::DispatchEvents {
 public:
  HRESULT Event(DISPID id, DISPPARAMS* params) override {
    if (id == 2) SetEvent(ended);
    if (id != 7 || !params || params->cArgs < 1) return S_OK;
    CComVariant state;
    state.ChangeType(VT_I4, &params->rgvarg[0]);
    states.push_back(state.lVal);
    if (state.lVal == WFES_ACTIVE && ++actives == 1) Call(handler, u"PauseWorkflow", {CComVariant(false)});
    if (state.lVal == WFES_ACTIVE && actives == 2) Call(handler, u"StopWorkflow", {});
    if (state.lVal == WFES_PAUSED) SetEvent(paused);
    return S_OK;
  }
  CComPtr<IDispatch> handler;
  std::vector<LONG> states;
  int actives = 0;
  HANDLE paused = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Steering() override {
    CloseHandle(paused);
    CloseHandle(ended);
  }
};

bool WaitFor(HANDLE event) {
  DWORD index = 0;
  return SUCCEEDED(CoWaitForMultipleHandles(0, 60000, 1, &event, &index));
}

TEST_F(InstantTypes, PauseResumeAndStopReachADispatchSinkAsStates) {
  const std::string tiff = folder + "/pages.tif";
  for (const char* words : {"FIRST PAGE", "SECOND PAGE", "THIRD PAGE"}) {
    auto page = quenbase_test::TextPage({words});
    ASSERT_EQ(pixWriteTiff(tiff.c_str(), page.get(), IFF_TIFF_G4, words[0] == 'F' ? "w" : "a"), 0);
  }
  CComVariant value;
  ASSERT_EQ(Call(documents, u"Add", {}, &value), S_OK);
  CComPtr<IDispatch> document = Object(value);
  ASSERT_EQ(Call(document, u"WFHandler", {}, &value), S_OK);
  CComPtr<IDispatch> handler = Object(value);
  Steering* sink = new Steering;
  sink->handler = handler;
  const DWORD cookie = workflow_sinks::Advise(handler, DIID_DWFHandlerEvents, sink);
  ASSERT_NE(cookie, 0u);

  ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(1L)}), S_OK);
  ASSERT_EQ(Call(handler, u"AddWFInput", {CComVariant(tav::ToUtf16(tiff).c_str())}), S_OK);
  ASSERT_EQ(Call(handler, u"StartWorkflow", {CComVariant(false), CComVariant(2L)}), S_OK);
  ASSERT_TRUE(WaitFor(sink->paused));
  ASSERT_EQ(Call(handler, u"Running", {}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);  // a paused run does not run
  ASSERT_EQ(Call(document, u"Pages", {}, &value), S_OK);
  CComPtr<IDispatch> pages = Object(value);
  ASSERT_EQ(Call(pages, u"Count", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 1);  // paused after its first page
  // Resumed (waiting for the end); the sink stops it as soon as it is active again, which
  // takes effect at the next page boundary.
  ASSERT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), S_OK);
  EXPECT_EQ(WaitForSingleObject(sink->ended, 0), WAIT_OBJECT_0);
  const std::vector<LONG> expected = {WFES_ACTIVE, WFES_PAUSING, WFES_PAUSED, WFES_ACTIVE, WFES_CANCELLING, WFES_STOPPED};
  EXPECT_EQ(sink->states, expected);
  ASSERT_EQ(Call(pages, u"Count", {}, &value), S_OK);
  EXPECT_LT(value.lVal, 3);
  workflow_sinks::Unadvise(handler, DIID_DWFHandlerEvents, cookie);
  sink->handler.Release();
  sink->Release();
  EXPECT_EQ(Call(document, u"Close", {}), S_OK);
}

}  // namespace
