// What the step parameters and the processing modes change in a run, as a late-bound client
// sees it: a new document per case, small pages, the run's result, the pages it leaves, the
// files it writes and the document settings the recognition step's keys set.
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../components/quenbase/QuenbaseTestSupport.h"
#include "../../components/quenbase/scanning/SaneTestBackend.h"
#include "LateBound.h"
#include "WorkflowSinks.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using late_bound::Call;
using late_bound::Object;

// A file that can't be opened gives an empty text instead of an error, so the searches for
// expected words in it fail the test.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes the items by value because SafeArrayPutElement wants a pointer to non-const data; each
// element is copied into the array. The returned variant owns the array and destroys it when
// cleared.
CComVariant LongArray(std::vector<LONG> items) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(items.size()));
  for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) SafeArrayPutElement(array, &i, &items[static_cast<size_t>(i)]);
  CComVariant value;
  value.vt = VT_ARRAY | VT_I4;
  value.parray = array;
  return value;
}

// The step indices of the step progress events in order, each run of one index once.
class StepOrder final : public late_bound::Sink<IWFStepProgressEvents, &IID_IWFStepProgressEvents> {
 public:
  // Drops the percentage and joins repeats of one step: events for steps 0, 0, 1, 1, 0, 1 are kept
  // as 0, 1, 0, 1. A step that works through two pages in a row therefore shows up once, while a
  // return to an earlier step adds a new entry.
  STDMETHODIMP StepProgress(IWFHandler*, LONG step, LONG) override {
    std::lock_guard guard(lock);
    if (order.empty() || order.back() != step) order.push_back(step);
    return S_OK;
  }
  STDMETHODIMP StepStateChanged(IWFHandler*, LONG, WFEXEC_STATE) override { return S_OK; }
  // Moves the list out under the same lock the events use. It is meant for one call after the run,
  // since a later call can't count on finding the steps again.
  std::vector<LONG> Take() {
    std::lock_guard guard(lock);
    return std::move(order);
  }

 private:
  std::mutex lock;
  std::vector<LONG> order;
};

// Each test gets its own engine, a folder named after the process and two images of equal size,
// one with words and one blank. The tests build their documents through NewDocument and close them
// themselves; TearDown then releases the engine and deletes the folder.
class StepRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    sane_test::UseTestDevices();  // the scanner link's runs scan from SANE's test devices
    ASSERT_NO_FATAL_FAILURE(workflow_sinks::StartEngine(COINIT_APARTMENTTHREADED, engine));
    CComVariant value;
    ASSERT_EQ(Call(engine, u"Documents", {}, &value), S_OK);
    documents = Object(value);
    folder = ::testing::TempDir() + "/step-runs-" + std::to_string(getpid());
    // The result is not checked here: a folder left from an earlier test of this process will do,
    // and a missing one makes the image writes below fail.
    mkdir(folder.c_str(), 0700);
    text = folder + "/text.png";
    blank = folder + "/blank.png";
    auto page = quenbase_test::TextPage({"SMALL PAGE"});
    ASSERT_EQ(pixWrite(text.c_str(), page.get(), IFF_PNG), 0);
    // A new 1-bit image has all its bits zero, which is white at that depth, so this is an empty
    // sheet of the text page's size. pixCreate sets no resolution, so it is given here.
    PIX* empty = pixCreate(pixGetWidth(page.get()), pixGetHeight(page.get()), 1);
    pixSetResolution(empty, 300, 300);
    ASSERT_EQ(pixWrite(blank.c_str(), empty, IFF_PNG), 0);
    pixDestroy(&empty);
  }
  void TearDown() override {
    // Both pointers are dropped before CoUninitialize, since no interface pointer may be used on
    // this thread once COM is shut down.
    documents.Release();
    engine.Release();
    std::filesystem::remove_all(folder);
    CoUninitialize();
  }

  // A new document with the given images as its pages, and its handler.
  CComPtr<IDispatch> NewDocument(const std::vector<std::string>& images, CComPtr<IDispatch>& handler) {
    // The checks in here are EXPECT and not ASSERT because a fatal assertion needs a function
    // returning void. After a failure the caller may therefore get a null document or handler.
    CComVariant value;
    EXPECT_EQ(Call(documents, u"Add", {}, &value), S_OK);
    // The document gets its own reference here, because the next result written to value replaces
    // the one it holds. The pages are then loaded in the order of images; an empty list leaves a
    // document without pages.
    CComPtr<IDispatch> document = Object(value);
    for (const auto& image : images) EXPECT_EQ(Call(document, u"LoadImage", {CComVariant(tav::ToUtf16(image).c_str())}), S_OK);
    EXPECT_EQ(Call(document, u"WFHandler", {}, &value), S_OK);
    handler = Object(value);
    return document;
  }

  LONG PageCount(IDispatch* document) {
    CComVariant value;
    EXPECT_EQ(Call(document, u"Pages", {}, &value), S_OK);
    // Invoke clears the result variant before it makes the call, and here that variant holds the
    // collection being asked. The temporary pointer made by Object keeps the collection alive
    // until Count has answered.
    EXPECT_EQ(Call(Object(value), u"Count", {}, &value), S_OK);
    return value.lVal;
  }

  // Builds a path only; the file need not exist. Tests use it for files a run is to write as well
  // as for those that must stay absent.
  std::string Out(const char* name) { return folder + "/" + name; }

  CComPtr<IDispatch> engine, documents;
  std::string folder, text, blank;
};

struct Param {
  const char16_t* name;
  CComVariant value;
};

// One row of the table below: what goes into the document and the run, and what must be there
// afterwards. A row may give pages, inputs or both; files named in written are checked for their
// content too, except for .tdoc files.
struct Case {
  const char* what;
  LONG type;
  std::vector<const char*> pages;   // the document's pages: "text" or "blank"
  std::vector<const char*> inputs;  // image files added as the run's input
  std::vector<Param> params;        // temporary parameters
  const char* output;               // an output file added with the text converter ("" none)
  HRESULT result;
  LONG pages_after;
  std::vector<const char*> written;  // files the run leaves
  std::vector<const char*> absent;   // files it must not write
};

TEST_F(StepRuns, TheKeysThatActChangeWhatTheRunLeaves) {
  // The expected result when the output file is already there and sxpPROWR is set.
  const HRESULT kExists = HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  const std::vector<Case> cases = {
      {"blank pages kept", 1, {}, {"text", "blank"}, {}, "", S_OK, 2, {}, {}},
      {"blank pages left out", 1, {}, {"text", "blank"}, {{u"sliREMOVEBLANKPAGES", CComVariant(true)}}, "", S_OK, 1, {}, {}},
      {"output named by the step", 9, {"text"}, {}, {{u"sxpFNameOut", CComVariant(u"")}}, "", S_OK, 1, {"named.txt"}, {}},
      {"no output generated", 9, {"text"}, {}, {{u"sxpGenerateOutput", CComVariant(false)}}, "out.txt", S_OK, 1, {},
       {"out.txt"}},
      {"an existing file is not overwritten", 9, {"text"}, {}, {{u"sxpPROWR", CComVariant(true)}}, "kept.txt", kExists,
       1, {"kept.txt"}, {}},
      {"one file per page", 9, {"text", "text"}, {}, {{u"sxpFileOpt", CComVariant(1L)}}, "out.txt", S_OK, 2,
       {"out_1.txt", "out_2.txt"}, {"out.txt"}},
      {"one page numbered", 9, {"text"}, {}, {{u"sxpFileOpt", CComVariant(1L)}}, "out.txt", S_OK, 1, {"out_1.txt"},
       {"out.txt"}},
      {"one page unnumbered", 9, {"text"}, {}, {{u"sxpFileOpt", CComVariant(1L)}, {u"sxpSSON", CComVariant(true)}},
       "out.txt", S_OK, 1, {"out.txt"}, {"out_1.txt"}},
      {"a language that does not exist", 5, {"text"}, {}, {{u"srcLang", LongArray({999})}}, "", E_INVALIDARG, 1, {}, {}},
      {"a time stamp in the name", 9, {"text"}, {}, {{u"sxpHTStamp", CComVariant(true)}, {u"sxpTStamp", CComVariant(u"st")}},
       "out.txt", S_OK, 1, {"out_st.txt"}, {"out.txt"}},
      {"a time stamp folder", 4, {"text"}, {}, {{u"ssoAddTimeStampFolder", CComVariant(true)},
       {u"ssoTimeStampFolder", CComVariant(u"stamped")}}, "out.tdoc", S_OK, 1, {"stamped/out.tdoc"}, {"out.tdoc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What an earlier case wrote is removed first, so a file found after the run can only come
    // from that run. The list has to name each file the table mentions, or a leftover could
    // satisfy or break a later case.
    std::filesystem::remove_all(folder + "/stamped");
    for (const char* name : {"named.txt", "out.txt", "out_1.txt", "out_2.txt", "kept.txt", "out_st.txt", "out.tdoc"})
      unlink(Out(name).c_str());
    // Written anew for each case, so the case that names it as output meets an existing file with
    // known content, and a run that overwrote it would show in the text.
    std::ofstream(Out("kept.txt")) << "kept";
    std::vector<std::string> images;
    for (const char* p : c.pages) images.push_back(p[0] == 't' ? text : blank);
    CComPtr<IDispatch> handler;
    CComPtr<IDispatch> document = NewDocument(images, handler);
    // "sxpFileOpt" goes back into the engine's settings at the end of a run, and from them
    // into the next workflow: each case starts from one file.
    ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"sxpFileOpt"), CComVariant(0L)}), S_OK);
    // These come after the reset above, so a case that gives sxpFileOpt the value 1 overrides the
    // 0. They are set before CreateWF, as in the other tests here.
    for (const Param& p : c.params) {
      CComVariant value = p.value;
      // The folder's name is known only at run time, so the table holds a placeholder for this key
      // and the real path is put in here.
      if (std::u16string(p.name) == u"sxpFNameOut") value = CComVariant(tav::ToUtf16(Out("named.txt")).c_str());
      ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(p.name), value}), S_OK);
    }
    ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(c.type)}), S_OK);
    // The cases that bring their images as inputs start from a document without pages, so there
    // are none to add.
    if (!c.pages.empty()) {
      ASSERT_EQ(Call(handler, u"AddPagesByState", {CComVariant(0L), CComVariant(0L)}), S_OK);
    }
    for (const char* input : c.inputs) {
      ASSERT_EQ(Call(handler, u"AddWFInput", {CComVariant(tav::ToUtf16(input[0] == 't' ? text : blank).c_str())}), S_OK);
    }
    if (c.output[0]) {
      // A .tdoc output is added without a converter name; the other outputs name the text
      // converter.
      const bool documentFile = std::string(c.output).find(".tdoc") != std::string::npos;
      ASSERT_EQ(Call(handler, u"AddWFOutput",
                     {CComVariant(tav::ToUtf16(Out(c.output)).c_str()),
                      CComVariant(documentFile ? u"" : u"Converters.Text.TXT")}),
                S_OK);
    }
    // The first argument is true so that the run is over when the call returns: the pages and
    // files are checked straight after it. A wrong result doesn't end the test, so the remaining
    // checks still run and the document is closed.
    EXPECT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), c.result);
    EXPECT_EQ(PageCount(document), c.pages_after);
    for (const char* name : c.written) {
      EXPECT_EQ(access(Out(name).c_str(), F_OK), 0) << name;
      // Three kinds of check: the kept file must still hold its old text, a .tdoc file need only
      // exist, and the other files must contain a word of the recognised page.
      if (std::string(name) == "kept.txt") {
        EXPECT_EQ(FileText(Out(name)), "kept");
      } else if (std::string(name).find(".tdoc") == std::string::npos) {
        EXPECT_NE(FileText(Out(name)).find("SMALL"), std::string::npos) << name;
      }
    }
    for (const char* name : c.absent) EXPECT_NE(access(Out(name).c_str(), F_OK), 0) << name;
    EXPECT_EQ(Call(document, u"Close", {}), S_OK);
  }
}

// The objects a run makes, as NewWorkflowObject hands them out: the file and the step.
class NewObjects final : public late_bound::Sink<IWFHandlerEvents, &IID_IWFHandlerEvents> {
 public:
  STDMETHODIMP WorkflowBegin(IWFHandler*) override { return S_OK; }
  STDMETHODIMP WorkflowEnd(IWFHandler*) override { return S_OK; }
  STDMETHODIMP WorkflowInfo(IWFHandler*, WFSEVERITY, IWFInfoTag*) override { return S_OK; }
  STDMETHODIMP EnterInteractiveMode(IWFHandler*, LONG) override { return S_OK; }
  STDMETHODIMP LeaveInteractiveMode(IWFHandler*, LONG) override { return S_OK; }
  // Records one entry per event, with an empty name where the object is null or doesn't give its
  // file name as a string. The object is asked before the lock is taken, so the mutex isn't held
  // during a call into the engine.
  STDMETHODIMP NewWorkflowObject(IWFHandler*, IWFObject* object, LONG step) override {
    CComVariant file;
    CComPtr<IDispatch> late;
    if (object) object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late));
    if (late) late_bound::Invoke(late, u"Parameter", DISPATCH_PROPERTYGET, {CComVariant(u"fname")}, &file);
    std::lock_guard guard(lock);
    seen.emplace_back(file.vt == VT_BSTR ? tav::ToUtf8(file.bstrVal) : "", step);
    return S_OK;
  }
  STDMETHODIMP WorkflowStateChanged(IWFHandler*, WFEXEC_STATE) override { return S_OK; }
  // Guards seen, which is public: a reader has to take this lock itself, as the test does.
  std::mutex lock;
  std::vector<std::pair<std::string, LONG>> seen;
};

// A file the export step names itself becomes a workflow object the client is told of.
TEST_F(StepRuns, AFileTheStepNamesItselfIsANewWorkflowObject) {
  CComPtr<IDispatch> handler;
  CComPtr<IDispatch> document = NewDocument({text}, handler);
  // The sink starts with a reference count of 1, which belongs to the test and is given back by
  // the Release at the end. The connection holds a reference of its own from Advise to Unadvise.
  NewObjects* objects = new NewObjects;
  CComPtr<IConnectionPointContainer> container;
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  ASSERT_EQ(handler->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  ASSERT_EQ(container->FindConnectionPoint(IID_IWFHandlerEvents, &point), S_OK);
  ASSERT_EQ(point->Advise(objects, &cookie), S_OK);
  const std::string file = Out("named.txt");
  // The path is given to the step as a parameter and no AddWFOutput follows, so the object
  // reported below must come from the step itself.
  ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"sxpFNameOut"), CComVariant(tav::ToUtf16(file).c_str())}), S_OK);
  ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(9L)}), S_OK);
  ASSERT_EQ(Call(handler, u"AddPagesByState", {CComVariant(0L), CComVariant(0L)}), S_OK);
  ASSERT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), S_OK);
  {
    // The inner block ends the lock before Unadvise and Release, since the last release deletes
    // the sink together with this mutex.
    std::lock_guard guard(objects->lock);
    // The whole list is compared, so a second event or another step index fails the test: one
    // object, the named file, from step 1.
    EXPECT_EQ(objects->seen, (std::vector<std::pair<std::string, LONG>>{{file, 1}}));
  }
  point->Unadvise(cookie);
  objects->Release();
  EXPECT_EQ(Call(document, u"Close", {}), S_OK);
}

// A document saved before is saved to its own file again.
TEST_F(StepRuns, ADocumentIsSavedToItsSource) {
  CComPtr<IDispatch> handler;
  CComPtr<IDispatch> document = NewDocument({text}, handler);
  const std::string source = Out("source.tdoc");
  // Saving gives the document the source file that the second run is to find again. The file is
  // deleted right after, so its presence later proves that a run wrote it.
  ASSERT_EQ(Call(document, u"Save", {CComVariant(tav::ToUtf16(source).c_str())}), S_OK);
  ASSERT_EQ(unlink(source.c_str()), 0);
  ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(4L)}), S_OK);
  // CreateWF accepts the workflow without an output; it is the start that reports the missing file
  // name, and nothing may have been written.
  EXPECT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), E_INVALIDARG);  // no file named
  EXPECT_NE(access(source.c_str(), F_OK), 0);
  // The workflow is created a second time after the parameter is set, and this run succeeds with
  // still no output named.
  ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"ssoSaveToSource"), CComVariant(true)}), S_OK);
  ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(4L)}), S_OK);
  EXPECT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), S_OK);
  EXPECT_EQ(access(source.c_str(), F_OK), 0);
  EXPECT_EQ(Call(document, u"Close", {}), S_OK);
}

// The recognition step's keys become the document's recognition settings, and a page
// without zones gets one over the whole page.
TEST_F(StepRuns, RecognitionKeysSetTheDocumentsSettings) {
  CComPtr<IDispatch> handler;
  CComPtr<IDispatch> document = NewDocument({text}, handler);
  // The four keys are set on the handler before the workflow exists. The first three are read back
  // below from properties of the document, the fourth from the zones of its page.
  ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"srcRejCh"), CComVariant(u"#")}), S_OK);
  ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"srcOptSp"), CComVariant(true)}), S_OK);
  ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"srcPColT"), CComVariant(true)}), S_OK);
  ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"srcFullPageZone"), CComVariant(true)}), S_OK);
  ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(5L)}), S_OK);
  ASSERT_EQ(Call(handler, u"AddPagesByState", {CComVariant(0L), CComVariant(0L)}), S_OK);
  ASSERT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), S_OK);
  CComVariant value;
  ASSERT_EQ(Call(document, u"RejectionSymbol", {}, &value), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(value.bstrVal), u"#");
  ASSERT_EQ(Call(document, u"TradeOff", {}, &value), S_OK);
  // The property's integer type isn't part of what is tested, so the value is converted to VT_I4
  // before lVal is read.
  ASSERT_EQ(value.ChangeType(VT_I4), S_OK);
  EXPECT_EQ(value.lVal, 2);  // TO_FAST
  ASSERT_EQ(Call(document, u"RetainColors", {}, &value), S_OK);
  ASSERT_EQ(value.ChangeType(VT_I4), S_OK);
  EXPECT_EQ(value.lVal, 1);  // RC_YES
  // The page got one user zone, and its words were read in it.
  ASSERT_EQ(Call(document, u"Pages", {}, &value), S_OK);
  CComPtr<IDispatch> pages = Object(value);
  // Items are counted from 0, so this is the document's one page.
  ASSERT_EQ(Call(pages, u"Item", {CComVariant(0L)}, &value), S_OK);
  CComPtr<IDispatch> page = Object(value);
  ASSERT_EQ(Call(page, u"UserZones", {}, &value), S_OK);
  CComPtr<IDispatch> zones = Object(value);
  ASSERT_EQ(Call(zones, u"Count", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 1);
  EXPECT_EQ(Call(document, u"Close", {}), S_OK);
}

// The flat and linear modes take each page through the recognition and proofreading steps
// before the next page; the real mode runs each step over all pages.
TEST_F(StepRuns, FlatAndLinearModesTakeEachPageThroughTheWholeWorkflow) {
  // The expected orders are for two pages and two steps, as StepOrder records them. Modes 1 and 3
  // give 0, 1 for the first page and 0, 1 again for the second; mode 2 finishes step 0 on both
  // pages before step 1, which is joined to 0, 1.
  const struct {
    LONG mode;
    std::vector<LONG> order;
  } cases[] = {{1, {0, 1, 0, 1}}, {2, {0, 1}}, {3, {0, 1, 0, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    CComPtr<IDispatch> handler;
    CComPtr<IDispatch> document = NewDocument({text, text}, handler);
    // A new sink and document for each mode, so the recorded order holds the steps of one run. The
    // sink is connected after NewDocument has loaded the images, so events from the loading don't
    // reach it.
    StepOrder* order = new StepOrder;
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    ASSERT_EQ(handler->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_IWFStepProgressEvents, &point), S_OK);
    ASSERT_EQ(point->Advise(order, &cookie), S_OK);
    ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"sprAutoPR"), CComVariant(true)}), S_OK);
    ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(5L)}), S_OK);
    ASSERT_EQ(Call(handler, u"AddPagesByState", {CComVariant(0L), CComVariant(0L)}), S_OK);
    EXPECT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(c.mode)}), S_OK);
    EXPECT_EQ(order->Take(), c.order);
    // Both pages were read.
    CComVariant value;
    ASSERT_EQ(Call(document, u"Pages", {}, &value), S_OK);
    CComPtr<IDispatch> pages = Object(value);
    ASSERT_EQ(Call(pages, u"CountByState", {CComVariant(0x2L), CComVariant(0x2L)}, &value), S_OK);
    EXPECT_EQ(value.lVal, 2);
    // The connection is ended before the test gives up its own reference, so no event can reach a
    // sink that has been deleted.
    point->Unadvise(cookie);
    order->Release();
    EXPECT_EQ(Call(document, u"Close", {}), S_OK);
  }
}

}  // namespace

namespace {

// The link of that direction and name, as Engine.Links lists it: its IID.
std::u16string LinkIID(IDispatch* engine, LONG direction, const std::u16string& name) {
  // Walks the collection by index and returns the IID of the first link whose name matches
  // exactly. An empty string means that the list couldn't be had or holds no such link.
  CComVariant value;
  if (FAILED(Call(engine, u"Links", {CComVariant(direction)}, &value))) return {};
  // Keeps the collection in a pointer of its own, since value is reused for the count on the next
  // line.
  CComPtr<IDispatch> links = Object(value);
  Call(links, u"Count", {}, &value);
  const LONG count = value.lVal;
  for (LONG i = 0; i < count; ++i) {
    CComVariant item, text;
    Call(links, u"Item", {CComVariant(i)}, &item);
    CComPtr<IDispatch> link = Object(item);
    Call(link, u"Name", {}, &text);
    // The name is compared first; then text is reused for the IID, so after a match it holds what
    // is returned. The return copies the string before the variant frees it.
    if (text.vt == VT_BSTR && std::u16string(text.bstrVal) == name && SUCCEEDED(Call(link, u"IID", {}, &text)))
      return text.bstrVal;
  }
  return {};
}

// CreateWF's link types: the input link chooses the step that reads the pages (and adds it
// where the type has none), the output link the converter (and an export step), which
// writes the file the export step is given.
TEST_F(StepRuns, LinkTypesChooseTheStepsThatReadAndWrite) {
  // The identifiers are looked up by name instead of written out; direction 0 lists the input
  // links, 1 the output links.
  const std::u16string images = LinkIID(engine, 0, u"Image files"), scanners = LinkIID(engine, 0, u"Scanners");
  const std::u16string pdf = LinkIID(engine, 1, u"PDF text"), txt = LinkIID(engine, 1, u"Text");
  // LinkIID answers with an empty string for a link it doesn't find, so the test stops here before
  // the table is built from one.
  ASSERT_FALSE(images.empty());
  ASSERT_FALSE(scanners.empty());
  ASSERT_FALSE(pdf.empty());
  ASSERT_FALSE(txt.empty());
  const struct {
    const char* what;
    LONG type;
    std::u16string in, out;
    bool input;          // the image file added as input
    const char* output;  // the file the export step is to write ("sxpFNameOut"; "" none)
    // Two results because a link can be refused when the workflow is created: result is compared
    // only where created is a success code.
    HRESULT created, result;
    // A case whose input link reads or scans a page ends with 2, the others keep the 1 they
    // started with.
    LONG pages;                 // the document's pages afterwards (it starts with one)
    const char* begins;         // what the output file begins with ("" no file)
  } cases[] = {
      {"the output link's converter", 9, u"", pdf, false, "out.pdf", S_OK, S_OK, 1, "%PDF"},
      {"an export step for the output link", 5, u"", pdf, false, "out.pdf", S_OK, S_OK, 1, "%PDF"},
      {"a load step for the input link, reading its path", 5, images, u"", false, "", S_OK, S_OK, 2, ""},
      {"the direct link bits", 0x10000000 | 1 | 32 | 256, images, txt, false, "out.txt", S_OK, S_OK, 2, "SMALL"},
      {"the scanner link scans instead of loading", 1, scanners, u"", false, "", S_OK, S_OK, 2, ""},
      {"an output link as input", 9, txt, u"", false, "", E_INVALIDARG, S_OK, 1, ""},
      {"an unknown link", 9, u"{00000000-1111-2222-3333-444444444444}", u"", false, "", E_INVALIDARG, S_OK, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Several cases write the same file names, so those from the case before are removed.
    for (const char* name : {"out.pdf", "out.txt"}) unlink(Out(name).c_str());
    CComPtr<IDispatch> handler;
    CComPtr<IDispatch> document = NewDocument({text}, handler);
    if (c.output[0]) {
      ASSERT_EQ(Call(handler, u"SetTempParam",
                     {CComVariant(u"sxpFNameOut"), CComVariant(tav::ToUtf16(Out(c.output)).c_str())}),
                S_OK);
    }
    // Set for each case, whether or not it has an input link. It is the only place the image's
    // path is given to the run, as no case adds the file as input.
    ASSERT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"silPPATH"), CComVariant(tav::ToUtf16(text).c_str())}),
              S_OK);
    ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(c.type), CComVariant(c.in.c_str()), CComVariant(c.out.c_str())}),
              c.created);
    // Where CreateWF refuses the links nothing is started, and the page count below confirms that
    // the document still has its one page.
    if (SUCCEEDED(c.created)) {
      ASSERT_EQ(Call(handler, u"AddPagesByState", {CComVariant(0L), CComVariant(0L)}), S_OK);
      if (c.input) {
        ASSERT_EQ(Call(handler, u"AddWFInput", {CComVariant(tav::ToUtf16(text).c_str())}), S_OK);
      }
      EXPECT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), c.result);
    }
    EXPECT_EQ(PageCount(document), c.pages);
    if (c.begins[0]) {
      // On a mismatch the message shows the first 40 characters of the file, enough to tell an
      // empty file from one of another format.
      EXPECT_NE(FileText(Out(c.output)).find(c.begins), std::string::npos) << FileText(Out(c.output)).substr(0, 40);
    }
    EXPECT_EQ(Call(document, u"Close", {}), S_OK);
  }
}

}  // namespace
