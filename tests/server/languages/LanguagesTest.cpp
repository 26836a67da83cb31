// Recognition languages, barcode types, vertical dictionaries, modules, spelling and
// user-interface languages of the engine.
#include <atomic>
#include <thread>

#include "LanguagesClient.h"

namespace {

using namespace languages_test;

// Exercises the engine's collections of languages, barcode types, dictionaries and modules as a
// COM client meets them: early bound, by name through IDispatch, through enumerators and through
// event sinks. Some results are cross-checked with kRec calls on session 0. The language tests
// share a fixture that holds the collection and puts English alone back before the engine goes;
// the later tests need only an initialised engine and fetch their collection themselves. A
// recurring pattern is to check the count, then some items, then the positions just outside the
// valid range.
constexpr LANGUAGES kGerman = LANG_GER;

// Sinks of both event interfaces, recording (language, enabled) in order.
class LanguageSink : public IRecognitionLanguagesEvents, public IDispatch {
 public:
  // Both bases bring their own IUnknown, so each interface must be answered with the cast to its
  // own base. IUnknown itself is answered through the same base each time, which keeps the
  // object's COM identity stable.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IRecognitionLanguagesEvents)
      *ppv = static_cast<IRecognitionLanguagesEvents*>(this);
    else if (riid == IID_IDispatch || riid == DIID_DRecognitionLanguagesEvents)
      *ppv = static_cast<IDispatch*>(this);
    else
      return (*ppv = nullptr), E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  // Counts but does not delete, because the sink lives on the stack of the test. The count starts
  // at 1 for that owner.
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  STDMETHODIMP LanguageChanged(LANGUAGES language, VARIANT_BOOL enabled) override {
    // The language is written as its number, so German switched on is recorded as "dual 1 on".
    events.push_back("dual " + std::to_string(language) + (enabled == VARIANT_TRUE ? " on" : " off"));
    return S_OK;
  }
  // The events are told apart by dispatch identifier in Invoke, so type information and name
  // lookup can stay unimplemented.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    // Dispatch arguments arrive in reverse order: the language, declared first, is at index 1 and
    // the enabled flag at index 0. Calls with another identifier or argument count are accepted
    // without being recorded.
    if (id == 100 && params->cArgs == 2)
      events.push_back("dispatch " + std::to_string(params->rgvarg[1].lVal) +
                       (params->rgvarg[0].boolVal == VARIANT_TRUE ? " on" : " off"));
    return S_OK;
  }
  std::vector<std::string> events;

 private:
  std::atomic<ULONG> m_refs{1};
};

// Holds the engine's recognition languages for a test. Tests may switch languages freely, because
// TearDown sets the whole collection back.
class Languages : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    languages = Collection(&IEngine::get_RecognitionLanguages);
    ASSERT_TRUE(languages);
  }
  void TearDown() override {
    // The collection is null when a test has released it itself, as the one that replaces the
    // engine does; then there is nothing to reset here.
    if (languages) {
      // Everything goes off before English goes on, so the result is English alone whatever the
      // test had enabled.
      languages->DisableAll();
      CComPtr<IRecognitionLanguage> english;
      if (SUCCEEDED(languages->get_Item(LANG_ENG, &english))) english->put_Enabled(VARIANT_TRUE);
    }
    // Has to happen before the base class releases the engine and leaves COM.
    languages.Release();
    EngineFixture::TearDown();
  }
  // Fetches a new item on each call, so the answer comes from the state behind the collection and
  // not from an item object the test has already used.
  VARIANT_BOOL Enabled(LONG language) {
    CComPtr<IRecognitionLanguage> item;
    EXPECT_EQ(languages->get_Item(language, &item), S_OK);
    VARIANT_BOOL enabled = 0;
    EXPECT_EQ(item->get_Enabled(&enabled), S_OK);
    return enabled;
  }
  CComPtr<IRecognitionLanguages> languages;
};

TEST_F(Languages, BeforeInitTheEngineHasNoRecognitionLanguagesAndKeepsNone) {
  IEngine* fresh = nullptr;
  engine->Release();  // the one engine of the process goes, a new one comes
  // Cleared at once, so that TearDown does not release the old engine a second time if an
  // assertion ends the test before the new one is stored.
  engine = nullptr;
  // The collection belongs to the old engine and must be let go before another engine is created.
  languages.Release();
  ASSERT_EQ(CreateEngine(&fresh), S_OK);
  IRecognitionLanguages* object = nullptr;
  EXPECT_EQ(fresh->get_RecognitionLanguages(&object), TAVR_E_ENGINEINITFAILED);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(InitEngine(fresh, u"Maker", u"Product"), S_OK);
  // The same engine object that refused a moment ago now delivers, so the earlier failure is not
  // remembered.
  ASSERT_EQ(fresh->get_RecognitionLanguages(&object), S_OK);
  object->Release();
  // Hands the new engine to the fixture, whose TearDown releases it.
  engine = fresh;
}

TEST_F(Languages, ListsTheEnginesLanguagesWithTheirDescriptions) {
  LONG count = 0;
  ASSERT_EQ(languages->get_Count(&count), S_OK);
  EXPECT_EQ(count, 125);
  CComPtr<IRecognitionLanguage> german;
  ASSERT_EQ(languages->get_Item(kGerman, &german), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(german->get_Name(&text), S_OK);
  // Text frees the string it is given, so the same variable can take the next result without a
  // leak.
  EXPECT_EQ(Text(text), u"German");
  ASSERT_EQ(german->get_Name_639_1(&text), S_OK);
  EXPECT_EQ(Text(text), u"de");
  ASSERT_EQ(german->get_Name_639_2B(&text), S_OK);
  // ISO 639-2/B and 639-3 differ for German, "ger" against "deu", so two properties mixed up would
  // show here.
  EXPECT_EQ(Text(text), u"ger");
  ASSERT_EQ(german->get_Name_639_3(&text), S_OK);
  EXPECT_EQ(Text(text), u"deu");
  ASSERT_EQ(german->get_Name_Win(&text), S_OK);
  EXPECT_EQ(Text(text), u"DEU");
  LONG id = 0;
  ASSERT_EQ(german->get_WinLangID(&id), S_OK);
  // A Windows language identifier holds the sublanguage above the low ten bits: 1 * 1024 + 7 =
  // 1031 = 0x0407, German as used in Germany.
  EXPECT_EQ(id, 0x0407);
  // This value and the MTX_FLAG below differ from the expected results, so a getter that succeeds
  // without writing is noticed.
  BASIC_LANGUAGE_CHARSET group = B_OTH;
  ASSERT_EQ(german->get_LanguageGroup(&group), S_OK);
  EXPECT_EQ(group, B_LAT);
  RM_FLAGS modules = MTX_FLAG;
  ASSERT_EQ(german->get_UsableModule(&modules), S_OK);
  EXPECT_EQ(modules, MRDXB_RM_FLAG);

  CComPtr<IRecognitionLanguage> item;
  // With 125 languages the valid positions are 0 to 124; these are the nearest ones on either
  // side.
  for (LONG bad : {125, -1}) {
    EXPECT_EQ(languages->get_Item(bad, &item), DISP_E_BADINDEX) << bad;
    // Error information is kept per thread and GetErrorInfo takes it away, so each failing call is
    // followed by its own read.
    EXPECT_EQ(TakeErrorGuid(), IID_IRecognitionLanguages);
  }
  EXPECT_EQ(german->get_Name(nullptr), E_POINTER);

  CComPtr<IUnknown> unknown;
  ASSERT_EQ(languages->get__NewEnum(&unknown), S_OK);
  // A plain copy without a reference of its own. The refused call must leave it alone, since the
  // object still belongs to the smart pointer.
  IUnknown* again = unknown;
  EXPECT_EQ(languages->get__NewEnum(&again), E_POINTER);  // an out pointer that holds one
  CComPtr<IEnumVARIANT> items;
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  LONG expected = 0;
  // Clear in the loop step releases the item before Next writes the following one into the same
  // variant. The counter doubles as the expected ID: the enumerator has to deliver 0, 1, 2 and so
  // on up to 124, leaving the counter at 125.
  for (CComVariant v; items->Next(1, &v, nullptr) == S_OK; v.Clear(), ++expected) {
    CComPtr<IRecognitionLanguage> language;
    ASSERT_EQ(v.pdispVal->QueryInterface(IID_IRecognitionLanguage, reinterpret_cast<void**>(&language)), S_OK);
    LANGUAGES value = LANG_NO;
    ASSERT_EQ(language->get_ID(&value), S_OK);
    EXPECT_EQ(value, expected);
  }
  EXPECT_EQ(expected, 125);

  CComPtr<IEngine> owner;
  ASSERT_EQ(german->get_Engine(&owner), S_OK);
  EXPECT_EQ(owner.p, engine);
  // A pointer that is neither null nor usable; it is not dereferenced and only shows that the
  // failing call resets its out parameter to null.
  IDocument* document = reinterpret_cast<IDocument*>(1);
  EXPECT_EQ(german->get_Document(&document), E_NOINTERFACE);
  EXPECT_EQ(document, nullptr);
}

TEST_F(Languages, ChangesFireEventsToDualSinksThenDispatchSinks) {
  LanguageSink sink;
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(languages->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  CComPtr<IConnectionPoint> dual, dispatch;
  ASSERT_EQ(container->FindConnectionPoint(IID_IRecognitionLanguagesEvents, &dual), S_OK);
  ASSERT_EQ(container->FindConnectionPoint(DIID_DRecognitionLanguagesEvents, &dispatch), S_OK);
  DWORD dualCookie = 0, dispatchCookie = 0;
  // Advise takes an IUnknown, which the sink inherits twice. Without the cast the conversion would
  // be ambiguous; with it each connection point gets the base it fires through.
  ASSERT_EQ(dual->Advise(static_cast<IRecognitionLanguagesEvents*>(&sink), &dualCookie), S_OK);
  ASSERT_EQ(dispatch->Advise(static_cast<IDispatch*>(&sink), &dispatchCookie), S_OK);

  CComPtr<IRecognitionLanguage> german;
  ASSERT_EQ(languages->get_Item(kGerman, &german), S_OK);
  ASSERT_EQ(german->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(german->put_Enabled(VARIANT_TRUE), S_OK);  // no change: no event
  ASSERT_EQ(german->put_Enabled(1), S_OK);             // neither true nor false: nothing
  EXPECT_EQ(Enabled(kGerman), VARIANT_TRUE);
  // Three calls leave one change, and one change gives one entry for each sink, the dual one
  // first.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"dual 1 on", "dispatch 1 on"}));

  sink.events.clear();
  ASSERT_EQ(languages->DisableAll(), S_OK);
  // Only the two enabled languages fire, in order of their numbers. Both sinks hear of language 0
  // before language 1 is announced to either.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"dual 0 off", "dispatch 0 off", "dual 1 off", "dispatch 1 off"}));
  sink.events.clear();
  ASSERT_EQ(languages->EnableAll(), S_OK);
  // All 125 languages were off, and each change reaches two sinks: 125 * 2 = 250.
  EXPECT_EQ(sink.events.size(), 250u);
  sink.events.clear();
  ASSERT_EQ(languages->EnableAll(), S_OK);  // nothing changes: nothing fires
  EXPECT_TRUE(sink.events.empty());
  // The sink is a local object, so both connections have to end before the test returns.
  EXPECT_EQ(dual->Unadvise(dualCookie), S_OK);
  EXPECT_EQ(dispatch->Unadvise(dispatchCookie), S_OK);
}

TEST_F(Languages, ChangesFromSeveralThreadsAtOnceAreAllKept) {
  ASSERT_EQ(languages->DisableAll(), S_OK);
  std::vector<std::thread> threads;
  // One thread for each of the languages 1 to 8, which share the collection but not a language.
  // The number is captured by value because the loop goes on changing its own variable. Each
  // thread makes 40 * 2 + 1 = 81 calls and ends with its language on, so a language found off
  // afterwards means one thread's change overwrote another's.
  for (LONG language = 1; language <= 8; ++language)
    threads.emplace_back([&, language] {
      CComPtr<IRecognitionLanguage> item;
      // A failed assertion here ends only this thread's function, and the others run on.
      ASSERT_EQ(languages->get_Item(language, &item), S_OK);
      for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(item->put_Enabled(VARIANT_TRUE), S_OK);
        EXPECT_EQ(item->put_Enabled(VARIANT_FALSE), S_OK);
      }
      EXPECT_EQ(item->put_Enabled(VARIANT_TRUE), S_OK);
    });
  // The states are final only once every thread has been joined.
  for (std::thread& thread : threads) thread.join();
  for (LONG language = 1; language <= 8; ++language) EXPECT_EQ(Enabled(language), VARIANT_TRUE) << language;
}

TEST_F(Languages, CharacterSupportFollowsTheEnabledLanguages) {
  // The letter a and the digit are covered by English already, the umlaut and the sharp s only
  // come with German, and the snowman belongs to no language.
  const char16_t characters[] = {u'a', u'\u00e4', u'\u00df', u'\u2603', u'7'};
  // A lower bound other than the usual 0 shows that the result takes over the bounds of its input.
  SAFEARRAYBOUND bound = {5, 1};  // lower bound 1
  SAFEARRAY* input = SafeArrayCreate(VT_UI2, 1, &bound);
  // char16_t and VT_UI2 are both two bytes wide, so the five characters are copied as one block of
  // ten bytes.
  std::memcpy(input->pvData, characters, sizeof characters);
  // Turns a result array into a vector and destroys it: the caller owns each output array, and the
  // next call reuses the variable.
  const auto read = [](SAFEARRAY* array) {
    std::vector<VARIANT_BOOL> values(static_cast<const VARIANT_BOOL*>(array->pvData),
                                     static_cast<const VARIANT_BOOL*>(array->pvData) + array->rgsabound[0].cElements);
    EXPECT_EQ(array->rgsabound[0].lLbound, 1);
    SafeArrayDestroy(array);
    return values;
  };
  const VARIANT_BOOL T = VARIANT_TRUE, F = VARIANT_FALSE;
  SAFEARRAY* output = nullptr;
  ASSERT_EQ(languages->SupportedCharacters(input, &output), S_OK);
  EXPECT_EQ(read(output), (std::vector<VARIANT_BOOL>{T, T, T, F, T}));
  ASSERT_EQ(languages->EnabledCharacters(input, &output), S_OK);
  EXPECT_EQ(read(output), (std::vector<VARIANT_BOOL>{T, F, F, F, T}));  // English only
  CComPtr<IRecognitionLanguage> german;
  ASSERT_EQ(languages->get_Item(kGerman, &german), S_OK);
  ASSERT_EQ(german->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(languages->EnabledCharacters(input, &output), S_OK);
  // Against the result for English alone only the second and third entries have changed, and the
  // snowman stays unsupported.
  EXPECT_EQ(read(output), (std::vector<VARIANT_BOOL>{T, T, T, F, T}));
  SafeArrayDestroy(input);

  // Each array is wrong in one respect only: the first has the right element type but two
  // dimensions, the second has one dimension but 32-bit elements.
  SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* wrong[] = {SafeArrayCreate(VT_UI2, 2, square), SafeArrayCreate(VT_I4, 1, &bound)};
  for (SAFEARRAY* array : wrong) {
    EXPECT_EQ(languages->SupportedCharacters(array, &output), E_INVALIDARG);
    SafeArrayDestroy(array);
  }
  EXPECT_EQ(languages->SupportedCharacters(nullptr, &output), E_INVALIDARG);
  EXPECT_EQ(languages->SupportedCharacters(input, nullptr), E_POINTER);
}

TEST_F(Languages, LateBoundClientsEnableALanguage) {
  CComPtr<IDispatch> collection = GetObject(engine, u"RecognitionLanguages");
  ASSERT_TRUE(collection);
  EXPECT_EQ(Get(collection, u"Count").lVal, 125);
  CComPtr<IDispatch> german = GetObject(collection, u"Item", {CComVariant(LONG{kGerman})});
  ASSERT_TRUE(german);
  // The variant returned by Get lives until the end of the whole expression, long enough for the
  // string to be copied out of it.
  EXPECT_EQ(std::u16string(Get(german, u"Name").bstrVal), u"German");
  ASSERT_EQ(Call(german, u"Enabled", DISPATCH_PROPERTYPUT, {CComVariant(true)}), S_OK);
  EXPECT_EQ(Get(german, u"Enabled").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Enabled(kGerman), VARIANT_TRUE);  // the same state early bound
  // A language without recognition data is enabled all the same; reading says it is missing.
  CComPtr<IDispatch> arabic = GetObject(collection, u"Item", {CComVariant(LONG{LANG_ARA})});
  ASSERT_EQ(Call(arabic, u"Enabled", DISPATCH_PROPERTYPUT, {CComVariant(true)}), S_OK);
  EXPECT_EQ(Get(arabic, u"Enabled").boolVal, VARIANT_TRUE);
  char text[64] = {};
  // Reports the error and still fills the buffer: the text names the two languages that can be
  // read and leaves Arabic out.
  ASSERT_EQ(kRecGetTesseractLanguagesA(0, text, sizeof text), quenbase::OCR_LANGUAGE_ERR);
  EXPECT_STREQ(text, "eng+deu");
  CComVariant result;
  // Called directly and not through Get, which would count any result but S_OK as a failure. The
  // collection's own error code arrives as the result of Invoke.
  EXPECT_EQ(Call(collection, u"Item", DISPATCH_PROPERTYGET, {CComVariant(LONG{125})}, &result), DISP_E_BADINDEX);
}

// ---------------------------------------------------------------------------

TEST_F(EngineFixture, BarcodeTypesAreListedAndSwitched) {
  CComPtr<IBarcodeTypes> types = Collection(&IEngine::get_BarcodeTypes);
  ASSERT_TRUE(types);
  LONG count = 0;
  ASSERT_EQ(types->get_Count(&count), S_OK);
  EXPECT_EQ(count, 41);
  CComPtr<IBarcodeType> code128, held;
  ASSERT_EQ(types->get_Item(BAR_C128, &code128), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(code128->get_Name(&name), S_OK);
  EXPECT_EQ(Text(name), u"C128");
  held = code128;
  // Passes the address of the raw pointer inside the smart pointer, so the call sees a pointer
  // already in use. It must refuse, or the reference held there would be lost.
  EXPECT_EQ(types->get_Item(BAR_QR, &held.p), E_POINTER);  // an out pointer that holds one
  CComPtr<IBarcodeType> item;
  // 41 types take the positions 0 to 40.
  EXPECT_EQ(types->get_Item(41, &item), DISP_E_BADINDEX);
  EXPECT_EQ(types->get_Item(-1, &item), DISP_E_BADINDEX);

  VARIANT_BOOL enabled = 0;
  ASSERT_EQ(code128->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  // A recognition language ignores the value 1; a barcode type treats it as off.
  ASSERT_EQ(code128->put_Enabled(1), S_OK);  // anything but VARIANT_TRUE disables
  ASSERT_EQ(code128->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  ASSERT_EQ(types->EnableAll(), S_OK);
  ASSERT_EQ(code128->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  // Everything is switched off first, so that the enumeration below has one expected state for all
  // its items.
  ASSERT_EQ(types->DisableAll(), S_OK);
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(types->get__NewEnum(&unknown), S_OK);
  CComPtr<IEnumVARIANT> items;
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  int seen = 0;
  for (CComVariant v; items->Next(1, &v, nullptr) == S_OK; v.Clear(), ++seen) {
    // The items are read by name straight from the variant's dispatch pointer, which covers late
    // binding of enumerated items too. Their IDs must count up from 0 together with the loop.
    CComVariant value = Get(v.pdispVal, u"Enabled");
    EXPECT_EQ(value.boolVal, VARIANT_FALSE);
    EXPECT_EQ(Get(v.pdispVal, u"ID").lVal, seen);
  }
  EXPECT_EQ(seen, 41);
  // Leaves the types enabled, the state in which C128 was found at the start.
  ASSERT_EQ(types->EnableAll(), S_OK);
}

TEST_F(EngineFixture, VerticalDictionariesWithoutWordListsOfTheEngineAreTheInstalledOnes) {
  CComPtr<IVerticalDictionaries> dictionaries = Collection(&IEngine::get_VerticalDictionaries);
  ASSERT_TRUE(dictionaries);
  LONG count = -1;
  EXPECT_EQ(dictionaries->get_Count(&count), quenbase::SPL_NOMORE_WARN);  // a success code
  EXPECT_EQ(count, 1);  // hunspell-en-med's list (scripts/setup.sh)
  CComPtr<IVerticalDictionary> item;
  // With one dictionary the only valid position is 0.
  EXPECT_EQ(dictionaries->get_Item(CComVariant(LONG{1}), &item), DISP_E_BADINDEX);
  // Built by hand to hold a string variant whose pointer is null. Such a name is an invalid
  // argument, while a real name that is not in the list is a bad index.
  VARIANT nullName;
  nullName.vt = VT_BSTR;
  nullName.bstrVal = nullptr;
  EXPECT_EQ(dictionaries->get_Item(nullName, &item), E_INVALIDARG);
  EXPECT_EQ(dictionaries->get_Item(CComVariant(u"Medical"), &item), DISP_E_BADINDEX);
  EXPECT_EQ(dictionaries->EnableAll(), S_OK);
  EXPECT_EQ(dictionaries->DisableAll(), S_OK);
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(dictionaries->get__NewEnum(&unknown), S_OK);
}

TEST_F(EngineFixture, ModulesReportTheRealLibraries) {
  CComPtr<IModuleInfos> modules = Collection(&IEngine::get_ModuleInfos);
  ASSERT_TRUE(modules);
  LONG count = 0;
  ASSERT_EQ(modules->get_Count(&count), S_OK);
  EXPECT_EQ(count, 25);
  struct Expected {
    KRECMODULES module;
    MODULESTATUS status;
    LONG version;  // -1: any but 0
  } expected[] = {
      {INFO_MOR, MODULE_OK, 0x050300},  // recognition
      {INFO_BAR, MODULE_OK, 0x010400},  // barcodes
      {INFO_SPL, MODULE_OK, 0x010701},  // spelling
      {INFO_IMG, MODULE_OK, 0x015200},  // images
      {INFO_CHR, MODULE_OK, -1},        // character sets
      {INFO_RSD, MODULE_OK, -1},        // scanning
      {INFO_QXR, MODULE_MISSING, 0},
  };
  for (const Expected& e : expected) {
    CComPtr<IModuleInfo> module;
    ASSERT_EQ(modules->get_Item(e.module, &module), S_OK);
    // MODULE_START occurs in no row of the table, so a status that was not written cannot match.
    MODULESTATUS status = MODULE_START;
    LONG version = 0;
    ASSERT_EQ(module->get_InitCode(&status), S_OK);
    ASSERT_EQ(module->get_Version(&version), S_OK);
    EXPECT_EQ(status, e.status) << e.module;
    // For these rows only the presence of a version is checked, not its value.
    if (e.version == -1) {
      EXPECT_NE(version, 0) << e.module;
    } else {
      EXPECT_EQ(version, e.version) << e.module;
    }
  }
  CComPtr<IModuleInfo> module;
  // 25 modules take the positions 0 to 24.
  EXPECT_EQ(modules->get_Item(25, &module), DISP_E_BADINDEX);
  EXPECT_EQ(modules->get_Item(-1, &module), DISP_E_BADINDEX);
  // The position is valid here, so the refusal can only come from the null out pointer.
  EXPECT_EQ(modules->get_Item(0, nullptr), E_POINTER);
}

TEST_F(EngineFixture, SpellingLanguagesAreTheInstalledDictionaries) {
  CComPtr<ISpellLanguages> spelling = Collection(&IEngine::get_SpellLanguages);
  ASSERT_TRUE(spelling);
  LONG count = 0;
  // The warning is a success code but not S_OK, so it is compared by name; the count is filled in
  // all the same.
  EXPECT_EQ(spelling->get_Count(&count), quenbase::SPL_NOMORE_WARN);
  EXPECT_EQ(count, 2);
  std::vector<LONG> ids;
  for (LONG i = 0; i < count; ++i) {
    CComPtr<ISpellLanguage> language;
    ASSERT_EQ(spelling->get_Item(i, &language), S_OK);
    LANGUAGES id = LANG_NO;
    ASSERT_EQ(language->get_ID(&id), S_OK);
    ids.push_back(id);
  }
  // The items are compared in list order, so English has to come before German.
  EXPECT_EQ(ids, (std::vector<LONG>{LANG_ENG, LANG_GER}));
  CComPtr<ISpellLanguage> language;
  // The count itself, 2, is the first position past the end.
  EXPECT_EQ(spelling->get_Item(count, &language), DISP_E_BADINDEX);
  EXPECT_EQ(spelling->get_Item(-1, &language), DISP_E_BADINDEX);
  // Get expects S_OK, so Invoke has to turn the warning into plain success on the way to a
  // late-bound client.
  CComVariant through = Get(spelling, u"Count");  // late bound, the warning is a success
  EXPECT_EQ(through.lVal, 2);
}

TEST_F(EngineFixture, UserInterfaceLanguagesAreTheFixedTable) {
  CComPtr<IUILanguages> ui = Collection(&IEngine::get_UILanguages);
  ASSERT_TRUE(ui);
  LONG count = 0;
  ASSERT_EQ(ui->get_Count(&count), S_OK);
  EXPECT_EQ(count, 12);
  struct Expected {
    LONG index;
    LANGUAGES id;
    const char16_t* name;
    const char16_t* code;
  } expected[] = {{0, LANG_ENG, u"English", u"eng"}, {7, LANG_BRA, nullptr, nullptr}, {11, LANG_JPN, u"Japanese", u"jpn"}};
  // The rows take the first, one inner and the last position of the twelve.
  for (const Expected& e : expected) {
    CComPtr<IUILanguage> language;
    ASSERT_EQ(ui->get_Item(e.index, &language), S_OK);
    LANGUAGES id = LANG_NO;
    ASSERT_EQ(language->get_ID(&id), S_OK);
    EXPECT_EQ(id, e.id);
    // A row without a name checks the ID alone.
    if (!e.name) continue;
    BSTR text = nullptr;
    ASSERT_EQ(language->get_Name(&text), S_OK);
    EXPECT_EQ(Text(text), e.name);
    ASSERT_EQ(language->get_Name_639_2B(&text), S_OK);
    EXPECT_EQ(Text(text), e.code);
  }
  CComPtr<IUILanguage> language;
  EXPECT_EQ(ui->get_Item(12, &language), DISP_E_BADINDEX);
  EXPECT_EQ(ui->get_Item(-1, &language), DISP_E_BADINDEX);
}

}  // namespace
