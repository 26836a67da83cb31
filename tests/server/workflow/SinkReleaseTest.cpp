// A client lets go of its document from inside one of the document's workflow events: the
// sink holds the client's only references and drops them when the run begins. Called on
// the client's single-threaded apartment (the event marshalled from the run's thread) and
// directly on the run's thread (a multi-threaded client), the release neither deadlocks
// nor frees the handler under the event it is delivering, and the run stops.
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "../../components/quenbase/QuenbaseTestSupport.h"
#include "WorkflowSinks.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using late_bound::Call;
using late_bound::Object;

// Holds the client's document and handler and drops both when the run begins; tells the
// test when the handler has let go of it in turn.
class Releasing final : public workflow_sinks::HandlerEvents {
 public:
  STDMETHODIMP WorkflowBegin(IWFHandler* raiser) override {
    Note("Begin");
    handler.Release();
    document.Release();
    // The handler that raised the event is still whole while its event is delivered.
    LONG option = -1;
    raiser->get_WFHOption(&option);
    EXPECT_EQ(option, 0);
    return S_OK;
  }
  ~Releasing() override { SetEvent(gone); }

  CComPtr<IDispatch> document, handler;
  HANDLE gone = nullptr;  // owned by the test
};

// Runs a three-page load in a document that only the sink holds, on a client thread of
// the given apartment; true when the sink was released within a minute.
bool ReleaseFromInsideTheRun(DWORD apartment, const std::string& tiff) {
  HANDLE gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool released = false;
  std::thread client([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, apartment), S_OK);
    {
      CComPtr<IDispatch> engine;
      ASSERT_EQ(CoCreateInstance(CLSID_Engine, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                 reinterpret_cast<void**>(&engine)),
                S_OK);
      ASSERT_EQ(Call(engine, u"Init", {}), S_OK);
      CComVariant value;
      ASSERT_EQ(Call(engine, u"Documents", {}, &value), S_OK);
      CComPtr<IDispatch> documents = Object(value);
      ASSERT_EQ(Call(documents, u"Add", {}, &value), S_OK);
      auto* sink = new Releasing;
      sink->gone = gone;
      sink->document = Object(value);
      ASSERT_EQ(Call(sink->document, u"WFHandler", {}, &value), S_OK);
      sink->handler = Object(value);
      value.Clear();
      ASSERT_NE(workflow_sinks::Advise(sink->handler, IID_IWFHandlerEvents, sink), 0u);
      ASSERT_EQ(Call(sink->handler, u"CreateWF", {CComVariant(1L)}), S_OK);
      ASSERT_EQ(Call(sink->handler, u"AddWFInput", {CComVariant(tav::ToUtf16(tiff).c_str())}), S_OK);
      ASSERT_EQ(Call(sink->handler, u"StartWorkflow", {CComVariant(false), CComVariant(2L)}), S_OK);
      sink->Release();  // the handler's connection holds it now
      DWORD index = 0;
      released = SUCCEEDED(CoWaitForMultipleHandles(0, 60000, 1, &gone, &index));
      // The client lets go of the engine at once. The stopped run may still be reading its
      // page: an engine stopping now waits for it, and one whose last reference the run
      // itself lets go of keeps the hub library loaded under it.
    }
    // The test's environment unloads the server module when the tests end, which no client
    // does while the module has objects: the run, and the engine it may hold, end first.
    Sleep(2000);
    CoUninitialize();
  });
  // A deadlocked client never comes back: the test ends the process rather than hang.
  std::thread watchdog([&] {
    if (WaitForSingleObject(gone, 90000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the client did not come back from releasing its document";
      std::_Exit(1);
    }
  });
  client.join();
  watchdog.join();
  CloseHandle(gone);
  return released;
}

class SinkReleaseTest : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    folder = ::testing::TempDir() + "/sink-release-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    tiff = folder + "/pages.tif";
    for (const char* words : {"FIRST PAGE", "SECOND PAGE", "THIRD PAGE"}) {
      auto page = quenbase_test::TextPage({words});
      ASSERT_EQ(pixWriteTiff(tiff.c_str(), page.get(), IFF_TIFF_G4, words[0] == 'F' ? "w" : "a"), 0);
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string folder, tiff;
};

TEST_P(SinkReleaseTest, TheLastReleaseOfADocumentInsideItsWorkflowEventStopsTheRun) {
  EXPECT_TRUE(ReleaseFromInsideTheRun(GetParam(), tiff));
}

INSTANTIATE_TEST_SUITE_P(Apartments, SinkReleaseTest,
                         ::testing::Values(static_cast<DWORD>(COINIT_APARTMENTTHREADED),
                                           static_cast<DWORD>(COINIT_MULTITHREADED)),
                         [](const auto& info) {
                           return std::string(info.param == COINIT_APARTMENTTHREADED ? "Marshalled" : "OnTheRunThread");
                         });

}  // namespace
