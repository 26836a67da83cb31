// The main road end to end: pages loaded from image files, listed, reordered and removed;
// recognised; converted to text and to a searchable PDF; saved and opened again; with the
// bad input of each step leaving the document as it was.
#include <thread>

#include "RoadClient.h"

namespace {

using namespace road_test;

TEST_F(RoadTest, LoadListReorderRemove) {
  IPage* first = nullptr;
  ASSERT_EQ(Load(png, -1, &first), S_OK);
  ASSERT_NE(first, nullptr);
  LONG number = -1;
  first->get_PageNumber(&number);
  EXPECT_EQ(number, 0);
  first->Release();
  // Both pages of the TIFF, the first of them handed back.
  ASSERT_EQ(Load(tiff, -1, &first), S_OK);
  first->get_PageNumber(&number);
  EXPECT_EQ(number, 1);
  first->Release();
  EXPECT_EQ(PageCount(), 3);
  // Before the first page.
  ASSERT_EQ(Load(png, 0, &first), S_OK);
  first->get_PageNumber(&number);
  EXPECT_EQ(number, 0);
  first->Release();
  const std::vector<LONG> ids = Order();
  ASSERT_EQ(ids.size(), 4u);

  EXPECT_EQ(pages->MoveAt(Long(3), Long(0)), S_OK);
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[3], ids[0], ids[1], ids[2]}));
  EXPECT_EQ(pages->Remove(Long(1)), S_OK);
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[3], ids[1], ids[2]}));

  // A missing file and a file that is no image add nothing.
  const std::string text = File("notes.txt");
  std::ofstream(text) << "not an image";
  IPage* none = nullptr;
  EXPECT_TRUE(FAILED(Load(File("missing.png"), -1, &none)));
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(FAILED(Load(text, -1, &none)));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[3], ids[1], ids[2]}));
}

TEST_F(RoadTest, RecognizeAndConvert) {
  ASSERT_EQ(Load(png), S_OK);
  IPage* page = Item(0);
  VARIANT_BOOL recognized = VARIANT_TRUE;
  page->get_Recognized(&recognized);
  EXPECT_EQ(recognized, VARIANT_FALSE);
  // An empty selection recognises nothing.
  VARIANT selected = Long(1);  // RP_SELECT
  document->Recognize(selected);
  page->get_Recognized(&recognized);
  EXPECT_EQ(recognized, VARIANT_FALSE);

  ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  page->get_Recognized(&recognized);
  EXPECT_EQ(recognized, VARIANT_TRUE);
  EXPECT_EQ(LettersOf(page), std::string(kFirstLine) + "\n");
  page->Release();

  // Text through the text converter.
  IConverter* text = Converter(u"Converters.Text.TXT");
  ASSERT_NE(text, nullptr);
  const std::string out = File("out.txt");
  ASSERT_EQ(document->ConvertResults(Bstr(out), text, Omitted()), S_OK);
  EXPECT_NE(ReadFile(out).find(kFirstLine), std::string::npos) << ReadFile(out);

  // A file name without a converter writes nothing; a folder that does not exist fails.
  const std::string nothing = File("nothing.txt");
  EXPECT_EQ(document->ConvertResults(Bstr(nothing), nullptr, Omitted()), S_OK);
  EXPECT_FALSE(std::filesystem::exists(nothing));
  const std::string nowhere = File("no/such/folder/out.txt");
  EXPECT_TRUE(FAILED(document->ConvertResults(Bstr(nowhere), text, Omitted())));
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  text->Release();

  // A searchable PDF whose text layer gives the words back.
  IConverter* pdf = Converter(u"Converters.PDF.ImageOnText");
  ASSERT_NE(pdf, nullptr);
  const std::string outPdf = File("out.pdf");
  ASSERT_EQ(document->ConvertResults(Bstr(outPdf), pdf, Omitted()), S_OK);
  pdf->Release();
  const std::string extracted = File("extracted.txt");
  ASSERT_EQ(std::system(("pdftotext '" + outPdf + "' '" + extracted + "'").c_str()), 0);
  EXPECT_NE(ReadFile(extracted).find(kFirstLine), std::string::npos) << ReadFile(extracted);
}

TEST_F(RoadTest, SaveAndOpenRestorePagesStateAndResults) {
  ASSERT_EQ(Load(png), S_OK);
  ASSERT_EQ(Load(tiff), S_OK);
  VARIANT first = Long(2);  // RP_ACTIVE is not set: recognise the first page only through the selection
  IPage* page = Item(0);
  page->put_Selected(VARIANT_TRUE);
  page->put_Bookmarked(VARIANT_TRUE);
  page->Release();
  first = Long(1);  // RP_SELECT
  ASSERT_EQ(document->Recognize(first), S_OK);
  const std::string file = File("saved.tvd");
  VARIANT name = Text(tav::ToUtf16(file).c_str());
  ASSERT_EQ(document->Save(name), S_OK);
  VariantClear(&name);
  VARIANT_BOOL modified = VARIANT_TRUE;
  document->get_Modified(&modified);
  EXPECT_EQ(modified, VARIANT_FALSE);

  IDocument* other = Add();
  IPages* otherPages = nullptr;
  ASSERT_EQ(other->Open(Bstr(file)), S_OK);
  ASSERT_EQ(other->get_Pages(&otherPages), S_OK);
  LONG count = 0;
  otherPages->get_Count(&count);
  ASSERT_EQ(count, 3);
  IPage* opened = nullptr;
  ASSERT_EQ(otherPages->get_Item(0, &opened), S_OK);
  VARIANT_BOOL flag = VARIANT_FALSE;
  opened->get_Recognized(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  opened->get_Bookmarked(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(LettersOf(opened), std::string(kFirstLine) + "\n");
  opened->Release();
  ASSERT_EQ(otherPages->get_Item(1, &opened), S_OK);
  opened->get_Recognized(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE);
  opened->Release();

  // A file that is no document leaves the opened document as it was.
  const std::string junk = File("junk.tvd");
  std::ofstream(junk) << "junk";
  EXPECT_TRUE(FAILED(other->Open(Bstr(junk))));
  otherPages->get_Count(&count);
  EXPECT_EQ(count, 3);
  otherPages->Release();
  other->Close();
  other->Release();
}

// Two documents recognised at once on two threads each get their own text.
TEST_F(RoadTest, TwoDocumentsRecognisedAtOnce) {
  IDocument* other = Add();
  const std::string otherPng = File("other.png");
  OwnedPix picture = TextPage({kSecondLine});
  ASSERT_EQ(pixWrite(otherPng.c_str(), picture.get(), IFF_PNG), 0);
  ASSERT_EQ(Load(png), S_OK);
  IPage* page = nullptr;
  ASSERT_EQ(other->LoadImage(Bstr(otherPng), -1, -1, &page), S_OK);
  page->Release();
  HRESULT results[2] = {E_FAIL, E_FAIL};
  IDocument* both[2] = {document, other};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      results[i] = both[i]->Recognize(Omitted());
      CoUninitialize();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(results[0], S_OK);
  EXPECT_EQ(results[1], S_OK);
  page = Item(0);
  EXPECT_EQ(LettersOf(page), std::string(kFirstLine) + "\n");
  page->Release();
  IPages* otherPages = nullptr;
  other->get_Pages(&otherPages);
  otherPages->get_Item(0, &page);
  EXPECT_EQ(LettersOf(page), std::string(kSecondLine) + "\n");
  page->Release();
  otherPages->Release();
  other->Close();
  other->Release();
}

// The road by late binding: Engine.Init, Documents.Add, LoadImage, Recognize, the page's
// Recognized, ConvertResults into a text file, Save, Open.
TEST_F(RoadTest, LateBoundClientWalksTheRoad) {
  IDispatch* lateEngine = Query<IDispatch>(engine, IID_IDispatch);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(lateEngine, u"Documents", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  IDispatch* lateDocuments = result.pdispVal;
  VariantInit(&result);
  ASSERT_EQ(Call(lateDocuments, u"Add", DISPATCH_METHOD, {}, &result), S_OK);
  IDispatch* lateDocument = result.pdispVal;
  VARIANT file = Text(tav::ToUtf16(png).c_str());
  VariantInit(&result);
  ASSERT_EQ(Call(lateDocument, u"LoadImage", DISPATCH_METHOD, {file}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  IDispatch* latePage = result.pdispVal;
  ASSERT_EQ(Call(lateDocument, u"Recognize", DISPATCH_METHOD), S_OK);
  VariantInit(&result);
  ASSERT_EQ(Call(latePage, u"Recognized", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);

  VARIANT converterName = Text(u"Converters.Text.TXT");
  VariantInit(&result);
  ASSERT_EQ(Call(lateEngine, u"Converters", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  IDispatch* lateConverters = result.pdispVal;
  VariantInit(&result);
  ASSERT_EQ(Call(lateConverters, u"Item", DISPATCH_PROPERTYGET, {converterName}, &result), S_OK);
  VARIANT converter = result;
  const std::string out = File("late.txt");
  VARIANT outName = Text(tav::ToUtf16(out).c_str());
  ASSERT_EQ(Call(lateDocument, u"ConvertResults", DISPATCH_METHOD, {outName, converter}), S_OK);
  EXPECT_NE(ReadFile(out).find(kFirstLine), std::string::npos);

  const std::string saved = File("late.tvd");
  VARIANT savedName = Text(tav::ToUtf16(saved).c_str());
  ASSERT_EQ(Call(lateDocument, u"Save", DISPATCH_METHOD, {savedName}), S_OK);
  VariantInit(&result);
  ASSERT_EQ(Call(lateDocuments, u"Add", DISPATCH_METHOD, {}, &result), S_OK);
  IDispatch* reopened = result.pdispVal;
  ASSERT_EQ(Call(reopened, u"Open", DISPATCH_METHOD, {savedName}), S_OK);
  VariantInit(&result);
  ASSERT_EQ(Call(reopened, u"Pages", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  VARIANT count;
  VariantInit(&count);
  ASSERT_EQ(Call(result.pdispVal, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 1);
  VariantClear(&result);

  Call(reopened, u"Close", DISPATCH_METHOD);
  Call(lateDocument, u"Close", DISPATCH_METHOD);
  for (VARIANT* v : {&file, &converterName, &converter, &outName, &savedName}) VariantClear(v);
  for (IDispatch* d : {reopened, latePage, lateDocument, lateConverters, lateDocuments, lateEngine}) d->Release();
}

}  // namespace

namespace {

using namespace road_test;

// Files to text in one go.
TEST_F(RoadTest, ProcessPages) {
  IConverter* text = Converter(u"Converters.Text.TXT");
  ASSERT_NE(text, nullptr);
  const std::string out = File("processed.txt");
  VARIANT images = Text(tav::ToUtf16(tiff).c_str());
  ASSERT_EQ(document->ProcessPages(images, Bstr(out), text), S_OK);
  VariantClear(&images);
  text->Release();
  EXPECT_EQ(PageCount(), 2);
  const std::string written = ReadFile(out);
  EXPECT_NE(written.find(kSecondLine), std::string::npos) << written;
  EXPECT_NE(written.find(kThirdLine), std::string::npos) << written;
}

TEST_F(RoadTest, ExecuteWorkflowOfAMissingFileChangesNothing) {
  ASSERT_EQ(Load(png), S_OK);
  EXPECT_TRUE(FAILED(document->ExecuteWorkflow(Bstr(File("missing.wf")))));
  EXPECT_EQ(PageCount(), 1);
}

TEST_F(RoadTest, ExecuteWorkflowRunsASavedWorkflow) {
  // A load workflow built and saved through the handler, run by another document.
  IWFHandler* handler = nullptr;
  ASSERT_EQ(document->get_WFHandler(&handler), S_OK);
  ASSERT_EQ(handler->CreateWF(1, nullptr, nullptr), S_OK);
  VARIANT input = Text(tav::ToUtf16(png).c_str());
  EXPECT_EQ(handler->AddWFInput(input, Omitted()), S_OK);
  VariantClear(&input);
  IWFDescInfo* description = nullptr;
  EXPECT_EQ(handler->FinalizeWF(VARIANT_TRUE, &description), S_OK);
  if (description) description->Release();
  const std::string workflow = File("load.wf");
  EXPECT_EQ(handler->SaveWF(Bstr(workflow)), S_OK);
  handler->Release();
  IDocument* other = Add();
  EXPECT_EQ(other->ExecuteWorkflow(Bstr(workflow)), S_OK);
  EXPECT_EQ(PageCount(other), 1);
  other->Close();
  other->Release();
}

TEST_F(RoadTest, OperationsRefuseBadArgumentsAndChangeNothing) {
  // A null out pointer is refused before anything is loaded.
  EXPECT_EQ(document->LoadImage(Bstr(png), -1, -1, nullptr), E_POINTER);
  EXPECT_EQ(PageCount(), 0);
  // Saving without any file name.
  ASSERT_EQ(Load(png), S_OK);
  VARIANT_BOOL modified = VARIANT_FALSE;
  EXPECT_EQ(document->Save(Omitted()), E_INVALIDARG);
  document->get_Modified(&modified);
  EXPECT_EQ(modified, VARIANT_TRUE);
  // The run initialises scanning itself; SANE is given no backend here (its configuration is
  // read when scanning starts), so the scan finds no scanner. The scanning tests scan from
  // SANE's test devices.
  setenv("SANE_CONFIG_DIR", folder.c_str(), 1);
  IPage* page = nullptr;
  EXPECT_EQ(document->ScanImage(nullptr, -1, &page), static_cast<HRESULT>(0x8004C501));
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(PageCount(), 1);
  // Positions of a load: at an index, and before the first page.
  ASSERT_EQ(Load(tiff, 1, &page), S_OK);
  LONG number = -1;
  page->get_PageNumber(&number);
  EXPECT_EQ(number, 1);
  page->Release();
  EXPECT_EQ(PageCount(), 3);
}

}  // namespace
