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
#include <mutex>
#include <string>
#include <vector>

#include "../../components/quenbase/QuenbaseTestSupport.h"
#include "LateBound.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;

using late_bound::Call;
using late_bound::Object;

constexpr LONG kDirect = 0x10000000;

// The handler's events in order (progress left out).
class Events final : public late_bound::Sink<IWFHandlerEvents, &IID_IWFHandlerEvents> {
 public:
  STDMETHODIMP WorkflowBegin(IWFHandler*) override { return Note("Begin"); }
  STDMETHODIMP WorkflowEnd(IWFHandler*) override { return Note("End"); }
  STDMETHODIMP WorkflowInfo(IWFHandler*, WFSEVERITY, IWFInfoTag*) override { return Note("Info"); }
  STDMETHODIMP EnterInteractiveMode(IWFHandler*, LONG) override { return Note("Enter"); }
  STDMETHODIMP LeaveInteractiveMode(IWFHandler*, LONG) override { return Note("Leave"); }
  STDMETHODIMP NewWorkflowObject(IWFHandler*, IWFObject*, LONG) override { return Note("Object"); }
  STDMETHODIMP WorkflowStateChanged(IWFHandler*, WFEXEC_STATE state) override {
    return Note("State" + std::to_string(state));
  }
  // The distinct events in order (repeated informations count once).
  std::vector<std::string> Take() {
    std::lock_guard guard(lock);
    std::vector<std::string> distinct;
    for (auto& e : events)
      if (distinct.empty() || distinct.back() != e) distinct.push_back(e);
    events.clear();
    return distinct;
  }

 private:
  HRESULT Note(std::string name) {
    std::lock_guard guard(lock);
    events.push_back(std::move(name));
    return S_OK;
  }
  std::mutex lock;
  std::vector<std::string> events;
};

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
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Engine, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&engine)),
              S_OK);
    ASSERT_EQ(Call(engine, u"Init", {}), S_OK);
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
    Events* events = new Events;
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    ASSERT_EQ(handler->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_IWFHandlerEvents, &point), S_OK);
    ASSERT_EQ(point->Advise(events, &cookie), S_OK);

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
    // The run begins, reports each step, becomes active, and ends with its last state.
    const std::vector<std::string> seen = events->Take();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "Begin");
    EXPECT_EQ(seen.back(), "End");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Info"), seen.end());
    point->Unadvise(cookie);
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
