// What a client learns of a run's pages and steps: a page added to the workflow is in it,
// busy from the run's start to its end, and reported with the step working on it and the
// step's type; the scanning and link components are busy while a step does their work.
// Asked from a step-progress sink while the run works, and before and after it.
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../../components/quenbase/QuenbaseTestSupport.h"
#include "WorkflowSinks.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using late_bound::Call;
using late_bound::Object;

const OLECHAR* const kScanning = u"{B317571E-31D5-4A58-B0E4-68455A0AA3B3}";
const OLECHAR* const kLinks = u"{BEF51190-AA85-4D18-B55E-F213A97C3F69}";
const OLECHAR* const kAnyClass = u"{00000000-0000-0000-0000-000000000000}";

// What the processing information answers about the document's first page and the
// components at a moment.
struct Snapshot {
  VARIANT_BOOL inWorkflow = VARIANT_FALSE;
  VARIANT_BOOL busy = VARIANT_FALSE;
  CComVariant stepType;
  LONG stepIndex = -2;
  VARIANT_BOOL recognising = VARIANT_FALSE;
  VARIANT_BOOL scanning = VARIANT_FALSE;
  VARIANT_BOOL linking = VARIANT_FALSE;
};

Snapshot Take(IWFHandler* handler) {
  Snapshot seen;
  CComPtr<IWFProcInfo> info;
  CComPtr<IWFDescInfo> description;
  EXPECT_EQ(handler->get_WFProcInfo(&info), S_OK);
  EXPECT_EQ(handler->get_WFDescInfo(&description), S_OK);
  if (!info || !description) return seen;
  EXPECT_EQ(description->get_PageInWF(0, &seen.inWorkflow), S_OK);
  EXPECT_EQ(info->get_PageBusy(0, &seen.busy), S_OK);
  EXPECT_EQ(info->PageProcType(0, &seen.stepType, &seen.stepIndex), S_OK);
  const HRESULT recognising = info->IsWFStepBusyEx(nullptr, nullptr, WFSTEP_RECOGNIZE, &seen.recognising);
  EXPECT_TRUE(SUCCEEDED(recognising)) << recognising;
  const HRESULT scanning = info->IsWFStepBusyEx(CComBSTR(kScanning), CComBSTR(kAnyClass), WFSTEP_UNKNOWN, &seen.scanning);
  EXPECT_TRUE(SUCCEEDED(scanning)) << scanning;
  const HRESULT links = info->IsWFStepBusyEx(CComBSTR(kLinks), CComBSTR(kAnyClass), WFSTEP_UNKNOWN, &seen.linking);
  EXPECT_TRUE(SUCCEEDED(links)) << links;
  return seen;
}

// Takes a snapshot at the first progress of step 0 past its start.
class Progress final : public late_bound::Sink<IWFStepProgressEvents, &IID_IWFStepProgressEvents> {
 public:
  STDMETHODIMP StepProgress(IWFHandler* handler, LONG step, LONG percent) override {
    if (step == 0 && percent > 0 && !taken) {
      taken = true;
      during = Take(handler);
    }
    return S_OK;
  }
  STDMETHODIMP StepStateChanged(IWFHandler*, LONG, WFEXEC_STATE) override { return S_OK; }
  bool taken = false;
  Snapshot during;
};

class PageQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(workflow_sinks::StartEngine(COINIT_APARTMENTTHREADED, engine));
    folder = ::testing::TempDir() + "/page-queries-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    image = folder + "/page.png";
    auto page = quenbase_test::TextPage({"SMALL PAGE"});
    ASSERT_EQ(pixWrite(image.c_str(), page.get(), IFF_PNG), 0);
    CComVariant value;
    ASSERT_EQ(Call(engine, u"Documents", {}, &value), S_OK);
    ASSERT_EQ(Call(Object(value), u"Add", {}, &value), S_OK);
    document = Object(value);
    ASSERT_EQ(Call(document, u"WFHandler", {}, &value), S_OK);
    ASSERT_EQ(value.pdispVal->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&handler)), S_OK);
    sink = new Progress;
    cookie = workflow_sinks::Advise(handler, IID_IWFStepProgressEvents, sink);
    ASSERT_NE(cookie, 0u);
  }
  void TearDown() override {
    if (handler) workflow_sinks::Unadvise(handler, IID_IWFStepProgressEvents, cookie);
    if (sink) sink->Release();
    handler.Release();
    if (document) {
      EXPECT_EQ(Call(document, u"Close", {}), S_OK);
    }
    document.Release();
    engine.Release();
    std::filesystem::remove_all(folder);
    CoUninitialize();
  }

  // A run watched from its start (the document's own loading runs a workflow too).
  HRESULT Run() {
    sink->taken = false;
    return Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)});
  }

  CComPtr<IDispatch> engine, document;
  CComPtr<IWFHandler> handler;
  Progress* sink = nullptr;
  DWORD cookie = 0;
  std::string folder, image;
};

TEST_F(PageQueriesTest, ADocumentPageInARecognitionRun) {
  ASSERT_EQ(Call(document, u"LoadImage", {CComVariant(tav::ToUtf16(image).c_str())}), S_OK);
  ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(5L)}), S_OK);
  ASSERT_EQ(Call(handler, u"AddPagesByState", {CComVariant(0L), CComVariant(0L)}), S_OK);

  Snapshot before = Take(handler);
  EXPECT_EQ(before.inWorkflow, VARIANT_TRUE);
  EXPECT_EQ(before.busy, VARIANT_FALSE);
  EXPECT_EQ(before.stepIndex, -1);
  EXPECT_EQ(before.recognising, VARIANT_FALSE);

  ASSERT_EQ(Run(), S_OK);
  ASSERT_TRUE(sink->taken);
  const Snapshot& during = sink->during;
  EXPECT_EQ(during.inWorkflow, VARIANT_TRUE);
  EXPECT_EQ(during.busy, VARIANT_TRUE);
  EXPECT_EQ(during.stepIndex, 0);
  ASSERT_EQ(during.stepType.vt, VT_I4);
  EXPECT_EQ(during.stepType.lVal, WFSTEP_RECOGNIZE);
  EXPECT_EQ(during.recognising, VARIANT_TRUE);
  EXPECT_EQ(during.scanning, VARIANT_FALSE);
  EXPECT_EQ(during.linking, VARIANT_FALSE);

  Snapshot after = Take(handler);
  EXPECT_EQ(after.inWorkflow, VARIANT_TRUE);  // still in the instant workflow
  EXPECT_EQ(after.busy, VARIANT_FALSE);
  EXPECT_EQ(after.stepIndex, -1);
  EXPECT_EQ(after.scanning, VARIANT_FALSE);
  EXPECT_EQ(after.linking, VARIANT_FALSE);
}

TEST_F(PageQueriesTest, ALoadRunWorksThroughTheLinks) {
  ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(1L)}), S_OK);
  ASSERT_EQ(Call(handler, u"AddWFInput", {CComVariant(tav::ToUtf16(image).c_str())}), S_OK);
  ASSERT_EQ(Run(), S_OK);
  ASSERT_TRUE(sink->taken);
  EXPECT_EQ(sink->during.linking, VARIANT_TRUE);
  EXPECT_EQ(sink->during.scanning, VARIANT_FALSE);
  EXPECT_EQ(sink->during.recognising, VARIANT_FALSE);
  Snapshot after = Take(handler);
  EXPECT_EQ(after.busy, VARIANT_FALSE);
  EXPECT_EQ(after.linking, VARIANT_FALSE);
}

}  // namespace
