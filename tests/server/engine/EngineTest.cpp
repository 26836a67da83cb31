// The engine as a client sees it: created through the registry, initialised, read and
// changed, its events received, and released with its last reference.
#include <string>
#include <vector>

#include "Duskmere.h"
#include "EngineClient.h"
#include "Pellwick.h"

namespace {

using namespace engine_test;

// A message-only window of a class of the tests' own.
HWND MakeWindow(DWORD style = 0, int id = 0) {
  // The class is registered on the first call and the atom is kept, because registering the same
  // class name again in one process would fail and return 0.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"EngineTestWindow";
    return RegisterClassExW(&wc);
  }();
  EXPECT_NE(atom, 0);
  // For a child window the menu argument carries the control's id, so MakeWindow(WS_CHILD, 77)
  // makes control 77. Without WS_CHILD the tests leave the id at 0.
  return CreateWindowExW(0, u"EngineTestWindow", nullptr, style, 0, 0, 0, 0, HWND_MESSAGE,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// Gives a test an engine that is created but not initialised, so that it can choose when to call
// Init and with which names. Tests may release the engine themselves to watch what the last
// reference does; they must then set the pointer to null, or TearDown would release it a second
// time.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK, not S_FALSE, is demanded: the thread must not be in COM already, which holds as long
    // as each earlier test balanced its call in TearDown.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CreateEngine(&engine), S_OK);
  }
  void TearDown() override {
    if (engine) engine->Release();
    CoUninitialize();
  }
  HRESULT Init(const OLECHAR* company = u"Maker", const OLECHAR* product = u"Product") {
    return InitEngine(engine, company, product);
  }
  // The hub's parameters, through the engine's private interface.
  DM::IP<DM::IParams> HubParams() {
    DM::IP<DM::IParams> params;
    // Without a hub, as before a successful Init, the result is an empty pointer, so callers check
    // it before use.
    DM::IP<DM::IDuskmere> hub = Hub();
    if (hub) {
      EXPECT_EQ(hub->GetParams(&params), S_OK);
    }
    return params;
  }
  // The hub, through the engine's private interface.
  DM::IP<DM::IDuskmere> Hub() {
    _IPrivateEngine* priv = nullptr;
    IUnknown* unknown = nullptr;
    DM::IP<DM::IDuskmere> hub;
    if (FAILED(engine->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&priv)))) return hub;
    // The result is not checked: a refused call leaves the pointer null, and the caller then gets
    // an empty hub. On success the reference belongs to this helper, which gives it back once hub
    // has been assigned.
    priv->get_DMPtr(&unknown);
    priv->Release();
    hub = unknown;
    if (unknown) unknown->Release();
    return hub;
  }
  IEngine* engine = nullptr;
};

// ---------------------------------------------------------------------------

TEST_F(EngineTest, OnlyTheMarkedMembersAnswerBeforeInit) {
  LONG value = 0;
  ASSERT_EQ(engine->get_Version(&value), S_OK);
  EXPECT_EQ(value, 1920);
  ASSERT_EQ(engine->get_ProcessID(&value), S_OK);
  EXPECT_EQ(static_cast<DWORD>(value), GetCurrentProcessId());
  BSTR name = nullptr, text = nullptr;
  // This lookup needs no started engine. Both strings come back as BSTRs that the caller has to
  // free.
  ASSERT_EQ(engine->GetErrorInfo(static_cast<LONG>(0x8004C408u), &name, &text), S_OK);
  EXPECT_EQ(std::u16string(name), u"API_MODULELOAD_ERR");
  EXPECT_EQ(std::u16string(text), u"OS could not load a module.");
  SysFreeString(name);
  SysFreeString(text);

  const HRESULT kNotInit = TAVR_E_ENGINEINITFAILED;
  IDispatch* object = nullptr;
  ILinks* linkList = nullptr;
  IWFDescInfo* wfDescription = nullptr;
  IDocuments* documents = nullptr;
  ISettingManager* settings = nullptr;
  IConverters* converters = nullptr;
  IUILanguages* uiLanguages = nullptr;
  IRecognitionLanguages* recognitionLanguages = nullptr;
  IModuleInfos* modules = nullptr;
  IVerticalDictionaries* verticals = nullptr;
  ISpellLanguages* spelling = nullptr;
  IBarcodeTypes* barcodes = nullptr;
  IUDManager* manager = nullptr;
  LONG_PTR handle = 0;
  BSTR path = nullptr;
  VARIANT_BOOL flag = 0;
  // Of the collections that answer without Init, the memory bitmaps are not built yet;
  // the recognition languages need the engine's session, which Init makes.
  const auto taken = [&](HRESULT hr) {
    // Drops the collection while the table is being built, so that the table keeps nothing but the
    // HRESULT and no reference is left behind.
    if (uiLanguages) uiLanguages->Release();
    uiLanguages = nullptr;
    return hr;
  };
  // The calls run in the order of the rows while the array is initialised, and the loop afterwards
  // compares the results. The rows also pin down the order of checks inside a member: a null
  // pointer gives E_POINTER from GetDialogFolderPath, but get_TimeOut looks at the engine's state
  // first and answers kNotInit.
  struct Case {
    const char* member;
    HRESULT result, expected;
  } cases[] = {
      {"UILanguages", taken(engine->get_UILanguages(&uiLanguages)), S_OK},
      {"RecognitionLanguages", engine->get_RecognitionLanguages(&recognitionLanguages), kNotInit},
      {"GetDialogFolderPath null", engine->GetDialogFolderPath(DIALOG_FOLDER_DOCOPEN, nullptr), E_POINTER},
      {"Documents", engine->get_Documents(&documents), kNotInit},
      {"ModuleInfos", engine->get_ModuleInfos(&modules), kNotInit},
      {"Scanners", engine->get_Scanners(&object), kNotInit},
      {"Converters", engine->get_Converters(&converters), kNotInit},
      {"VerticalDictionaries", engine->get_VerticalDictionaries(&verticals), kNotInit},
      {"SpellLanguages", engine->get_SpellLanguages(&spelling), kNotInit},
      {"BarcodeTypes", engine->get_BarcodeTypes(&barcodes), kNotInit},
      {"ImageFiles", engine->get_ImageFiles(&object), kNotInit},
      {"UDManager", engine->get_UDManager(&manager), kNotInit},
      {"SettingManager", engine->get_SettingManager(&settings), kNotInit},
      {"TimeOut get", engine->get_TimeOut(&value), kNotInit},
      {"TimeOut get null", engine->get_TimeOut(nullptr), kNotInit},
      {"TimeOut put", engine->put_TimeOut(10), kNotInit},
      {"WindowHandle get", engine->get_WindowHandle(&handle), kNotInit},
      {"WindowHandle put", engine->put_WindowHandle(0), kNotInit},
      {"ProductName get", engine->get_ProductName(&path), kNotInit},
      {"ProductName put", engine->put_ProductName(nullptr), kNotInit},
      {"UILang get", engine->get_UILang(&value), kNotInit},
      {"UILang put", engine->put_UILang(1), kNotInit},
      {"SetDialogFolderPath", engine->SetDialogFolderPath(DIALOG_FOLDER_DOCOPEN, nullptr), kNotInit},
      {"GetDialogFolderPath", engine->GetDialogFolderPath(DIALOG_FOLDER_DOCOPEN, &path), kNotInit},
      {"SetDefaults", engine->SetDefaults(), kNotInit},
      {"SaveSettings", engine->SaveSettings(nullptr), kNotInit},
      {"LoadSettings", engine->LoadSettings(nullptr), kNotInit},
      {"IsMultiPageFormat", engine->IsMultiPageFormat(0, &flag), kNotInit},
      {"GetWFFileInfo", engine->GetWFFileInfo(nullptr, &wfDescription), kNotInit},
      {"Links", engine->Links(LINKTYPE_INPUT, &linkList), kNotInit},
      {"Links bad type", engine->Links(static_cast<LINKTYPE>(2), &linkList), kNotInit},
      {"GetEmptyWFInfo", engine->GetEmptyWFInfo(&wfDescription), kNotInit},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.member;
  EXPECT_EQ(object, nullptr);
  // The memory bitmaps need no started engine.
  IDispatch* bitmaps = nullptr;
  EXPECT_EQ(engine->get_MemoryBitmaps(&bitmaps), S_OK);
  if (bitmaps) bitmaps->Release();
  // The refused calls above must leave their out pointers null, or a client that releases whatever
  // is not null would touch garbage.
  EXPECT_EQ(linkList, nullptr);
  EXPECT_EQ(wfDescription, nullptr);
  EXPECT_EQ(settings, nullptr);
  EXPECT_EQ(converters, nullptr);
  EXPECT_EQ(path, nullptr);

  IErrorInfo* info = nullptr;
  // Called again just to leave a known error behind: the thread holds one error object, a later
  // failure replaces it, and GetErrorInfo takes it away.
  engine->get_TimeOut(&value);
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_EQ(std::u16string(description), u"Engine not initialized.");
  SysFreeString(description);
  info->Release();

  // An engine that never ran Init writes the record once more from its destructor and
  // touches neither hub nor engine library.
  const size_t before = Count(Trace(), "Engine.IsInitialized: engine isn't initialized!");
  engine->Release();
  engine = nullptr;
  // Compared as a difference, since the refused calls above have already written the same record
  // to this trace.
  EXPECT_EQ(Count(Trace(), "Engine.IsInitialized: engine isn't initialized!"), before + 1);
  EXPECT_FALSE(HubLoaded());
  EXPECT_FALSE(EngineStarted());
}

TEST_F(EngineTest, InitAddsTheHubParametersInOrderAndASecondInitOnlyWarns) {
  ASSERT_EQ(Init(u"Maker", u"Reader"), S_OK);
  EXPECT_TRUE(HubLoaded());
  EXPECT_TRUE(EngineStarted());
  DM::IP<DM::IParams> params = HubParams();
  ASSERT_TRUE(params);
  // The position counts as well as the name: the loop below asks for the parameters by index, 0 to
  // 5.
  const char* expected[] = {"cwfpf", "uappname", "uappver", "uilang", "crsid", "uapphwnd"};
  LONG count = 0;
  ASSERT_EQ(params->GetParamCount(&count), S_OK);
  ASSERT_EQ(count, 6);
  for (LONG i = 0; i < count; ++i) {
    const char* name = nullptr;
    ASSERT_EQ(params->GetParamName(i, &name), S_OK);
    EXPECT_STREQ(name, expected[i]);
  }
  // Starts at a value that none of the checks expects, so that a getter which succeeds without
  // writing is noticed. The window below starts at 1 for the same reason, since its expected value
  // is null.
  LONG number = -1;
  EXPECT_EQ(params->GetParam("cwfpf", &number), S_OK);
  EXPECT_EQ(number, 32);
  EXPECT_EQ(params->GetParam("uilang", &number), S_OK);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(params->GetParam("crsid", &number), S_OK);
  EXPECT_EQ(number, 0);
  BSTR text = nullptr;
  EXPECT_EQ(params->GetParam("uappver", &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"16");
  SysFreeString(text);
  EXPECT_EQ(engine->get_ProductName(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Reader");
  SysFreeString(text);
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(params->GetParam("uapphwnd", &window), S_OK);
  EXPECT_EQ(window, nullptr);
  char uiLang[32] = {};
  // Asks the engine library directly, to show that Init set its language too and not just the
  // hub's parameter.
  EXPECT_EQ(kRecGetUILang(uiLang, sizeof uiLang), quenbase::REC_OK);
  EXPECT_STREQ(uiLang, "ENU");

  // The second call reports success yet ignores its arguments: the product stays "Reader", and the
  // warning in the trace is the sole sign of it.
  EXPECT_EQ(Init(u"Other", u"Other"), S_OK);
  EXPECT_NE(Trace().find("Engine.Init: engine has already initialized!"), std::string::npos);
  EXPECT_EQ(engine->get_ProductName(&text), S_OK);  // nothing was touched
  EXPECT_EQ(std::u16string(text), u"Reader");
  SysFreeString(text);
  LONG session = -1;
  _IPrivateEngine* priv = nullptr;
  ASSERT_EQ(engine->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&priv)), S_OK);
  EXPECT_EQ(priv->get_SessionID(&session), S_OK);
  EXPECT_EQ(session, 0);
  priv->Release();

  // The last reference stops everything: hub unloaded, engine library stopped.
  params.clear();
  // The test's own hold on the hub's parameters was dropped first, so what the checks below see is
  // the effect of the engine's last release.
  engine->Release();
  engine = nullptr;
  EXPECT_FALSE(HubLoaded());
  EXPECT_FALSE(EngineStarted());
}

TEST_F(EngineTest, AFailingEngineStartUnwindsWithoutQuit) {
  // A start of the test's own shows whether the server's unwinding calls kRecQuit.
  ASSERT_EQ(kRecInitW(u"Test", u"Test"), quenbase::REC_OK);
  const std::u16string tooLong(64, u'x');
  // The product name of 64 characters makes the engine library refuse the start, and its code
  // comes back from Init unchanged. As that start failed, there is nothing to balance: a kRecQuit
  // from the server would end the test's own start instead, and EngineStarted would turn false
  // below.
  EXPECT_EQ(Init(u"Maker", tooLong.c_str()), quenbase::API_PARAMETER_ERR);
  EXPECT_NE(Trace().find("Engine.Init: function kRecInit has been failed! RECERR= "), std::string::npos);
  EXPECT_FALSE(HubLoaded());
  EXPECT_TRUE(EngineStarted());  // the test's own start is still there
  LONG value = 0;
  EXPECT_EQ(engine->get_TimeOut(&value), TAVR_E_ENGINEINITFAILED);
  // Ends the test's own start. That one quit stops the library also proves that the failed Init
  // left no start behind.
  EXPECT_EQ(kRecQuit(), quenbase::REC_OK);
  EXPECT_FALSE(EngineStarted());

  ASSERT_EQ(Init(), S_OK);  // a later Init can still succeed
  EXPECT_TRUE(HubLoaded());
}

TEST_F(EngineTest, AnUnreadableFolderStoreUnwindsTheStartedEngine) {
  // A file where the company's folder belongs: the remembered folders cannot be read.
  std::filesystem::create_directories(g_folder / "config");
  // The configuration folder is the one the test environment put in XDG_CONFIG_HOME. With a plain
  // file named after the company there, no path below it can be opened.
  std::ofstream(g_folder / "config" / "Broken") << "not a folder";
  // The failure comes after the engine library has started, so here Init must undo that start
  // itself, unlike in the test above, where the start was what failed. The Win32 error arrives
  // wrapped as an HRESULT.
  EXPECT_EQ(Init(u"Broken", u"Store"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(HubLoaded());
  EXPECT_FALSE(EngineStarted());  // the start Init made was balanced
  LONG value = 0;
  EXPECT_EQ(engine->get_TimeOut(&value), TAVR_E_ENGINEINITFAILED);

  // The same engine object is used again: the failed attempt must not leave it half initialised,
  // and another company name avoids the blocked path.
  ASSERT_EQ(Init(u"Maker", u"Store"), S_OK);
  EXPECT_TRUE(EngineStarted());
}

TEST_F(EngineTest, NullOutPointersAreRefusedWithTheirRecords) {
  ASSERT_EQ(Init(), S_OK);
  _IPrivateEngine* priv = nullptr;
  ASSERT_EQ(engine->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&priv)), S_OK);
  // Each row pairs a call with the text it must leave in the trace. The calls are made while the
  // array is initialised, so the trace has to be read after it. The engine is initialised first,
  // because some members would otherwise answer with the state error before they look at the
  // pointer.
  struct Case {
    const char* record;
    HRESULT result;
  } cases[] = {
      {"Engine.get_Version: Invalid input pointer", engine->get_Version(nullptr)},
      {"Engine.get_ProcessID has been failed: NULL POINTER in out parameter", engine->get_ProcessID(nullptr)},
      {"Engine.GetErrorInfo: invalid parameter!", engine->GetErrorInfo(0, nullptr, nullptr)},
      {"Engine.get_WindowHandle: Invalid input pointer", engine->get_WindowHandle(nullptr)},
      {"Engine.get_ProductName: Invalid input pointer", engine->get_ProductName(nullptr)},
      {"Engine.get_TimeOut: Invalid input pointer", engine->get_TimeOut(nullptr)},
      {"Engine.get_UILang: invalid parameter!", engine->get_UILang(nullptr)},
      {"Engine.IsMultiPageFormat: Invalid input pointer", engine->IsMultiPageFormat(0, nullptr)},
      {"Engine.get_DialogFolderPath: invalid parameter!", engine->GetDialogFolderPath(DIALOG_FOLDER_DOCOPEN, nullptr)},
      {"Engine.get_SessionID: Invalid input pointer", priv->get_SessionID(nullptr)},
  };
  const std::string trace = Trace();
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, E_POINTER) << c.record;
    EXPECT_NE(trace.find(c.record), std::string::npos) << c.record;
  }
  EXPECT_EQ(priv->get_DMPtr(nullptr), E_POINTER);
  priv->Release();

  // The product name is the hub's "uappname"; a null name is empty.
  BSTR name = SysAllocString(u"Renamed");
  EXPECT_EQ(engine->put_ProductName(name), S_OK);
  SysFreeString(name);
  BSTR text = nullptr;
  // Reads the name from the hub and not through the engine, to show that put_ProductName writes to
  // the shared parameter rather than to a copy of the engine's own.
  ASSERT_EQ(HubParams()->GetParam("uappname", &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Renamed");
  SysFreeString(text);
  EXPECT_EQ(engine->put_ProductName(nullptr), S_OK);
  EXPECT_EQ(engine->get_ProductName(&text), S_OK);
  // A string must not be built from a null pointer, so null is turned into a visible text. The
  // check therefore tells an empty BSTR, which is expected, from a null one, which fails.
  EXPECT_EQ(std::u16string(text ? text : u"(null)"), u"");
  SysFreeString(text);
}

TEST_F(EngineTest, TimeOutGoesToTheEngineAndStopsAtItsRefusal) {
  ASSERT_EQ(Init(), S_OK);
  LONG ms = -1;
  ASSERT_EQ(engine->put_TimeOut(500), S_OK);
  ASSERT_EQ(engine->get_TimeOut(&ms), S_OK);
  EXPECT_EQ(ms, 500);
  int engineMs = 0;
  // Asking the library itself shows that the value went through to it and was not merely
  // remembered by the engine object.
  EXPECT_EQ(kRecGetTimeOut(0, &engineMs), quenbase::REC_OK);
  EXPECT_EQ(engineMs, 500);
  // A refused value must leave the old one in force, so the next read still gives 500.
  EXPECT_EQ(engine->put_TimeOut(-1), quenbase::API_PARAMETER_ERR);
  ASSERT_EQ(engine->get_TimeOut(&ms), S_OK);
  EXPECT_EQ(ms, 500);
  EXPECT_EQ(engine->get_TimeOut(nullptr), E_POINTER);
}

TEST_F(EngineTest, UILangFallsBackToEnglishOnce) {
  ASSERT_EQ(Init(), S_OK);
  DM::IP<DM::IParams> params = HubParams();
  ASSERT_TRUE(params);
  LONG lang = -1;
  ASSERT_EQ(engine->put_UILang(1), S_OK);  // German
  EXPECT_EQ(engine->get_UILang(&lang), S_OK);
  EXPECT_EQ(lang, 1);
  char code[32] = {};
  kRecGetUILang(code, sizeof code);
  EXPECT_STREQ(code, "DEU");

  const std::string before = Trace();
  // The language is tried first as 17, which the engine refuses, and then as 0. The caller still
  // gets the error of the first try, although the language has changed to English by then.
  EXPECT_EQ(engine->put_UILang(17), quenbase::API_UILANG_ERR);  // Czech: no interface language
  // The trace only grows during a test, so cutting off its earlier length leaves what this one
  // call wrote. One record for 17 and one for 0 show that the fallback runs a single time.
  const std::string calls = Trace().substr(before.size());
  EXPECT_EQ(Count(calls, "Engine.put_UILang( LANGUAGES=17"), 1u);
  EXPECT_EQ(Count(calls, "Engine.put_UILang( LANGUAGES=0"), 1u);
  EXPECT_EQ(params->GetParam("uilang", &lang), S_OK);
  EXPECT_EQ(lang, 0);
  kRecGetUILang(code, sizeof code);
  EXPECT_STREQ(code, "ENU");

  // A number outside the language list gives another error than a known language without an
  // interface, such as 17 above.
  EXPECT_EQ(engine->put_UILang(500), quenbase::API_PARAMETER_ERR);  // no such language
  EXPECT_EQ(engine->get_UILang(nullptr), E_POINTER);
}

TEST_F(EngineTest, WindowHandleMustNameAWindow) {
  ASSERT_EQ(Init(), S_OK);
  HWND window = MakeWindow();
  ASSERT_NE(window, nullptr);
  LONG_PTR handle = -1;
  EXPECT_EQ(engine->put_WindowHandle(reinterpret_cast<LONG_PTR>(window)), S_OK);
  EXPECT_EQ(engine->get_WindowHandle(&handle), S_OK);
  EXPECT_EQ(handle, reinterpret_cast<LONG_PTR>(window));
  DestroyWindow(window);
  // The handle was accepted a moment ago, but its window is gone now, so the same number is
  // refused. The check is made at the time of the call.
  EXPECT_EQ(engine->put_WindowHandle(reinterpret_cast<LONG_PTR>(window)), E_INVALIDARG);
  EXPECT_EQ(engine->put_WindowHandle(0x1234), E_INVALIDARG);
  // Zero is the exception to the rule that the handle must name a window: it takes the stored
  // window away.
  EXPECT_EQ(engine->put_WindowHandle(0), S_OK);
  EXPECT_EQ(engine->get_WindowHandle(&handle), S_OK);
  EXPECT_EQ(handle, 0);
}

TEST_F(EngineTest, DialogFoldersShareKeysAndSurviveANewEngine) {
  ASSERT_EQ(Init(u"Maker", u"Folders"), S_OK);
  // In the first two rows the folder is set under one kind and read back under another, which
  // proves that the two kinds share one stored entry: what is set for DIALOG_FOLDER_DOC2DOC_LOAD
  // is read for DIALOG_FOLDER_DOCOPEN. The third kind is read back as itself.
  struct Case {
    DIALOG_FOLDER set, get;
    const OLECHAR* path;
  } cases[] = {{DIALOG_FOLDER_DOC2DOC_LOAD, DIALOG_FOLDER_DOCOPEN, u"/data/open"},
               {DIALOG_FOLDER_DOCSAVE, DIALOG_FOLDER_DOC2DOC_SAVE, u"/data/save"},
               {DIALOG_FOLDER_WORKFLW, DIALOG_FOLDER_WORKFLW, u"/data/workflows"}};
  for (const Case& c : cases) {
    BSTR path = SysAllocString(c.path);
    EXPECT_EQ(engine->SetDialogFolderPath(c.set, path), S_OK);
    SysFreeString(path);
  }
  // Both values lie outside the accepted kinds, one above and one below. Setting and getting
  // refuse them alike, and the getter leaves the path null.
  for (auto bad : {static_cast<DIALOG_FOLDER>(11), static_cast<DIALOG_FOLDER>(-1)}) {
    BSTR path = nullptr;
    EXPECT_EQ(engine->SetDialogFolderPath(bad, nullptr), E_INVALIDARG);
    EXPECT_EQ(engine->GetDialogFolderPath(bad, &path), E_INVALIDARG);
    EXPECT_EQ(path, nullptr);
  }
  EXPECT_EQ(engine->GetDialogFolderPath(DIALOG_FOLDER_DOCOPEN, nullptr), E_POINTER);

  engine->Release();  // a new engine reads the same store
  engine = nullptr;
  ASSERT_EQ(CreateEngine(&engine), S_OK);
  // The same company and product names are needed here, as the test expects them to lead to the
  // store the first engine wrote. No save is asked for in between.
  ASSERT_EQ(Init(u"Maker", u"Folders"), S_OK);
  for (const Case& c : cases) {
    BSTR path = nullptr;
    EXPECT_EQ(engine->GetDialogFolderPath(c.get, &path), S_OK);
    EXPECT_EQ(std::u16string(path ? path : u"(null)"), c.path);
    SysFreeString(path);
  }
  BSTR path = reinterpret_cast<BSTR>(1);
  // A folder that was never set is not an error: the answer is S_FALSE, and the path, which starts
  // at 1 here, is overwritten with null.
  EXPECT_EQ(engine->GetDialogFolderPath(DIALOG_FOLDER_PREPROC, &path), S_FALSE);  // never set
  EXPECT_EQ(path, nullptr);
}

// ---------------------------------------------------------------------------
// Events.

// One log of every event both kinds of sink receive, in order.
std::vector<std::u16string> g_events;

// Receives the events through the vtable and logs them as text, "dual path|module|status". It
// lives inside the fixture, so its reference counts are constants, and it must be disconnected
// before the fixture goes.
struct DualSink final : IEngineEvents {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IEngineEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP ModuleStateChange(BSTR Path, BSTR Module, MODULESTATUS Status) override {
    // A null BSTR is logged as empty text. The status becomes one character, which works for
    // values from 0 to 9; the tests use 0, 1, 3 and 4.
    g_events.push_back(u"dual " + std::u16string(Path ? Path : u"") + u"|" + std::u16string(Module ? Module : u"") +
                       u"|" + char16_t(u'0' + Status));
    return S_OK;
  }
  STDMETHODIMP Help(HELPCALLER caller, LONG_PTR window, HELPTYPE type, LONG item) override {
    // The window is logged as 1 or 0, present or not, because the handle's value differs between
    // runs and could not stand in an expected text.
    g_events.push_back(u"dual help " + tav::ToUtf16(std::to_string(caller) + "," +
                                                    std::to_string(window != 0) + "," + std::to_string(type) +
                                                    "," + std::to_string(item)));
    return S_OK;
  }
};

struct DispatchSink final : StackObject<IDispatch> {
  // Passes the event interface's id to the base, so that QueryInterface answers for it as well as
  // for IDispatch.
  DispatchSink() : StackObject(DIID_DEngineEvents) {}
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // Invoke receives its arguments in reverse order, so the path is rgvarg[2], the module
    // rgvarg[1] and the status rgvarg[0]. Of a help request just the last argument, the item, is
    // logged. Anything with another id, count or type is logged as "?", so that a malformed event
    // fails the comparison instead of going unnoticed.
    if (dispid == 1 && p->cArgs == 3 && p->rgvarg[2].vt == VT_BSTR && p->rgvarg[1].vt == VT_BSTR &&
        p->rgvarg[0].vt == VT_I4)
      g_events.push_back(u"dispatch " + std::u16string(p->rgvarg[2].bstrVal ? p->rgvarg[2].bstrVal : u"") + u"|" +
                         std::u16string(p->rgvarg[1].bstrVal ? p->rgvarg[1].bstrVal : u"") + u"|" +
                         char16_t(u'0' + p->rgvarg[0].lVal));
    else if (dispid == 2 && p->cArgs == 4 && p->rgvarg[0].vt == VT_I4)
      g_events.push_back(u"dispatch help " + tav::ToUtf16(std::to_string(p->rgvarg[0].lVal)));
    else
      g_events.push_back(u"dispatch ?");
    return S_OK;
  }
};

// Adds an initialised engine with one sink of each kind connected. Both sinks write to the one
// global log, which is what lets the tests check the order between the two kinds.
class EngineEventsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(Init(), S_OK);
    // The log is global and may still hold what an earlier test received.
    g_events.clear();
    ASSERT_EQ(engine->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_IEngineEvents, &dualPoint), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID_DEngineEvents, &dispatchPoint), S_OK);
    ASSERT_EQ(dispatchPoint->Advise(&dispatchSink, &dispatchCookie), S_OK);  // advised first, still called last
    ASSERT_EQ(dualPoint->Advise(&dualSink, &dualCookie), S_OK);
  }
  void TearDown() override {
    // Must come before the base's TearDown, which ends COM for the thread. It leaves the engine
    // pointer null, so the base does not release it again.
    ReleaseEngine();
    EngineTest::TearDown();
  }
  // Disconnects the sinks and lets the engine go.
  void ReleaseEngine() {
    // The sinks do not count references, so the connection has to be cut while they still exist.
    // The null checks, with the pointers reset at the end, let a test call this itself before
    // TearDown does.
    if (dualPoint) dualPoint->Unadvise(dualCookie), dualPoint->Release();
    if (dispatchPoint) dispatchPoint->Unadvise(dispatchCookie), dispatchPoint->Release();
    if (container) container->Release();
    if (engine) engine->Release();
    dualPoint = dispatchPoint = nullptr;
    container = nullptr;
    engine = nullptr;
  }
  // Raises an event through the hub's event manager under the name "DLMManager", so a test can
  // choose the event and its text without loading a module. With a null text the "mName" parameter
  // is left unset.
  void RaiseModuleEvent(const char* name, const char* text) {
    DM::IP<DM::IDuskmere> hub = Hub();
    ASSERT_TRUE(hub);
    DM::IP<DM::IDMEventManager> events;
    ASSERT_EQ(hub->GetEventManager(&events), S_OK);
    DM::IP<DM::_IDMEvent> event;
    ASSERT_EQ(events->CreateEvent("DLMManager", name, &event), S_OK);
    if (text) {
      DM::IP<DM::ICVVar> value;
      ASSERT_EQ(event->GetParamForWrite("mName", &value), S_OK);
      value->SetAsStringA(text);
    }
    ASSERT_EQ(events->RaiseEvent(event), S_OK);
  }
  DualSink dualSink;
  DispatchSink dispatchSink;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* dualPoint = nullptr;
  IConnectionPoint* dispatchPoint = nullptr;
  DWORD dualCookie = 0, dispatchCookie = 0;
};

TEST_F(EngineEventsTest, ModuleEventsSplitTheTextAtTheLastBackslash) {
  // The text is split at its last backslash, which belongs to neither half. "C:\\engine\\"
  // therefore gives the path "C:\\engine" and an empty module, while "Reader.dll", having no
  // backslash, is all module and no path.
  struct Case {
    const char* event;
    const char* text;
    const char16_t* fired;  // Path|Module|Status
  } cases[] = {
      {"LMReady", "C:\\engine\\bin\\Reader.dll", u"C:\\engine\\bin|Reader.dll|0"},
      {"LMStart", "Reader.dll", u"|Reader.dll|3"},
      {"LMFailed", "C:\\engine\\", u"C:\\engine||1"},
      {"UnloadModule", nullptr, u"||4"},  // no "mName"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    g_events.clear();
    RaiseModuleEvent(c.event, c.text);
    // Both sinks get the same values, the dual one first, although the dispatch sink was connected
    // earlier.
    EXPECT_EQ(g_events, (std::vector<std::u16string>{u"dual " + std::u16string(c.fired),
                                                     u"dispatch " + std::u16string(c.fired)}));
  }
  for (const char* form : {"Dual", "Dispatch"})
    EXPECT_NE(Trace().find(std::string(form) + " event Engine.ModuleStateChange has been invoked! Parameters: "
                                               "<Path=C:\\engine\\bin> <Module=Reader.dll> <Status=0>"),
              std::string::npos)
        << form;
  g_events.clear();
  // An event name the engine does not translate must reach neither sink, even with a text that
  // could be split.
  RaiseModuleEvent("Other", "x\\y");
  EXPECT_TRUE(g_events.empty());
}

TEST_F(EngineEventsTest, TheHubComponentServiceReportsItsModules) {
  DM::IP<DM::IDuskmere> hub = Hub();
  DM::IP<DM::IDMDLMManager> components;
  ASSERT_EQ(hub->GetDLMManager(&components), S_OK);
  DM::ICVVar* value = nullptr;
  // Creating this component makes the service load its module, which the sinks see as two events:
  // status 3 and then status 0, the values that LMStart and LMReady give in the test above.
  ASSERT_EQ(components->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVar, reinterpret_cast<void**>(&value)), S_OK);
  value->Release();
  std::string folder = HubPath();
  // Cuts the file name and the slash before it, so that ".../libDuskmere.so" becomes "...", the
  // form in which the event reports the folder.
  folder.resize(folder.rfind('/'));
  const std::u16string path = tav::ToUtf16(folder);
  EXPECT_EQ(g_events, (std::vector<std::u16string>{u"dual " + path + u"|Corvane.dll|3",
                                                   u"dispatch " + path + u"|Corvane.dll|3",
                                                   u"dual " + path + u"|Corvane.dll|0",
                                                   u"dispatch " + path + u"|Corvane.dll|0"}));
}

// A help request as a user-interface component sends it.
void SendHelp(uint64_t code, int32_t caller, HWND window, int32_t kind, uint64_t item) {
  // The request lives on this stack frame and is passed by address, so it is valid no longer than
  // the call to Notify.
  pellwick::HelpRequest request{caller, 0, window, kind, 0, item};
  CNotifyHandler::GetInstance().Notify(code, &request);
}

TEST_F(EngineEventsTest, HelpRequestsAreTranslated) {
  HWND dialog = MakeWindow();
  // The two windows name themselves in different ways: this child by its id, 77, and the dialog by
  // the 88 stored in its user data below.
  HWND control = MakeWindow(WS_CHILD, 77);
  HWND gone = MakeWindow();
  ASSERT_TRUE(dialog && control && gone);
  // The number in gone stays as it was but no longer names a window, which the "destroyed window"
  // row relies on.
  DestroyWindow(gone);
  SetWindowLongW(dialog, GWLP_USERDATA, 88);  // a window without the child style names its control so
  // Pairs of a control and its help number, ended by a pair of zeros. A context request carries
  // the table's address in its item field, so the array must outlive the requests. Starting at
  // pairs + 2 leaves {99, 5090} and the end, starting at pairs + 3 just the end; control 77 is in
  // neither.
  const pellwick::HelpPair pairs[] = {{77, 5081}, {88, 1301}, {99, 5090}, {0, 0}};
  const uint64_t table = reinterpret_cast<uintptr_t>(pairs);

  // Kind 15 takes the item as a topic, 16 and 17 as the address of a table. For example, caller
  // 102 with the dialog and kind 17 finds user data 88 in the table, which gives 1301 and fires
  // "4,1,1,485". Callers 5000, 5001, 100 and 102 become 0, 1, 2 and 4, while 7 stays 7. A topic is
  // cut to its low 32 bits, so 0x100000000 + 5190 is looked up as 5190.
  struct Case {
    const char* what;
    uint64_t code;
    int32_t caller;
    HWND window;
    int32_t kind;
    uint64_t item;
    const char16_t* fired;  // caller,window,type,item; null: nothing
  } cases[] = {
      {"topic 5120", 0, 5000, dialog, 15, 5120, u"0,1,0,0"},
      {"topic without help", 0, 5000, dialog, 15, 5121, nullptr},
      {"topic in the low 32 bits", 0, 5001, dialog, 15, 0x100000000ull + 5190, u"1,1,0,1"},
      {"unknown topic", 0, 5000, dialog, 15, 4242, nullptr},
      {"caller passed on", 0, 7, dialog, 15, 5150, u"7,1,0,2"},
      {"context of a child control", 0, 100, control, 16, table, u"2,1,1,1"},
      {"context by user data", 0, 102, dialog, 17, table, u"4,1,1,485"},
      {"context without help", 0, 5000, control, 16, reinterpret_cast<uintptr_t>(pairs + 2), nullptr},
      {"control not in the table", 0, 5000, control, 16, reinterpret_cast<uintptr_t>(pairs + 3), nullptr},
      {"another code", 1, 5000, dialog, 15, 5120, nullptr},
      {"destroyed window", 0, 5000, gone, 15, 5120, nullptr},
      {"item 0", 0, 5000, dialog, 15, 0, nullptr},
      {"unknown kind", 0, 5000, dialog, 18, 5120, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_events.clear();
    SendHelp(c.code, c.caller, c.window, c.kind, c.item);
    if (!c.fired) {
      EXPECT_TRUE(g_events.empty());
      continue;
    }
    // The dispatch sink logs the item alone, so the text after the last comma is its expected
    // part: "485" out of "4,1,1,485".
    const std::u16string item = std::u16string(c.fired).substr(std::u16string(c.fired).rfind(u',') + 1);
    EXPECT_EQ(g_events, (std::vector<std::u16string>{u"dual help " + std::u16string(c.fired), u"dispatch help " + item}));
  }
  DestroyWindow(control);
  DestroyWindow(dialog);

  // Once the engine is gone, help requests reach nobody.
  ReleaseEngine();
  // The fixture's pointers are null by now, so TearDown passes over them.
  EXPECT_EQ(CNotifyHandler::GetInstance().Notify(0, nullptr), 0);
}

// ---------------------------------------------------------------------------

TEST_F(EngineTest, LateBoundClientsReachInitVersionAndDialogFolders) {
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(engine->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // Looks up one name as a script would. The cast is there because GetIDsOfNames takes pointers to
  // non-const text.
  auto id = [&](const OLECHAR* name) {
    DISPID dispid = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK) << tav::ToUtf8(name);
    return dispid;
  };
  // Late-bound clients may have stored these numbers, so a changed id would break them even if the
  // name still resolved.
  EXPECT_EQ(id(u"Init"), 0x32);
  EXPECT_EQ(id(u"Version"), 2);
  EXPECT_EQ(id(u"GetDialogFolderPath"), 0x15);

  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  // Init is invoked by number with no arguments at all, so the call succeeds only if the company
  // and product names are both optional.
  EXPECT_EQ(dispatch->Invoke(0x32, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            S_OK);  // both names take their defaults
  VariantClear(&result);
  ASSERT_EQ(dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 1920);

  BSTR folder = SysAllocString(u"/data/late");
  EXPECT_EQ(engine->SetDialogFolderPath(DIALOG_FOLDER_LOADIMG, folder), S_OK);
  SysFreeString(folder);
  VARIANT type;
  VariantInit(&type);
  type.vt = VT_I4;
  type.lVal = DIALOG_FOLDER_LOADIMG;
  // Just the folder kind is passed. The path, an out parameter in the direct call, comes back here
  // as the result of Invoke, a BSTR that VariantClear frees.
  DISPPARAMS one = {&type, nullptr, 1, 0};
  ASSERT_EQ(dispatch->Invoke(0x15, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one, &result, nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"/data/late");
  VariantClear(&result);
  dispatch->Release();

  IProvideClassInfo2* classInfo = nullptr;
  ASSERT_EQ(engine->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&classInfo)), S_OK);
  GUID source = GUID_NULL;
  // Hosts that bind late ask for this id to learn which event interface to connect to, so it has
  // to be the dispatch one, not the dual one.
  EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, DIID_DEngineEvents);
  classInfo->Release();
}

TEST_F(EngineTest, PrivateMembers) {
  _IPrivateEngine* priv = nullptr;
  ASSERT_EQ(engine->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&priv)), S_OK);
  // Starts at a value that is not null, to show that a refused call clears the pointer; the
  // session below goes from -1 to 0 in the same way.
  IUnknown* hub = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(priv->get_DMPtr(&hub), TAVR_E_ENGINEINITFAILED);
  EXPECT_EQ(hub, nullptr);
  LONG session = -1;
  EXPECT_EQ(priv->get_SessionID(&session), TAVR_E_ENGINEINITFAILED);
  EXPECT_EQ(session, 0);

  const std::string file = (g_folder / "thresholds.txt").string();
  // One line that the loader accepts and one that it does not, so that the second is what it
  // reports.
  std::ofstream(file) << "Reject=40\nnot a threshold\n";
  BSTR name = SysAllocString(tav::ToUtf16(file).c_str());
  BSTR wrong = nullptr;
  EXPECT_EQ(priv->LoadThresholdFile(name, VARIANT_TRUE, &wrong), S_OK);  // answers before Init
  EXPECT_EQ(std::u16string(wrong ? wrong : u"(null)"), u"not a threshold");
  SysFreeString(wrong);
  wrong = nullptr;
  // With VARIANT_FALSE the same file loads with the same result, but the rejected line is not
  // handed out.
  EXPECT_EQ(priv->LoadThresholdFile(name, VARIANT_FALSE, &wrong), S_OK);
  EXPECT_EQ(wrong, nullptr);
  SysFreeString(name);
  EXPECT_EQ(priv->ShowThresholdDialog(0), TAVR_E_ENGINEINITFAILED);

  ASSERT_EQ(Init(), S_OK);
  // Now that the engine is started, the state check is passed and the call ends with the code for
  // a cancelled dialog.
  EXPECT_EQ(priv->ShowThresholdDialog(0), quenbase::API_DIALOGCANCEL_WARN);
  EXPECT_EQ(priv->get_DMPtr(&hub), S_OK);
  ASSERT_NE(hub, nullptr);
  DM::IDuskmere* root = nullptr;
  // get_DMPtr hands out a plain IUnknown, and this proves that the hub is behind it. Both
  // references belong to the test and are released.
  EXPECT_EQ(hub->QueryInterface(DM::IID_IDuskmere, reinterpret_cast<void**>(&root)), S_OK);
  if (root) root->Release();
  hub->Release();
  priv->Release();

  VARIANT_BOOL multi = VARIANT_FALSE;
  // The answer depends on the format: 6 can hold several pages and 7 cannot, both with S_OK, while
  // 45 is refused with an error.
  EXPECT_EQ(engine->IsMultiPageFormat(6, &multi), S_OK);
  EXPECT_EQ(multi, VARIANT_TRUE);
  EXPECT_EQ(engine->IsMultiPageFormat(7, &multi), S_OK);
  EXPECT_EQ(multi, VARIANT_FALSE);
  EXPECT_EQ(engine->IsMultiPageFormat(45, &multi), quenbase::API_PARAMETER_ERR);
  ILinks* links = nullptr;
  // Before Init the same bad link type gave the state error; now that the engine is started, the
  // type itself is refused.
  EXPECT_EQ(engine->Links(static_cast<LINKTYPE>(2), &links), E_INVALIDARG);
}

}  // namespace
