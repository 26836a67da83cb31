// A late-bound client runs instant load-image and recognise workflows through a document's
// workflow handler: the engine made through the registry, the document added to its
// Documents collection, every workflow call through IDispatch::Invoke on a single-threaded
// apartment, the events seen by a dual sink and by a dispatch sink.
#include <leptonica/allheaders.h>

#include <string>
#include <vector>

#include "../../components/quenbase/QuenbaseTestSupport.h"
#include "DMZones.h"
#include "WorkflowSinks.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;

using late_bound::Call;
using late_bound::Object;

using workflow_sinks::Advise;

// The three runs share one handler and build on each other: the recognise run takes the two pages
// that the first run loaded, and the failing run must leave the page count at two for the letter
// check at the end.
TEST(DocumentWorkflowTest, LateBoundLoadImageAndRecogniseRunsEndWithSuccessAndTheirEvents) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // Both sinks are made outside the inner block and the smart pointers inside it, so the engine,
  // document and handler are let go before the test drops its own sink references and before
  // CoUninitialize.
  auto* dual = new workflow_sinks::HandlerEvents;
  auto* dispatch = new workflow_sinks::DispatchEvents;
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
    CComPtr<IDispatch> document = Object(value);
    ASSERT_EQ(Call(document, u"WFHandler", {}, &value), S_OK);
    CComPtr<IDispatch> handler = Object(value);
    ASSERT_TRUE(handler);
    Advise(handler, IID_IWFHandlerEvents, dual);
    Advise(handler, DIID_DWFHandlerEvents, dispatch);

    // The process id keeps test processes running at the same time from writing over each other's
    // file.
    const std::string tiff = ::testing::TempDir() + "/document-pages-" + std::to_string(getpid()) + ".tif";
    auto first = quenbase_test::TextPage({"FIRST PAGE"});
    auto second = quenbase_test::TextPage({"SECOND PAGE"});
    ASSERT_EQ(pixWriteTiff(tiff.c_str(), first.get(), IFF_TIFF_G4, "w"), 0);
    // Mode "a" appends to the file that "w" has just started, so one TIFF holds both pages and a
    // single input yields two document pages.
    ASSERT_EQ(pixWriteTiff(tiff.c_str(), second.get(), IFF_TIFF_G4, "a"), 0);

    ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(1L)}), S_OK);
    ASSERT_EQ(Call(handler, u"AddWFInput", {CComVariant(tav::ToUtf16(tiff).c_str())}), S_OK);
    ASSERT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), S_OK);
    // Each step reports what it did as an information before the run's last state.
    const std::vector<std::string> order = {"State3", "Begin", "Info", "State5", "End"};
    EXPECT_EQ(dual->Take(), order);
    // These ids match the names in order one for one: 7 is a state change, 1 the begin, 3 an
    // information and 2 the end. State3 and State5 share id 7 because the state travels as an
    // argument.
    EXPECT_EQ(dispatch->ids, (std::vector<DISPID>{7, 1, 3, 7, 2}));
    // The sink belongs to this single-threaded apartment, so its events must arrive on the thread
    // that made it.
    for (DWORD thread : dispatch->threads) EXPECT_EQ(thread, GetCurrentThreadId());

    ASSERT_EQ(Call(handler, u"ClearTempParams", {}), S_OK);
    ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"srcReRec"), CComVariant(true)}), S_OK);
    ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"sprAutoPR"), CComVariant(false)}), S_OK);
    ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(5L)}), S_OK);
    // The input here is the document's own pages rather than a file, and it is added only once
    // CreateWF has made a workflow to take it.
    ASSERT_EQ(Call(handler, u"AddPagesByState", {CComVariant(0L), CComVariant(0L)}), S_OK);
    ASSERT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), S_OK);
    EXPECT_EQ(dual->Take(), order);

    // An input file that is not there is the run's result, named in the error record.
    const std::string missing = ::testing::TempDir() + "/no-such-scan.tif";
    ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(1L)}), S_OK);
    ASSERT_EQ(Call(handler, u"AddWFInput", {CComVariant(tav::ToUtf16(missing).c_str())}), S_OK);
    // The trace grows over the whole test, so its length is noted here and only the text added by
    // the failing run is searched.
    const size_t before = engine_test::Trace().size();
    EXPECT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), static_cast<HRESULT>(0x8004C601u));
    EXPECT_NE(engine_test::Trace().substr(before).find("no-such-scan.tif failed!"), std::string::npos);
    dual->Take();

    // The letters are the hub page's: ask the document's hub document for them.
    CComPtr<_IPrivateDocument> own;
    ASSERT_EQ(document->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&own)), S_OK);
    CComPtr<IUnknown> hub;
    ASSERT_EQ(own->get_DOCPtr(&hub), S_OK);
    DM::IP<DM::IDMDocument> hubDocument;
    hubDocument = hub.p;
    DM::IP<DM::IDMPages> pages;
    ASSERT_EQ(hubDocument->GetPages(&pages), S_OK);
    // Starting from zero means that a Count call that fails shows up as a wrong count, since its
    // result is not checked.
    LONG count = 0;
    pages->Count(&count);
    ASSERT_EQ(count, 2);
    for (LONG i = 0; i < count; ++i) {
      DM::IP<DM::IDMPage> page;
      ASSERT_EQ(pages->Item(i, &page), S_OK);
      DM::DMLetterScope scope{0, -1, -1, -1};
      DM::IP<DM::ICVVector> letters;
      ASSERT_EQ(page->GetLetters(&scope, &letters), S_OK);
      LONG n = 0;
      letters->Count(&n);
      std::string text;
      for (LONG k = 0; k < n; ++k) {
        DM::IP<DM::ICVVar> item;
        letters->Item(k, &item, 0);
        IUnknown* object = nullptr;
        item->GetAsObject(&object);
        DM::IP<DM::IDMLetter> letter;
        letter = object;
        // The raw reference is dropped only after letter has been assigned from it, so the object
        // stays alive during the handover.
        if (object) object->Release();
        const DM::DMLetterInfo* info = nullptr;
        ASSERT_EQ(letter->GetInfo(&info), S_OK);
        // Codes from 128 up become a question mark, because a plain cast could hide a wrong
        // letter: 0x146 would be cut to 0x46 and pass as F.
        text += static_cast<char>(info->code < 128 ? info->code : '?');
      }
      // The text is compared with its space, so the space between the words has to be a letter
      // item of its own.
      EXPECT_EQ(text, i == 0 ? "FIRST PAGE" : "SECOND PAGE");
    }
  }
  dual->Release();
  dispatch->Release();
  CoUninitialize();
}

}  // namespace
