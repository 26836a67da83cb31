// The Documents collection and the Document object as a client sees them: adding, listing,
// finding, removing and closing documents, each document's own settings collection and
// hub environment, and the children not built yet.
#include <filesystem>

#include "DocumentsClient.h"

namespace {

using namespace documents_test;

// Walks the whole collection through IDispatch alone, as a scripting client would: members are
// found by name and every result arrives in a VARIANT.
TEST_F(DocumentsTest, ALateBoundClientAddsListsFindsAndRemovesDocuments) {
  IDispatch* late = Query<IDispatch>(engine, IID_IDispatch);
  VARIANT collection;
  VariantInit(&collection);
  ASSERT_EQ(Call(late, u"Documents", DISPATCH_PROPERTYGET, {}, &collection), S_OK);
  ASSERT_EQ(collection.vt, VT_DISPATCH);
  // docs takes over the reference held by the VARIANT, which is therefore never cleared;
  // docs->Release() at the end gives it back.
  IDispatch* docs = collection.pdispVal;

  IDispatch* added[3] = {};
  LONG ids[3] = {};
  for (int i = 0; i < 3; ++i) {
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(Call(docs, u"Add", DISPATCH_METHOD, {}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    // The array likewise takes over the reference in result, and the loop near the end of the test
    // releases it.
    added[i] = result.pdispVal;
    VARIANT id;
    VariantInit(&id);
    ASSERT_EQ(Call(added[i], u"UniqueID", DISPATCH_PROPERTYGET, {}, &id), S_OK);
    ids[i] = id.lVal;
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);

  VARIANT count;
  VariantInit(&count);
  ASSERT_EQ(Call(docs, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 3);
  for (int i = 0; i < 3; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(Call(docs, u"Item", DISPATCH_PROPERTYGET, {Long(i)}, &item), S_OK);
    // Comparing raw pointers demands that the collection hand out the same interface pointer that
    // Add returned, not merely an equal document.
    EXPECT_EQ(item.pdispVal, added[i]);
    // Clearing drops the reference that Item added and leaves the VARIANT empty for the next call.
    VariantClear(&item);
    ASSERT_EQ(Call(docs, u"ItemByUniqueID", DISPATCH_METHOD, {Long(ids[i])}, &item), S_OK);
    EXPECT_EQ(item.pdispVal, added[i]);
    VariantClear(&item);
  }

  VARIANT enumerator;
  VariantInit(&enumerator);
  // The enumerator is asked for by its reserved id, as a For Each loop does, so this goes to
  // Invoke directly and not through Call, which looks names up.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  ASSERT_EQ(docs->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &enumerator,
                         nullptr, nullptr),
            S_OK);
  IEnumVARIANT* each = Query<IEnumVARIANT>(enumerator.punkVal, IID_IEnumVARIANT);
  VariantClear(&enumerator);
  std::vector<IDispatch*> listed;
  VARIANT next;
  VariantInit(&next);
  ULONG fetched = 0;
  while (each->Next(1, &next, &fetched) == S_OK) {
    // Only the address is kept for the comparison. The reference goes with VariantClear, and the
    // added array keeps the documents alive meanwhile.
    listed.push_back(next.pdispVal);
    VariantClear(&next);
  }
  each->Release();
  // The enumeration must follow the order of adding, since the vectors are compared element by
  // element.
  EXPECT_EQ(listed, (std::vector<IDispatch*>{added[0], added[1], added[2]}));

  // Each document's setting manager works on the document's own collection.
  VARIANT settings;
  VariantInit(&settings);
  ASSERT_EQ(Call(added[0], u"SettingManager", DISPATCH_PROPERTYGET, {}, &settings), S_OK);
  ASSERT_EQ(settings.vt, VT_DISPATCH);
  _IPrivateSettingManager* manager = Query<_IPrivateSettingManager>(settings.pdispVal, IID__IPrivateSettingManager);
  LONG session = -1;
  ASSERT_EQ(manager->get_SessionID(&session), S_OK);
  IDocument* first = Query<IDocument>(added[0], IID_IDocument);
  EXPECT_EQ(session, SessionOf(first));
  first->Release();
  // Session 0 is the engine's own settings collection, so a document must have another.
  EXPECT_NE(session, 0);
  manager->Release();
  VARIANT again;
  VariantInit(&again);
  ASSERT_EQ(Call(added[0], u"SettingManager", DISPATCH_PROPERTYGET, {}, &again), S_OK);
  EXPECT_EQ(again.pdispVal, settings.pdispVal);  // the same cached manager
  VariantClear(&again);
  VariantClear(&settings);

  VARIANT which;
  VariantInit(&which);
  which.vt = VT_DISPATCH;
  // The VARIANT borrows the pointer without a reference of its own, so it must not be cleared.
  which.pdispVal = added[1];
  EXPECT_EQ(Call(docs, u"Remove", DISPATCH_METHOD, {which}), S_OK);
  ASSERT_EQ(Call(docs, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 2);
  VARIANT item;
  VariantInit(&item);
  // Removing index 1 of 0, 1, 2 closes the gap: the third document moves from index 2 to index 1.
  ASSERT_EQ(Call(docs, u"Item", DISPATCH_PROPERTYGET, {Long(1)}, &item), S_OK);
  EXPECT_EQ(item.pdispVal, added[2]);
  VariantClear(&item);

  // added[1] has already left the list, but the client's reference to it still needs releasing.
  // The other two leave without any call to Remove, which shows that being listed does not keep a
  // document alive.
  for (IDispatch* document : added) document->Release();
  ASSERT_EQ(Call(docs, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 0);  // released documents leave the list
  docs->Release();
  late->Release();
}

// Checks which error each kind of bad input gives, and that a refused call changes nothing. The
// list is tracked throughout, because later steps depend on which documents are still in it.
TEST_F(DocumentsTest, BadIndicesObjectsAndOutputsAreRefused) {
  IDocument* first = Add();
  IDocument* second = Add();
  IDocument* out = nullptr;
  // Two documents take indices 0 and 1, so 2 is the first index past the end.
  EXPECT_EQ(documents->get_Item(2, &out), DISP_E_BADINDEX);
  IErrorInfo* info = nullptr;
  // GetErrorInfo takes the thread's current error object and clears it, so it is read straight
  // after the failing call, before another call can replace it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);  // the failure is reported as error information
  GUID source = GUID_NULL;
  EXPECT_EQ(info->GetGUID(&source), S_OK);
  EXPECT_EQ(source, IID_IDocuments);
  info->Release();
  EXPECT_EQ(documents->get_Item(-1, &out), DISP_E_BADINDEX);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(documents->get_Item(0, nullptr), E_POINTER);
  EXPECT_EQ(documents->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(documents->ItemByUniqueID(UniqueIdOf(first), nullptr), E_POINTER);
  IDocument* taken = second;  // an output that already holds an object
  EXPECT_EQ(documents->ItemByUniqueID(UniqueIdOf(first), &taken), E_POINTER);
  // An id that matches neither document: with positive ids such as 1 and 2, the sum is 1003,
  // larger than both.
  EXPECT_EQ(documents->ItemByUniqueID(UniqueIdOf(first) + UniqueIdOf(second) + 1000, &out), E_NOINTERFACE);
  // The cast only supplies a non-null value. As with ItemByUniqueID, an occupied output is
  // refused, so nothing is written over a reference the caller may still hold.
  IUnknown* enumerator = reinterpret_cast<IUnknown*>(second);
  EXPECT_EQ(documents->get__NewEnum(&enumerator), E_POINTER);

  VARIANT notADocument;
  VariantInit(&notADocument);
  notADocument.vt = VT_DISPATCH;
  // The VARIANT owns the reference that Query returned, and VariantClear releases it. The engine
  // is an object but no document, hence E_NOINTERFACE and not a bad index.
  notADocument.pdispVal = Query<IDispatch>(engine, IID_IDispatch);
  EXPECT_EQ(documents->Remove(notADocument), E_NOINTERFACE);
  VariantClear(&notADocument);
  VARIANT unreadable;
  VariantInit(&unreadable);
  unreadable.vt = VT_BSTR;
  // This text cannot be converted to a number, so it gives a type mismatch; the string u"0"
  // further down can be converted and works as an index.
  unreadable.bstrVal = SysAllocString(u"first");
  EXPECT_EQ(documents->Remove(unreadable), DISP_E_TYPEMISMATCH);
  VariantClear(&unreadable);
  EXPECT_EQ(documents->Remove(Long(2)), DISP_E_BADINDEX);
  // None of the refused removals took anything out.
  EXPECT_EQ(Count(), 2);
  LONG last = 1;
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_BYREF | VT_I4;  // as a late-bound client may pass it
  byReference.plVal = &last;
  EXPECT_EQ(documents->Remove(byReference), S_OK);  // the second document
  EXPECT_EQ(Count(), 1);
  // Remove took the document off the list but left the client's reference valid, so it is released
  // here. The new document then goes in behind first, at index 1.
  second->Release();
  second = Add();
  EXPECT_EQ(Count(), 2);

  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"0");  // converts to index 0
  EXPECT_EQ(documents->Remove(text), S_OK);
  VariantClear(&text);
  EXPECT_EQ(Count(), 1);
  // Index 0 was first, so only the newer document remains and has moved up to index 0.
  ASSERT_EQ(documents->get_Item(0, &out), S_OK);
  EXPECT_EQ(out, second);
  out->Release();

  VARIANT closed;
  VariantInit(&closed);
  closed.vt = VT_UNKNOWN;
  // Borrowed, so not cleared. A removed document is still a document, so the answer is
  // DISP_E_BADINDEX, not the E_NOINTERFACE that the engine object got.
  closed.punkVal = first;  // removed already
  EXPECT_EQ(documents->Remove(closed), DISP_E_BADINDEX);
  EXPECT_EQ(Count(), 1);
  first->Release();
  second->Release();
  EXPECT_EQ(Count(), 0);
  // On an empty list even index 0 is out of range.
  EXPECT_EQ(documents->Remove(Long(0)), DISP_E_BADINDEX);
}

// Closing takes a document off the list at once, while the client's reference keeps the object
// usable until it is released.
TEST_F(DocumentsTest, CloseLeavesTheListAndTheDocumentStillAnswers) {
  IDocument* document = Add();
  const LONG id = UniqueIdOf(document);
  EXPECT_EQ(document->Close(), S_OK);
  EXPECT_EQ(Count(), 0);
  // A second Close must succeed and change nothing.
  EXPECT_EQ(document->Close(), S_OK);
  EXPECT_EQ(UniqueIdOf(document), id);
  // Starts at -1 so that the 0 expected below must have been written by the getter.
  LONG_PTR window = -1;
  EXPECT_EQ(document->get_WindowHandle(&window), S_OK);
  EXPECT_EQ(window, 0);
  IDocument* out = nullptr;
  EXPECT_EQ(documents->ItemByUniqueID(id, &out), E_NOINTERFACE);
  document->Release();
}

// The enumerator captures the list when it is made and holds references to what it captured, so
// later additions do not show and captured documents stay alive.
TEST_F(DocumentsTest, EnumeratorIsASnapshot) {
  IDocument* first = Add();
  IUnknown* unknown = nullptr;
  ASSERT_EQ(documents->get__NewEnum(&unknown), S_OK);
  // Added after the enumerator was made, so it must not be among the items fetched.
  IDocument* second = Add();
  IEnumVARIANT* each = Query<IEnumVARIANT>(unknown, IID_IEnumVARIANT);
  unknown->Release();
  VARIANT items[3];
  // All three entries are initialised because all three are cleared later, though Next fills only
  // one.
  for (VARIANT& v : items) VariantInit(&v);
  ULONG fetched = 0;
  // Three items are asked for and one is there: S_FALSE reports a short fetch, and fetched gives
  // the real number.
  EXPECT_EQ(each->Next(3, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(items[0].pdispVal, first);
  // The fetched item's reference has to go first; otherwise it, and not the enumerator, could be
  // what keeps the first document listed below.
  for (VARIANT& v : items) VariantClear(&v);
  first->Release();
  EXPECT_EQ(Count(), 2);  // the enumerator holds the first document
  // The last reference to the first document goes with the enumerator, and the count drops from 2
  // to 1.
  each->Release();
  EXPECT_EQ(Count(), 1);
  second->Release();
}

// Follows the links from a document to its engine and collection, then checks what its hub
// environment was set up with, and that its child objects are made once.
TEST_F(DocumentsTest, ADocumentAnswersTheEngineAndHasItsOwnEnvironment) {
  IDocument* document = Add();
  IEngine* owner = nullptr;
  ASSERT_EQ(document->get_Engine(&owner), S_OK);
  EXPECT_EQ(owner, engine);
  owner->Release();
  // Asking a document for IDocuments yields the collection it belongs to, the very pointer the
  // engine handed out.
  IDocuments* viaDocument = Query<IDocuments>(document, IID_IDocuments);
  EXPECT_EQ(viaDocument, documents);
  viaDocument->Release();
  IEngine* viaCollection = nullptr;
  ASSERT_EQ(documents->get_Engine(&viaCollection), S_OK);
  EXPECT_EQ(viaCollection, engine);
  viaCollection->Release();

  // The engine's hub is fetched only for comparison: the document must have an environment
  // separate from it.
  _IPrivateEngine* engineFace = Query<_IPrivateEngine>(engine, IID__IPrivateEngine);
  IUnknown* hub = nullptr;
  ASSERT_EQ(engineFace->get_DMPtr(&hub), S_OK);
  DM::IP<DM::IDuskmere> environment = EnvironmentOf(document);
  ASSERT_TRUE(environment);
  EXPECT_NE(static_cast<IUnknown*>(environment.get()), hub);  // not the engine's hub
  hub->Release();
  engineFace->Release();

  DM::IP<DM::IParams> params;
  ASSERT_EQ(environment->GetParams(&params), S_OK);
  std::vector<std::string> names;
  LONG count = 0;
  ASSERT_EQ(params->GetParamCount(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    const char* name = nullptr;
    ASSERT_EQ(params->GetParamName(i, &name), S_OK);
    names.push_back(name);
  }
  // Names are read by index and compared as a whole, so both the set and the order of the
  // parameters are fixed here. Adding, dropping or moving one means changing this list.
  EXPECT_EQ(names, (std::vector<std::string>{"expmgr", "crsid", "cwfpf", "docmgr", "uappname", "uappver", "uilang",
                                             "uapphwnd", "wfdoc", "keepsid"}));
  LONG session = -1;
  ASSERT_EQ(params->GetParam("crsid", &session), S_OK);
  // The environment and the document's private face must report the same settings session.
  EXPECT_EQ(session, SessionOf(document));
  // The engine's converter manager.
  IUnknown* exporter = nullptr;
  ASSERT_EQ(params->GetParam("expmgr", &exporter), S_OK);
  IConverters* converters = nullptr;
  ASSERT_EQ(engine->get_Converters(&converters), S_OK);
  _IPrivateConverters* converterFace = Query<_IPrivateConverters>(converters, IID__IPrivateConverters);
  IUnknown* manager = nullptr;
  ASSERT_EQ(converterFace->get_CONVMGRPtr(&manager), S_OK);
  // Two interface pointers to one COM object may differ, so both are reduced to IUnknown, the only
  // interface whose pointer identifies an object.
  IUnknown* managerIdentity = Query<IUnknown>(manager, IID_IUnknown);
  IUnknown* exporterIdentity = exporter ? Query<IUnknown>(exporter, IID_IUnknown) : nullptr;
  EXPECT_EQ(exporterIdentity, managerIdentity);
  // Each of the four pointers carries its own reference. The null check is needed because
  // exporter, and with it its identity, may be null.
  for (IUnknown* held : {exporter, exporterIdentity, managerIdentity, manager})
    if (held) held->Release();
  converterFace->Release();
  converters->Release();
  BSTR product = nullptr;
  ASSERT_EQ(params->GetParam("uappname", &product), S_OK);
  // The product name that SetUp gave to InitEngine has reached the document's environment.
  EXPECT_EQ(std::u16string(product), u"Product");
  SysFreeString(product);

  // The document's one workflow handler and one statistics object, typed: called early
  // bound as they come.
  IWFHandler* handler = nullptr;
  IWFHandler* handlerAgain = nullptr;
  ASSERT_EQ(document->get_WFHandler(&handler), S_OK);
  ASSERT_EQ(document->get_WFHandler(&handlerAgain), S_OK);
  EXPECT_EQ(handler, handlerAgain);
  // Starts as VARIANT_TRUE so that the expected VARIANT_FALSE must come from the handler;
  // characters below starts at -1 for the same reason.
  VARIANT_BOOL running = VARIANT_TRUE;
  EXPECT_EQ(handler->get_Running(&running), S_OK);
  EXPECT_EQ(running, VARIANT_FALSE);
  handler->Release();
  handlerAgain->Release();
  IStatistics* statistics = nullptr;
  IStatistics* statisticsAgain = nullptr;
  ASSERT_EQ(document->get_Statistics(&statistics), S_OK);
  ASSERT_EQ(document->get_Statistics(&statisticsAgain), S_OK);
  EXPECT_EQ(statistics, statisticsAgain);
  LONG characters = -1;
  EXPECT_EQ(statistics->get_CharNum(&characters), S_OK);
  EXPECT_EQ(characters, 0);
  statistics->Release();
  statisticsAgain->Release();
  document->Release();
}

// Pages are put in through the hub document, then the active one is chosen through the Pages
// collection and read back from the document.
TEST_F(DocumentsTest, TheActivePageComesFromThePagesCollection) {
  IDocument* document = Add();
  // A non-null start value shows that the getter clears its output when it fails.
  IPage* page = reinterpret_cast<IPage*>(1);
  EXPECT_EQ(document->get_ActivePage(&page), E_NOINTERFACE);  // no pages, none active
  EXPECT_EQ(page, nullptr);
  DM::IP<DM::IDMPages> list;
  ASSERT_EQ(HubDocumentOf(document)->GetPages(&list), S_OK);
  for (int i = 0; i < 2; ++i) {
    DM::IP<DM::IDMPage> added;
    ASSERT_EQ(list->InsertImage(-1, nullptr, &added, nullptr), S_OK);
  }
  IPages* pages = nullptr;
  ASSERT_EQ(document->get_Pages(&pages), S_OK);
  // The index counts from 0, so 1 selects the second of the two pages just inserted.
  ASSERT_EQ(pages->put_ActivePageIndex(1), S_OK);
  ASSERT_EQ(document->get_ActivePage(&page), S_OK);
  IPage* second = nullptr;
  ASSERT_EQ(pages->get_Item(1, &second), S_OK);
  // The start values differ, so two failed reads cannot pass as equal ids. Ids are compared
  // because the two getters need not return the same page pointer.
  LONG activeId = 0, secondId = -1;
  page->get_UniqueID(&activeId);
  second->get_UniqueID(&secondId);
  EXPECT_EQ(activeId, secondId);
  second->Release();
  page->Release();
  pages->Release();
  document->Release();
}

// A change made through the document's language collection must show there and mark the document
// modified, while the engine's collection keeps its state.
TEST_F(DocumentsTest, LanguageCollectionsWorkOnTheDocumentsOwnSettings) {
  IDocument* document = Add();
  IRecognitionLanguages* languages = nullptr;
  ASSERT_EQ(document->get_RecognitionLanguages(&languages), S_OK);
  IRecognitionLanguages* again = nullptr;
  ASSERT_EQ(document->get_RecognitionLanguages(&again), S_OK);
  EXPECT_EQ(again, languages);  // made once, kept by the document
  again->Release();
  IDocument* owner = nullptr;
  ASSERT_EQ(languages->get_Document(&owner), S_OK);
  EXPECT_EQ(owner, document);
  owner->Release();
  IRecognitionLanguages* engineLanguages = nullptr;
  ASSERT_EQ(engine->get_RecognitionLanguages(&engineLanguages), S_OK);
  EXPECT_NE(engineLanguages, languages);

  // The first language stands for the whole collection, which is enough because the test only uses
  // EnableAll and DisableAll.
  auto enabled = [](IRecognitionLanguages* collection) {
    IRecognitionLanguage* first = nullptr;
    EXPECT_EQ(collection->get_Item(0, &first), S_OK);
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_EQ(first->get_Enabled(&on), S_OK);
    first->Release();
    return on;
  };
  const VARIANT_BOOL engineBefore = enabled(engineLanguages);
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(document->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  // The opposite of the engine's present state is chosen, so the change is visible whatever that
  // state is: if the first language is enabled there, the document disables all, otherwise it
  // enables all.
  EXPECT_EQ(engineBefore == VARIANT_TRUE ? languages->DisableAll() : languages->EnableAll(), S_OK);
  EXPECT_NE(enabled(languages), engineBefore);
  EXPECT_EQ(enabled(engineLanguages), engineBefore);  // the engine's collection is untouched
  ASSERT_EQ(document->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);  // the change reached the hub document
  engineLanguages->Release();
  languages->Release();

  IBarcodeTypes* barcodes = nullptr;
  ASSERT_EQ(document->get_BarcodeTypes(&barcodes), S_OK);
  barcodes->Release();
  IVerticalDictionaries* dictionaries = nullptr;
  ASSERT_EQ(document->get_VerticalDictionaries(&dictionaries), S_OK);
  dictionaries->Release();
  document->Release();
}

// Follows one setting through two collections, session 0 for the engine and the document's own.
// The engine goes 61, then 62; the document starts with a copy of 61 and is then set to 63.
TEST_F(DocumentsTest, SettingsAreTheDocumentsOwnAndGoWithIt) {
  HSETTING setting = 0;
  ASSERT_EQ(kRecSettingGetHandle(0, "Kernel.Imf.Brightness", &setting, nullptr), quenbase::REC_OK);
  // Must be set before Add, because the document copies the engine's settings when it is made.
  ASSERT_EQ(kRecSettingSetInt(0, setting, 61), quenbase::REC_OK);
  IDocument* document = Add();
  const LONG session = SessionOf(document);
  ASSERT_NE(session, 0);
  int value = -1;
  ASSERT_EQ(kRecSettingGetInt(session, setting, &value), quenbase::REC_OK);
  EXPECT_EQ(value, 61);  // a copy of the engine's
  ASSERT_EQ(kRecSettingSetInt(0, setting, 62), quenbase::REC_OK);
  ASSERT_EQ(kRecSettingGetInt(session, setting, &value), quenbase::REC_OK);
  EXPECT_EQ(value, 61);  // independent of the engine's after Add
  ISettingManager* settings = nullptr;
  ASSERT_EQ(document->get_SettingManager(&settings), S_OK);
  BSTR name = SysAllocString(u"Kernel.Imf.Brightness");
  VARIANT read;
  VariantInit(&read);
  ASSERT_EQ(settings->GetSettingValue(name, 0, &read), S_OK);
  EXPECT_EQ(read.intVal, 61);  // the document's manager reads the document's collection
  VARIANT write;
  VariantInit(&write);
  write.vt = VT_INT;
  write.intVal = 63;
  ASSERT_EQ(settings->SetSettingValue(name, 0, write), S_OK);
  SysFreeString(name);
  settings->Release();
  // Each side now holds its own value, 63 in the document and 62 in the engine, so the write
  // through the setting manager went to the document alone.
  ASSERT_EQ(kRecSettingGetInt(session, setting, &value), quenbase::REC_OK);
  EXPECT_EQ(value, 63);
  ASSERT_EQ(kRecSettingGetInt(0, setting, &value), quenbase::REC_OK);
  EXPECT_EQ(value, 62);
  document->Release();
  // Negative return codes are errors: once the document is released, its session no longer
  // answers.
  EXPECT_LT(kRecSettingGetInt(session, setting, &value), 0);  // the collection is gone
  // Puts the engine's setting back to its default so the 62 does not linger.
  kRecSettingSetToDefault(0, setting, 0);
}

// Unlike ordinary settings, which are copied once at Add, the time-out and the interface language
// set on the engine also reach a document that already exists.
TEST_F(DocumentsTest, TheEnginesTimeOutAndLanguageReachEveryDocument) {
  IDocument* document = Add();
  EXPECT_EQ(engine->put_TimeOut(4321), S_OK);
  int ms = 0;
  ASSERT_EQ(kRecGetTimeOut(SessionOf(document), &ms), quenbase::REC_OK);
  EXPECT_EQ(ms, 4321);
  EXPECT_EQ(engine->put_UILang(LANG_GER), S_OK);
  // Starts at a different language so that the German expected below must have been written by the
  // getter.
  LANGUAGES language = LANG_NO;
  EXPECT_EQ(document->get_UILang(&language), S_OK);  // typed as a language
  EXPECT_EQ(language, LANG_GER);
  EXPECT_EQ(engine->put_UILang(0), S_OK);
  document->Release();
}

TEST_F(DocumentsTest, HubDocumentStateIsReadLive) {
  IDocument* document = Add();
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(document->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  _IPrivateDocument* face = Query<_IPrivateDocument>(document, IID__IPrivateDocument);
  // The order counts: change 7 has to be tried while the document is still unmodified, because
  // change 4 then sets the flag and nothing here resets it.
  EXPECT_EQ(face->SendDocChangeEvent(7), S_OK);  // the interface language marks nothing
  EXPECT_EQ(document->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  EXPECT_EQ(face->SendDocChangeEvent(4), S_OK);
  EXPECT_EQ(document->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);
  face->Release();

  // A non-null start value shows that the getter writes null for a missing title.
  BSTR title = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(document->get_Title(&title), S_OK);
  EXPECT_EQ(title, nullptr);  // no title yet
  BSTR name = SysAllocString(u"Letters");
  EXPECT_EQ(document->put_Title(name), S_OK);
  SysFreeString(name);
  ASSERT_EQ(document->get_Title(&title), S_OK);
  EXPECT_EQ(std::u16string(title), u"Letters");
  SysFreeString(title);

  BSTR working = nullptr;
  ASSERT_EQ(document->get_WorkingFileName(&working), S_OK);
  // The path is copied out of the BSTR because it is needed again at the end of the test, after
  // the document is gone.
  const std::string workingFile = tav::ToUtf8(working ? working : u"");
  SysFreeString(working);
  EXPECT_TRUE(std::filesystem::exists(workingFile)) << workingFile;


  VARIANT_BOOL active = VARIANT_FALSE;
  EXPECT_EQ(document->get_Active(&active), S_OK);
  EXPECT_EQ(active, VARIANT_TRUE);  // every document is active in the collection's mode
  EXPECT_EQ(document->put_Active(1), E_ACCESSDENIED);  // 1 is not VARIANT_TRUE: deactivation, refused
  // An out-of-range mode is accepted but read back as ADM_ALL. The variable starts at ADM_ONE, so
  // the value must come from the getter.
  EXPECT_EQ(documents->put_ActiveDocumentMode(static_cast<ACTIVEDOCMODE>(5)), S_OK);
  ACTIVEDOCMODE mode = ADM_ONE;
  EXPECT_EQ(documents->get_ActiveDocumentMode(&mode), S_OK);
  EXPECT_EQ(mode, ADM_ALL);
  EXPECT_EQ(documents->put_ActiveDocumentMode(ADM_ONE), S_OK);
  EXPECT_EQ(documents->get_ActiveDocumentMode(&mode), S_OK);
  EXPECT_EQ(mode, ADM_ONE);
  EXPECT_EQ(documents->put_ActiveDocumentMode(ADM_ALL), S_OK);

  EXPECT_EQ(document->put_WindowHandle(12345), E_INVALIDARG);  // names no window
  LONG_PTR window = -1;
  // The refused handle must not have been stored, so the window is still 0. Passing 0 itself is
  // allowed.
  EXPECT_EQ(document->get_WindowHandle(&window), S_OK);
  EXPECT_EQ(window, 0);
  EXPECT_EQ(document->put_WindowHandle(0), S_OK);
  document->Release();
  EXPECT_FALSE(std::filesystem::exists(workingFile));  // removed with the closed hub document
}

// The private interfaces must check their output pointers too and answer E_POINTER.
TEST_F(DocumentsTest, PrivateFacesRefuseNullOutputs) {
  IDocument* document = Add();
  _IPrivateDocument* face = Query<_IPrivateDocument>(document, IID__IPrivateDocument);
  EXPECT_EQ(face->get_DMPtr(nullptr), E_POINTER);
  EXPECT_EQ(face->get_DOCPtr(nullptr), E_POINTER);
  EXPECT_EQ(face->get_SessionID(nullptr), E_POINTER);
  face->Release();
  _IPrivateDocuments* collection = Query<_IPrivateDocuments>(documents, IID__IPrivateDocuments);
  EXPECT_EQ(collection->get_DOCMGRPtr(nullptr), E_POINTER);
  IUnknown* manager = nullptr;
  EXPECT_EQ(collection->get_DOCMGRPtr(&manager), S_OK);
  // The raw pointer is only an IUnknown; a non-empty result after the assignment shows that it
  // offers the hub's document manager interface.
  DM::IP<DM::IDMDocManager> typed;
  typed = manager;
  EXPECT_TRUE(typed);
  manager->Release();
  collection->Release();
  document->Release();
}

// A plain TEST, because the DocumentsTest fixture would already have initialised the engine. This
// one creates the engine, skips InitEngine and does its own COM setup and cleanup.
TEST(DocumentsBeforeInit, TheCollectionNeedsAnInitialisedEngine) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  IEngine* engine = nullptr;
  ASSERT_EQ(CreateEngine(&engine), S_OK);
  IDocuments* documents = nullptr;
  EXPECT_EQ(engine->get_Documents(&documents), static_cast<HRESULT>(0x8004C003u));
  // No collection may be handed out along with the error, so there is nothing but the engine to
  // release.
  EXPECT_EQ(documents, nullptr);
  engine->Release();
  CoUninitialize();
}

}  // namespace
