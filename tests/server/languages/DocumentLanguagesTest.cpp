// A document's own recognition languages, barcode types and vertical dictionaries: over
// the document's settings collection, apart from the engine's, and told to the document.
#include "LanguagesClient.h"

namespace {

using namespace languages_test;

// Checks that recognition settings changed through a document stay in that document's own settings
// collection. The fixture adds a document to a fresh engine and takes its language collection. The
// tests then change settings through COM and read them back with kRec calls by session number,
// where Session() gives the document's and 0 the engine's. The document's Modified flag is the
// second witness: it shows which collections report their changes to the document.
class DocumentLanguages : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(engine->get_Documents(&documents), S_OK);
    ASSERT_EQ(documents->Add(&document), S_OK);
    ASSERT_EQ(document->get_RecognitionLanguages(&languages), S_OK);
  }
  void TearDown() override {
    // Interface pointers go from the inside out, collection, document, documents, and only then
    // the engine. Left to the members' destructors they would be released after
    // EngineFixture::TearDown has already called CoUninitialize.
    languages.Release();
    // TearDown also runs after a failed SetUp, when there may be no document to close.
    if (document) document->Close();
    document.Release();
    documents.Release();
    EngineFixture::TearDown();
  }
  LONG Session() {
    CComPtr<_IPrivateDocument> priv;
    EXPECT_EQ(document->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&priv)), S_OK);
    LONG sid = -1;
    priv->get_SessionID(&sid);
    return sid;
  }
  static std::string Reading(LONG sid) {
    char text[256] = {};
    EXPECT_EQ(kRecGetTesseractLanguagesA(sid, text, sizeof text), quenbase::REC_OK);
    return text;
  }
  CComPtr<IDocuments> documents;
  CComPtr<IDocument> document;
  CComPtr<IRecognitionLanguages> languages;
};

TEST_F(DocumentLanguages, GermanEnabledOnTheDocumentLeavesTheEngineAsItWas) {
  // Session 0 is the engine's collection, so a document answering 0 would make the comparisons
  // below read the engine twice.
  ASSERT_NE(Session(), 0);
  CComPtr<IRecognitionLanguages> again;
  ASSERT_EQ(document->get_RecognitionLanguages(&again), S_OK);
  // COM promises a stable pointer per object only for IUnknown, so identity is compared on that
  // interface and not on the typed pointers.
  CComPtr<IUnknown> first, second;
  languages->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first));
  again->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second));
  EXPECT_EQ(first, second);  // kept by the document

  // Starts as the opposite of the expected value, so a call that writes nothing cannot pass.
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(document->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  CComPtr<IRecognitionLanguage> german;
  ASSERT_EQ(languages->get_Item(LANG_GER, &german), S_OK);
  ASSERT_EQ(german->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(document->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);  // the document was told
  // English is on from the start and German is added behind it, while session 0 still reads
  // English alone.
  EXPECT_EQ(Reading(Session()), "eng+deu");
  EXPECT_EQ(Reading(0), "eng");

  CComPtr<IRecognitionLanguages> engines = Collection(&IEngine::get_RecognitionLanguages);
  CComPtr<IRecognitionLanguage> enginesGerman;
  ASSERT_EQ(engines->get_Item(LANG_GER, &enginesGerman), S_OK);
  VARIANT_BOOL enabled = VARIANT_TRUE;
  ASSERT_EQ(enginesGerman->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);

  CComPtr<IDocument> owner;
  ASSERT_EQ(german->get_Document(&owner), S_OK);
  CComPtr<IUnknown> ownerUnknown, documentUnknown;
  owner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ownerUnknown));
  document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&documentUnknown));
  EXPECT_EQ(ownerUnknown, documentUnknown);
  CComPtr<IEngine> theEngine;
  ASSERT_EQ(german->get_Engine(&theEngine), S_OK);
  EXPECT_EQ(theEngine.p, engine);
}

TEST_F(DocumentLanguages, LateBoundClientsEnableGermanInADocument) {
  // Position 0 is the document SetUp added, the first of this engine.
  CComPtr<IDispatch> late = GetObject(GetObject(engine, u"Documents"), u"Item", {CComVariant(LONG{0})});
  ASSERT_TRUE(late);
  CComPtr<IDispatch> collection = GetObject(late, u"RecognitionLanguages");
  ASSERT_TRUE(collection);
  CComPtr<IDispatch> german = GetObject(collection, u"Item", {CComVariant(LONG{LANG_GER})});
  ASSERT_EQ(Call(german, u"Enabled", DISPATCH_PROPERTYPUT, {CComVariant(true)}), S_OK);
  EXPECT_EQ(Get(german, u"Enabled").boolVal, VARIANT_TRUE);
  EXPECT_EQ(Reading(Session()), "eng+deu");
  EXPECT_EQ(Reading(0), "eng");
}

TEST_F(DocumentLanguages, BarcodeTypesAndVerticalDictionariesAreTheDocumentsOwn) {
  CComPtr<IBarcodeTypes> types;
  ASSERT_EQ(document->get_BarcodeTypes(&types), S_OK);
  ASSERT_EQ(types->DisableAll(), S_OK);
  int flags[41] = {};
  // One flag for each barcode type, indexed by the type's number; the same array is then
  // overwritten with the engine's flags.
  ASSERT_EQ(kRecGetBarTypes(Session(), flags), quenbase::REC_OK);
  EXPECT_EQ(flags[BAR_QR], 0);
  ASSERT_EQ(kRecGetBarTypes(0, flags), quenbase::REC_OK);
  EXPECT_EQ(flags[BAR_QR], 1);  // the engine's stay enabled

  CComPtr<IVerticalDictionaries> dictionaries;
  ASSERT_EQ(document->get_VerticalDictionaries(&dictionaries), S_OK);
  // Read between the two DisableAll calls: after the second one the flag could no longer show that
  // the barcode change had left it alone.
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(document->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);  // barcode types tell the document nothing
  ASSERT_EQ(dictionaries->DisableAll(), S_OK);
  ASSERT_EQ(document->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);  // vertical dictionaries do
  CComPtr<IDocument> owner;
  ASSERT_EQ(dictionaries->get_Document(&owner), S_OK);
  EXPECT_TRUE(owner);
}

}  // namespace
