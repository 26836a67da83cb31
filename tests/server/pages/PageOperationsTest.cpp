// Page operations and results end to end, by late binding where a script client would use
// it: one page of three recognised and exported, its statistics, removed lines, zone
// templates carried from page to page, a user dictionary's words counting as certain,
// direct text, and the document's page-walking operations.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <functional>
#include <limits>
#include <set>

#include "RoadClient.h"

namespace {

using namespace road_test;

// A property of a late-bound object, as a long.
LONG LongProperty(IDispatch* object, const OLECHAR* name) {
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYGET, {}, &result), S_OK) << tav::ToUtf8(name);
  EXPECT_EQ(VariantChangeType(&result, &result, 0, VT_I4), S_OK);
  return result.lVal;
}

// An object property of a late-bound object (null on failure).
IDispatch* ObjectProperty(IDispatch* object, const OLECHAR* name, std::vector<VARIANT> args = {}) {
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), &result), S_OK)
      << tav::ToUtf8(name);
  return result.vt == VT_DISPATCH ? result.pdispVal : nullptr;
}

VARIANT Flag(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// Adds a zone of a type with one rectangle (TWIPS) to a zone list of the page (1 user,
// 2 background).
void AddZone(IPage* page, int kind, LONG type, RECT box) {
  DM::IP<DM::IDMPage> hubPage = HubPageOf(page);
  DM::IP<DM::IDMZones> zones;
  ASSERT_EQ(kind == 1 ? hubPage->GetUserZones(&zones) : hubPage->GetBackgroundZones(&zones), S_OK);
  LONG count = 0;
  zones->GetCount(&count);
  DM::IP<DM::IDMZone> zone;
  ASSERT_EQ(zones->Insert(count, type, &zone), S_OK);
  DM::IP<DM::IDMZoneShape> shape;
  ASSERT_EQ(zone->GetShape(&shape), S_OK);
  ASSERT_EQ(shape->SetRect(&box), S_OK);
}

// The bounding rectangles (pixels) of the page's user zones, read by the client.
std::vector<std::tuple<LONG, LONG, LONG, LONG>> UserZoneRects(IPage* page) {
  std::vector<std::tuple<LONG, LONG, LONG, LONG>> rects;
  IUserZones* zones = nullptr;
  EXPECT_EQ(page->get_UserZones(&zones), S_OK);
  LONG count = 0;
  zones->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    IUserZone* zone = nullptr;
    TAVRRECT r{};
    if (SUCCEEDED(zones->get_Item(i, &zone)) && SUCCEEDED(zone->get_BoundingRect(&r)))
      rects.emplace_back(r.left, r.top, r.Width, r.Height);
    if (zone) zone->Release();
  }
  zones->Release();
  return rects;
}

class PageOperations : public RoadTest {
 protected:
  // Three pages: the PNG's and the TIFF's two.
  void LoadThree() {
    ASSERT_EQ(Load(png), S_OK);
    ASSERT_EQ(Load(tiff), S_OK);
    ASSERT_EQ(PageCount(), 3);
  }
  bool Recognized(IPage* page) {
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ(page->get_Recognized(&value), S_OK);
    return value == VARIANT_TRUE;
  }
  HRESULT Method(IDispatch* object, const OLECHAR* name, std::vector<VARIANT> args = {}) {
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = Call(object, name, DISPATCH_METHOD, args, &result);
    VariantClear(&result);
    for (VARIANT& arg : args) VariantClear(&arg);
    return hr;
  }
};

// Every page that was loaded says how long that took, whichever way it came, and a
// preprocessing of its own says how long that took.
TEST_F(PageOperations, StatisticsTimesAreMeasuredOnEveryPath) {
  ASSERT_EQ(Load(png), S_OK);
  IPage* loaded = Item(0);
  IDispatch* image = ObjectProperty(loaded, u"Image");
  ASSERT_NE(image, nullptr);
  IImage* pageImage = Query<IImage>(image, IID_IImage);
  IMemoryBitmap* bitmap = nullptr;
  ASSERT_EQ(pageImage->GetToMemory(II_CURRENT, nullptr, &bitmap), S_OK);
  IPage* fromBitmap = nullptr;
  ASSERT_EQ(document->LoadBitmap(bitmap, -1, &fromBitmap), S_OK);
  for (IPage* page : {loaded, fromBitmap}) {
    IDispatch* statistics = ObjectProperty(page, u"Statistics");
    ASSERT_NE(statistics, nullptr);
    EXPECT_GT(LongProperty(statistics, u"ImageLoadTime"), 0);
    ASSERT_EQ(Method(page, u"ImagePreprocess"), S_OK);
    EXPECT_GT(LongProperty(statistics, u"PreprocTime"), 0);
    statistics->Release();
  }
  for (IUnknown* object : std::initializer_list<IUnknown*>{bitmap, pageImage, image, loaded, fromBitmap}) object->Release();
}

TEST_F(PageOperations, OnePageOfThreeIsRecognisedAndExported) {
  LoadThree();
  IPage* second = Item(1);
  ASSERT_EQ(Method(second, u"Recognize"), S_OK);
  IPage* first = Item(0);
  IPage* third = Item(2);
  EXPECT_FALSE(Recognized(first));
  EXPECT_TRUE(Recognized(second));
  EXPECT_FALSE(Recognized(third));
  EXPECT_NE(LettersOf(second).find("JUMPS"), std::string::npos);

  IConverter* text = Converter(u"Converters.Text.TXT");
  const std::string out = File("second.txt");
  ASSERT_EQ(second->ConvertResults(Bstr(out), text), S_OK);
  const std::string written = ReadFile(out);
  EXPECT_NE(written.find("JUMPS"), std::string::npos);
  EXPECT_EQ(written.find("QUICK"), std::string::npos);
  // A file name without a converter writes nothing.
  const std::string none = File("none.txt");
  EXPECT_EQ(second->ConvertResults(Bstr(none), nullptr), S_OK);
  EXPECT_FALSE(std::filesystem::exists(none));
  text->Release();
  first->Release();
  second->Release();
  third->Release();
}

// An enabled language without recognition data is not left out silently: recognition
// fails with a clear error until it is disabled.
TEST_F(PageOperations, RecognitionSaysAnEnabledLanguageHasNoData) {
  ASSERT_EQ(Load(png), S_OK);
  IPage* page = Item(0);
  IRecognitionLanguages* languages = nullptr;
  ASSERT_EQ(document->get_RecognitionLanguages(&languages), S_OK);
  IRecognitionLanguage* arabic = nullptr;
  ASSERT_EQ(languages->get_Item(LANG_ARA, &arabic), S_OK);
  ASSERT_EQ(arabic->put_Enabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(page->Recognize(), static_cast<HRESULT>(0x8004C901));
  IErrorInfo* error = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
  ASSERT_NE(error, nullptr);
  BSTR description = nullptr;
  EXPECT_EQ(error->GetDescription(&description), S_OK);
  EXPECT_EQ(std::u16string(description ? description : u""), u"The recognition data of a language is missing.");
  SysFreeString(description);
  error->Release();
  ASSERT_EQ(arabic->put_Enabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(page->Recognize(), S_OK);
  arabic->Release();
  languages->Release();
  page->Release();
}

TEST_F(PageOperations, StatisticsCountTheRecognisedLetters) {
  ASSERT_EQ(Load(png), S_OK);
  ASSERT_EQ(Load(png), S_OK);
  IPage* page = Item(0);
  IDispatch* statistics = ObjectProperty(page, u"Statistics");
  ASSERT_NE(statistics, nullptr);
  // A page never recognised has nothing to count.
  EXPECT_EQ(LongProperty(statistics, u"CharNum"), 0);
  EXPECT_EQ(LongProperty(statistics, u"WordNum"), 0);
  ASSERT_EQ(page->Recognize(), S_OK);

  // The letters as the client reads them: words end at an end-of-word letter.
  SAFEARRAY* letters = nullptr;
  ASSERT_EQ(page->CharacterArray(Omitted(), Omitted(), &letters), S_OK);
  TAVRCHARACTER* items = nullptr;
  ASSERT_EQ(SafeArrayAccessData(letters, reinterpret_cast<void**>(&items)), S_OK);
  LONG characters = 0, words = 0, rejected = 0;
  for (ULONG i = 0; i < letters->rgsabound[0].cElements; ++i) {
    if (items[i].Code == ' ' || items[i].SpaceCount > 0) continue;
    ++characters;
    if (items[i].Confidence < 50) ++rejected;
    if (items[i].Data & 0x4) ++words;  // R_ENDOFWORD
  }
  SafeArrayUnaccessData(letters);
  SafeArrayDestroy(letters);
  EXPECT_GT(characters, 10);
  EXPECT_EQ(LongProperty(statistics, u"CharNum"), characters);
  EXPECT_EQ(LongProperty(statistics, u"WordNum"), words);
  EXPECT_EQ(LongProperty(statistics, u"RejectedCharNum"), rejected);
  EXPECT_GE(LongProperty(statistics, u"ZoneNum"), 1);

  // The times in milliseconds: reading the letters takes some (the recogniser reported the end
  // of its layout), and the whole recognition at least its layout and reading.
  const LONG decomposition = LongProperty(statistics, u"DecompTime");
  const LONG recognition = LongProperty(statistics, u"RecognitionTime");
  const LONG full = LongProperty(statistics, u"FullRecognitionTime");
  EXPECT_GT(recognition, 0);
  EXPECT_GE(decomposition, 0);
  EXPECT_GE(full + 2, decomposition + recognition);
  EXPECT_LT(full, 60000);
  EXPECT_GT(LongProperty(statistics, u"ImageLoadTime"), 0);
  EXPECT_GT(LongProperty(statistics, u"PreprocTime"), 0);

  // The document's statistics are the sum of its pages', read anew each time.
  IStatistics* total = nullptr;
  ASSERT_EQ(document->get_Statistics(&total), S_OK);
  EXPECT_EQ(LongProperty(total, u"CharNum"), characters);
  IPage* other = Item(1);
  ASSERT_EQ(other->Recognize(), S_OK);
  EXPECT_EQ(LongProperty(total, u"CharNum"), 2 * characters);

  // The owner chain: the page's document and the engine.
  IDispatch* owner = ObjectProperty(statistics, u"Document");
  EXPECT_EQ(Identity(owner), Identity(document));
  IDispatch* theEngine = ObjectProperty(statistics, u"Engine");
  EXPECT_EQ(Identity(theEngine), Identity(engine));
  IStatistics* typed = Query<IStatistics>(statistics, IID_IStatistics);
  EXPECT_EQ(typed->get_CharNum(nullptr), E_POINTER);
  for (IUnknown* held : {static_cast<IUnknown*>(typed), static_cast<IUnknown*>(owner),
                         static_cast<IUnknown*>(theEngine), static_cast<IUnknown*>(total),
                         static_cast<IUnknown*>(statistics), static_cast<IUnknown*>(other),
                         static_cast<IUnknown*>(page)})
    held->Release();
}

TEST_F(PageOperations, RuleLinesAreRemovedAndListedAtTheirPlaces) {
  // A page with a horizontal rule under its text and a vertical rule to its right.
  OwnedPix page = TextPage({kFirstLine});
  const l_int32 width = pixGetWidth(page.get()), height = pixGetHeight(page.get());
  OwnedPix ruled(pixCreate(width + 200, height + 200, 1));
  pixSetResolution(ruled.get(), 300, 300);
  pixRasterop(ruled.get(), 0, 0, width, height, PIX_SRC, page.get(), 0, 0);
  pixRasterop(ruled.get(), 20, height + 50, width, 4, PIX_SET, nullptr, 0, 0);   // y = height + 51.5
  pixRasterop(ruled.get(), width + 100, 10, 5, height + 150, PIX_SET, nullptr, 0, 0);
  const std::string file = File("ruled.png");
  ASSERT_EQ(pixWrite(file.c_str(), ruled.get(), IFF_PNG), 0);
  ASSERT_EQ(Load(file), S_OK);
  IPage* item = Item(0);

  IDispatch* before = ObjectProperty(item, u"RemoveLines");
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(LongProperty(before, u"Count"), 2);
  std::vector<std::tuple<LONG, LONG, LONG, LONG, LONG, bool>> lines;
  for (LONG i = 0; i < 2; ++i) {
    IDispatch* line = ObjectProperty(before, u"Item", {Long(i)});
    ASSERT_NE(line, nullptr);
    VARIANT vertical;
    VariantInit(&vertical);
    ASSERT_EQ(Call(line, u"Vertical", DISPATCH_PROPERTYGET, {}, &vertical), S_OK);
    lines.emplace_back(LongProperty(line, u"StartX"), LongProperty(line, u"StartY"), LongProperty(line, u"EndX"),
                       LongProperty(line, u"EndY"), LongProperty(line, u"Width"), vertical.boolVal == VARIANT_TRUE);
    line->Release();
  }
  EXPECT_EQ(lines[0], std::make_tuple(20, height + 52, 20 + width - 1, height + 52, 4, false));
  EXPECT_EQ(lines[1], std::make_tuple(width + 102, 10, width + 102, height + 159, 5, true));
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(Call(before, u"Item", DISPATCH_PROPERTYGET, {Long(2)}, &out), DISP_E_BADINDEX);
  EXPECT_EQ(Call(before, u"Item", DISPATCH_PROPERTYGET, {Long(-1)}, &out), DISP_E_BADINDEX);

  // A second removal finds nothing more; the page keeps one collection, which shows it.
  IDispatch* after = ObjectProperty(item, u"RemoveLines");
  EXPECT_EQ(Identity(after), Identity(before));
  EXPECT_EQ(LongProperty(after, u"Count"), 0);
  // Recognition reads the cleaned picture and still finds the text.
  ASSERT_EQ(item->Recognize(), S_OK);
  EXPECT_NE(LettersOf(item).find("QUICK"), std::string::npos);
  after->Release();
  before->Release();
  item->Release();
}

TEST_F(PageOperations, ThePageImageRemovesTheLinesOfItsRectangleIntoThePagesCollection) {
  // Two horizontal rules at 300 dpi; the rectangle (top 0, to the edges, 100 high) holds
  // only the upper one.
  OwnedPix ruled(pixCreate(500, 300, 1));
  pixSetResolution(ruled.get(), 300, 300);
  pixRasterop(ruled.get(), 20, 40, 400, 4, PIX_SET, nullptr, 0, 0);
  pixRasterop(ruled.get(), 20, 200, 400, 4, PIX_SET, nullptr, 0, 0);
  const std::string file = File("rules.png");
  ASSERT_EQ(pixWrite(file.c_str(), ruled.get(), IFF_PNG), 0);
  ASSERT_EQ(Load(file), S_OK);
  IPage* item = Item(0);
  IDispatch* face = ObjectProperty(item, u"Image");
  ASSERT_NE(face, nullptr);
  IImage* image = Query<IImage>(face, IID_IImage);
  TAVRRECT upper{0, 0, 0, 100};
  IDispatch* lines = nullptr;
  ASSERT_EQ(image->RemoveLines(&upper, &lines), S_OK);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(LongProperty(lines, u"Count"), 1);
  IDispatch* line = ObjectProperty(lines, u"Item", {Long(0)});
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(LongProperty(line, u"StartY"), 42);
  line->Release();
  // The page's one collection; the whole image then holds the lower rule alone.
  IDispatch* pageLines = ObjectProperty(item, u"RemoveLines");
  EXPECT_EQ(Identity(pageLines), Identity(lines));
  EXPECT_EQ(LongProperty(pageLines, u"Count"), 1);
  IDispatch* lower = ObjectProperty(pageLines, u"Item", {Long(0)});
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(LongProperty(lower, u"StartY"), 202);
  lower->Release();
  // A null output: the lines are removed, the collection is not handed out.
  EXPECT_EQ(image->RemoveLines(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(LongProperty(pageLines, u"Count"), 0);
  pageLines->Release();
  lines->Release();
  image->Release();
  face->Release();
  item->Release();
}

TEST_F(PageOperations, AZoneTemplateOfOnePageGivesAnotherTheSameUserZones) {
  ASSERT_EQ(Load(png), S_OK);
  ASSERT_EQ(Load(png), S_OK);
  IPage* source = Item(0);
  IPage* target = Item(1);
  AddZone(source, 1, DM::DM_WT_FLOW, RECT{96, 48, 960, 480});
  AddZone(source, 1, DM::DM_WT_GRAPHIC, RECT{1200, 96, 1680, 288});
  const std::string file = File("zones.tpl");
  ASSERT_EQ(Method(source, u"SaveFormTemplate", {Text(tav::ToUtf16(file).c_str()), Flag(false)}), S_OK);

  // A file that is no template and a missing one change nothing.
  const std::string bad = File("bad.tpl");
  std::ofstream(bad) << "not a template\n";
  EXPECT_TRUE(FAILED(target->ApplyZoneTemplate(Bstr(bad), VARIANT_FALSE)));
  EXPECT_TRUE(FAILED(target->ApplyZoneTemplate(Bstr(File("missing.tpl")), VARIANT_FALSE)));
  EXPECT_TRUE(UserZoneRects(target).empty());

  // Embedded given as 1 is not VARIANT_TRUE: the name is a file.
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_BOOL;
  one.boolVal = 1;
  ASSERT_EQ(Method(target, u"ApplyZoneTemplate", {Text(tav::ToUtf16(file).c_str()), one}), S_OK);
  EXPECT_EQ(UserZoneRects(target), UserZoneRects(source));
  EXPECT_EQ(UserZoneRects(target).size(), 2u);

  // The document applies a template to its pages by a workflow.
  IPage* third = nullptr;
  ASSERT_EQ(Load(png, -1, &third), S_OK);
  ASSERT_EQ(document->ApplyZoneTemplate(Bstr(file), VARIANT_FALSE, Omitted()), S_OK);
  EXPECT_EQ(UserZoneRects(third), UserZoneRects(source));
  EXPECT_EQ(document->ApplyZoneTemplate(Bstr(""), VARIANT_FALSE, Omitted()), E_INVALIDARG);
  // The selection is kept as the document's zone template.
  ASSERT_EQ(document->SetZoneTemplate(Bstr(file), VARIANT_FALSE), S_OK);
  BSTR name = nullptr;
  VARIANT_BOOL embedded = VARIANT_TRUE;
  ASSERT_EQ(document->GetZoneTemplate(&name, &embedded), S_OK);
  EXPECT_EQ(tav::ToUtf8(name), file);
  EXPECT_EQ(embedded, VARIANT_FALSE);
  SysFreeString(name);
  third->Release();
  source->Release();
  target->Release();
}

TEST_F(PageOperations, WithCheckingOnAUserDictionarysWordsCountAsCertain) {
  OwnedPix odd = TextPage({"ZORBLAX QUIMPF"});
  const std::string file = File("odd.png");
  ASSERT_EQ(pixWrite(file.c_str(), odd.get(), IFF_PNG), 0);
  ASSERT_EQ(Load(file), S_OK);
  IPage* page = Item(0);
  ASSERT_EQ(page->Recognize(), S_OK);
  IDispatch* statistics = ObjectProperty(page, u"Statistics");
  const LONG suspect = LongProperty(statistics, u"SuspectWordNum");
  EXPECT_GE(suspect, 1);

  // The words as read go into a user dictionary; recognised again, they are certain.
  std::string words = LettersOf(page);
  for (char& c : words)
    if (c == ' ') c = '\n';
  const std::string dictionary = File("words.txt");
  std::ofstream(dictionary) << words << "\n";
  ASSERT_EQ(document->SetUserDictionary(Bstr(dictionary), VARIANT_FALSE, Omitted()), S_OK);
  BSTR name = nullptr;
  VARIANT_BOOL embedded = VARIANT_TRUE;
  VARIANT section;
  VariantInit(&section);
  ASSERT_EQ(document->GetUserDictionary(&name, &embedded, &section), S_OK);
  EXPECT_EQ(tav::ToUtf8(name), dictionary);
  EXPECT_EQ(embedded, VARIANT_FALSE);
  EXPECT_EQ(section.vt, VT_BSTR);
  SysFreeString(name);
  VariantClear(&section);
  ASSERT_EQ(page->Recognize(), S_OK);
  EXPECT_EQ(LongProperty(statistics, u"SuspectWordNum"), suspect);  // checking is off
  ASSERT_EQ(document->put_Check(VARIANT_TRUE), S_OK);
  ASSERT_EQ(page->Recognize(), S_OK);
  EXPECT_EQ(LongProperty(statistics, u"SuspectWordNum"), 0);
  statistics->Release();
  page->Release();
}

// A client's checker: it hears every word submitted and is sure of the words it knows.
struct WordChecker final : IDocumentCheckEvents {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDocumentCheckEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<IDocumentCheckEvents*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Check(IDocument*, LONG page, LONG zone, BSTR word, CHECKWORDRETURNCODE* opinion) override {
    heard.push_back(std::to_string(page) + " " + std::to_string(zone) + " " + tav::ToUtf8(word) + " " +
                    std::to_string(*opinion));
    if (known.count(tav::ToUtf8(word))) *opinion = CW_SURE;
    return S_OK;
  }
  std::set<std::string> known;
  std::vector<std::string> heard;
};

TEST_F(PageOperations, WithCheckingOnTheWordsTheSpellCheckerLacksGoToTheClientsChecker) {
  OwnedPix odd = TextPage({"the ZORBLAX and QUIMPF"});
  const std::string file = File("odd.png");
  ASSERT_EQ(pixWrite(file.c_str(), odd.get(), IFF_PNG), 0);
  ASSERT_EQ(Load(file), S_OK);
  IPage* page = Item(0);
  WordChecker checker;
  checker.known = {"ZORBLAX"};
  const DWORD cookie = Advise(document, &checker, IID_IDocumentCheckEvents);
  ASSERT_EQ(page->Recognize(), S_OK);
  EXPECT_TRUE(checker.heard.empty());  // checking is off
  IDispatch* statistics = ObjectProperty(page, u"Statistics");
  const LONG suspect = LongProperty(statistics, u"SuspectWordNum");
  ASSERT_GE(suspect, 2);

  ASSERT_EQ(document->put_Check(VARIANT_TRUE), S_OK);
  ASSERT_EQ(page->Recognize(), S_OK);
  ASSERT_EQ(checker.heard.size(), 2u);  // page 0, zone 0, the word, CW_UNRESOLVED
  EXPECT_EQ(checker.heard[0], "0 0 ZORBLAX 2");
  EXPECT_EQ(checker.heard[1].rfind("0 0 QUIMP", 0), 0u) << checker.heard[1];
  // The word the checker was sure of is certain now; the other is still suspect.
  EXPECT_EQ(LongProperty(statistics, u"SuspectWordNum"), suspect - 1);
  EXPECT_EQ(Unadvise(document, IID_IDocumentCheckEvents, cookie), S_OK);
  statistics->Release();
  page->Release();
}

TEST_F(PageOperations, TrainingDataIsKeptAndRecognitionReadsWithIt) {
  ASSERT_EQ(Load(png), S_OK);
  IPage* page = Item(0);
  const std::string words = File("training.txt");
  std::ofstream(words) << "QUICK\nBROWN\n";
  ASSERT_EQ(document->SetTrainingData(Bstr(words), VARIANT_FALSE), S_OK);
  BSTR name = nullptr;
  VARIANT_BOOL embedded = VARIANT_TRUE;
  ASSERT_EQ(document->GetTrainingData(&name, &embedded), S_OK);
  EXPECT_EQ(tav::ToUtf8(name), words);
  EXPECT_EQ(embedded, VARIANT_FALSE);
  SysFreeString(name);
  EXPECT_EQ(document->GetTrainingData(nullptr, &embedded), E_POINTER);
  ASSERT_EQ(page->Recognize(), S_OK);
  EXPECT_NE(LettersOf(page).find("QUICK BROWN"), std::string::npos);
  // A file that cannot be read leaves the recogniser without training data.
  ASSERT_EQ(document->SetTrainingData(Bstr(File("missing.txt")), VARIANT_FALSE), S_OK);
  ASSERT_EQ(page->Recognize(), S_OK);
  EXPECT_NE(LettersOf(page).find("QUICK BROWN"), std::string::npos);
  // An embedded selection names a stored item the document does not hold.
  EXPECT_EQ(document->SetTrainingData(Bstr("words"), VARIANT_TRUE), DISP_E_BADINDEX);
  page->Release();
}

TEST_F(PageOperations, DirectTextIsThePagesLettersAndLeavesThePageAsItWas) {
  ASSERT_EQ(Load(png), S_OK);
  ASSERT_EQ(Load(png), S_OK);
  IPage* recognised = Item(0);
  ASSERT_EQ(recognised->Recognize(), S_OK);
  const std::string out = File("direct.txt");
  ASSERT_EQ(Method(recognised, u"ConvertToDirectTXT", {Text(tav::ToUtf16(out).c_str()), Long(0)}), S_OK);
  EXPECT_EQ(ReadFile(out), LettersOf(recognised));
  EXPECT_NE(ReadFile(out).find("QUICK"), std::string::npos);

  // A page never recognised stays so; its text is read all the same.
  IPage* fresh = Item(1);
  const std::string second = File("fresh.txt");
  ASSERT_EQ(fresh->ConvertToDirectTXT(Bstr(second), 0), S_OK);
  EXPECT_FALSE(Recognized(fresh));
  EXPECT_EQ(ReadFile(second), ReadFile(out));
  // A format that does not exist, and a folder that does not exist.
  EXPECT_TRUE(FAILED(fresh->ConvertToDirectTXT(Bstr(File("direct.out")), 8)));
  EXPECT_TRUE(FAILED(fresh->ConvertToDirectTXT(Bstr(File("no/such/folder.txt")), 0)));
  EXPECT_TRUE(FAILED(fresh->ConvertToDirectTXT(Bstr(File("no/such/folder.pdf")), 3)));
  recognised->Release();
  fresh->Release();
}

TEST_F(PageOperations, DirectTextWritesSearchablePdfAndHocr) {
  ASSERT_EQ(Load(png), S_OK);
  IPage* page = Item(0);
  // The three PDF formats: the page image with its text, which pdftotext finds.
  for (LONG format : {3, 6, 7}) {
    const std::string pdf = File("direct" + std::to_string(format) + ".pdf");
    ASSERT_EQ(Method(page, u"ConvertToDirectTXT", {Text(tav::ToUtf16(pdf).c_str()), Long(format)}), S_OK) << format;
    const std::string text = File("direct" + std::to_string(format) + ".txt");
    ASSERT_EQ(std::system(("pdftotext '" + pdf + "' '" + text + "'").c_str()), 0) << format;
    EXPECT_NE(ReadFile(text).find("QUICK BROWN"), std::string::npos) << ReadFile(text);
    const std::string rendered = File("direct" + std::to_string(format));
    ASSERT_EQ(std::system(("pdftoppm -r 30 -png -singlefile '" + pdf + "' '" + rendered + "'").c_str()), 0);
    OwnedPix image(pixRead((rendered + ".png").c_str()));
    ASSERT_NE(image.get(), nullptr);
    l_int32 dark = 0;  // the page image is in the PDF, not only invisible text
    OwnedPix bw(pixConvertTo1(image.get(), 128));
    pixCountPixels(bw.get(), &dark, nullptr);
    EXPECT_GT(dark, 0) << format;
  }
  // hOCR: libxml2 reads it; its words carry the page's text with boxes inside the page.
  const std::string hocr = File("direct.html");
  ASSERT_EQ(page->ConvertToDirectTXT(Bstr(hocr), 4), S_OK);
  xmlDocPtr doc = xmlReadFile(hocr.c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  std::string words;
  std::vector<std::string> boxes;
  std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
    for (; node; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      xmlChar* kind = xmlGetProp(node, reinterpret_cast<const xmlChar*>("class"));
      if (kind && xmlStrcmp(kind, reinterpret_cast<const xmlChar*>("ocrx_word")) == 0) {
        xmlChar* content = xmlNodeGetContent(node);
        xmlChar* title = xmlGetProp(node, reinterpret_cast<const xmlChar*>("title"));
        words += std::string(reinterpret_cast<const char*>(content)) + " ";
        boxes.emplace_back(reinterpret_cast<const char*>(title));
        xmlFree(content);
        xmlFree(title);
      }
      xmlFree(kind);
      walk(node->children);
    }
  };
  walk(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  EXPECT_NE(words.find("QUICK BROWN"), std::string::npos) << words;
  ASSERT_FALSE(boxes.empty());
  for (const std::string& box : boxes) EXPECT_EQ(box.rfind("bbox ", 0), 0u) << box;
  page->Release();
}

TEST_F(PageOperations, EnginePageRecordsReachTheClient) {
  // A red text on white, at 300 dpi.
  OwnedPix coloured = TextPage({kFirstLine}, 32, 0xff000000);
  const std::string file = File("red.png");
  ASSERT_EQ(pixWrite(file.c_str(), coloured.get(), IFF_PNG), 0);
  ASSERT_EQ(Load(file), S_OK);
  IPage* page = Item(0);
  SAFEARRAY* languages = nullptr;
  ASSERT_EQ(page->get_Language(&languages), S_OK);
  EXPECT_TRUE(Longs(languages).empty());  // nothing read yet
  SafeArrayDestroy(languages);
  ASSERT_EQ(page->Recognize(), S_OK);
  ASSERT_EQ(page->get_Language(&languages), S_OK);
  EXPECT_EQ(Longs(languages), std::vector<LONG>{LANG_ENG});
  SafeArrayDestroy(languages);

  // No table on the page: no frame.
  LONG frames = -1;
  ASSERT_EQ(page->get_FrameCount(&frames), S_OK);
  EXPECT_EQ(frames, 0);
  VARIANT frame;
  VariantInit(&frame);
  EXPECT_TRUE(FAILED(page->GetFrameInfo(0, 2, &frame)));
  EXPECT_EQ(frame.vt, VT_EMPTY);
  EXPECT_EQ(page->GetFrameInfo(0, 2, nullptr), E_POINTER);

  // What preprocessing did, as a record: a straight page is left as it is.
  ASSERT_EQ(page->ImagePreprocess(), S_OK);
  EXPECT_FALSE(Recognized(page));
  VARIANT info;
  VariantInit(&info);
  ASSERT_EQ(page->get_PreprocessInfo(&info), S_OK);
  ASSERT_EQ(info.vt, VT_RECORD);
  const auto* record = static_cast<const PREPROCINFO*>(info.pvRecord);
  EXPECT_EQ(record->Rotation, 1);  // ROT_NO
  EXPECT_EQ(record->Slope, 0);
  EXPECT_EQ(record->Matrix[0], 1.0);
  VariantClear(&info);
  // [out] arguments are written, never read: memory an early-bound caller left as it was.
  for (bool preprocess : {true, false}) {
    VARIANT garbage;
    std::memset(&garbage, 0xBE, sizeof garbage);
    garbage.vt = VT_UNKNOWN;
    const HRESULT hr = preprocess ? page->get_PreprocessInfo(&garbage) : page->GetFrameInfo(0, 2, &garbage);
    EXPECT_EQ(SUCCEEDED(hr), preprocess);
    EXPECT_EQ(garbage.vt, preprocess ? VT_RECORD : VT_EMPTY);
    VariantClear(&garbage);
  }

  // The red ink is the colour to drop: grey made of the red channel alone shows it as white.
  LONG red = -1, green = -1, blue = -1;
  ASSERT_EQ(page->DetectDropoutColorWeights(&red, &green, &blue, nullptr, 2), S_OK);
  EXPECT_EQ(std::make_tuple(red, green, blue), std::make_tuple(100, 0, 0));
  EXPECT_EQ(page->DetectDropoutColorWeights(nullptr, &green, &blue, nullptr, 2), E_POINTER);

  // The whole image and an area of it, as TIFF files.
  const std::string whole = File("whole.tif"), part = File("part.tif");
  ASSERT_EQ(page->SaveImage(Bstr(whole), 6, 2, VARIANT_FALSE), S_OK);
  TAVRRECT area{10, 20, 100, 40};  // top, left, width, height
  ASSERT_EQ(page->SaveImageArea(Bstr(part), 6, &area, 2, VARIANT_FALSE), S_OK);
  OwnedPix wholeRead(pixRead(whole.c_str())), partRead(pixRead(part.c_str()));
  ASSERT_TRUE(wholeRead && partRead);
  EXPECT_EQ(pixGetWidth(wholeRead.get()), pixGetWidth(coloured.get()));
  EXPECT_EQ(std::make_pair(pixGetWidth(partRead.get()), pixGetHeight(partRead.get())), std::make_pair(100, 40));
  EXPECT_TRUE(FAILED(page->SaveImage(Bstr(File("no/such/folder.tif")), 6, 2, VARIANT_FALSE)));
  page->Release();
}

TEST_F(PageOperations, AFormTemplateScalesItsZonesToThePage) {
  OwnedPix small = TextPage({kFirstLine});
  OwnedPix large(pixScaleBinary(small.get(), 2.0f, 2.0f));
  pixSetResolution(large.get(), 300, 300);
  const std::string smallFile = File("small.png"), largeFile = File("large.png");
  ASSERT_EQ(pixWrite(smallFile.c_str(), small.get(), IFF_PNG), 0);
  ASSERT_EQ(pixWrite(largeFile.c_str(), large.get(), IFF_PNG), 0);
  ASSERT_EQ(Load(smallFile), S_OK);
  ASSERT_EQ(Load(largeFile), S_OK);
  IPage* form = Item(0);
  IPage* filled = Item(1);
  AddZone(form, 1, DM::DM_WT_FLOW, RECT{96, 48, 960, 480});
  const std::string file = File("form.tpl");
  ASSERT_EQ(form->SaveFormTemplate(Bstr(file), VARIANT_FALSE), S_OK);
  ASSERT_EQ(document->ApplyFormTemplate(Bstr(file), VARIANT_FALSE, Omitted()), S_OK);
  EXPECT_EQ(UserZoneRects(form), (std::vector<std::tuple<LONG, LONG, LONG, LONG>>{{20, 10, 180, 90}}));
  EXPECT_EQ(UserZoneRects(filled), (std::vector<std::tuple<LONG, LONG, LONG, LONG>>{{40, 20, 360, 180}}));
  EXPECT_EQ(document->ApplyFormTemplate(nullptr, VARIANT_FALSE, Omitted()), E_INVALIDARG);
  EXPECT_TRUE(FAILED(document->ApplyFormTemplate(Bstr(File("missing.tpl")), VARIANT_FALSE, Omitted())));
  form->Release();
  filled->Release();
}

TEST_F(PageOperations, TheDocumentPreprocessesAndZonesItsPages) {
  LoadThree();
  // A preprocess template: a setting file of the document's own settings.
  const std::string settings = File("preprocess.set");
  ASSERT_EQ(kRecSaveSettingsW(SessionOf(document), tav::ToUtf16(settings).c_str()), 0);
  EXPECT_TRUE(FAILED(document->ApplyPreprocessTemplate(Bstr(File("missing.set")), VARIANT_FALSE, Omitted())));
  IPage* page = Item(2);
  VARIANT_BOOL preprocessed = VARIANT_TRUE;
  page->get_Preprocessed(&preprocessed);
  EXPECT_EQ(preprocessed, VARIANT_FALSE);
  ASSERT_EQ(document->ApplyPreprocessTemplate(Bstr(settings), VARIANT_FALSE, Omitted()), S_OK);
  page->get_Preprocessed(&preprocessed);
  EXPECT_EQ(preprocessed, VARIANT_TRUE);

  // Zones located on every page, without recognising them.
  ASSERT_EQ(document->LocateZones(Omitted()), S_OK);
  for (LONG i = 0; i < 3; ++i) {
    IPage* each = Item(i);
    IOCRZones* zones = nullptr;
    ASSERT_EQ(each->get_OCRZones(&zones), S_OK);
    LONG count = 0;
    zones->get_Count(&count);
    EXPECT_GE(count, 1) << i;
    EXPECT_FALSE(Recognized(each));
    zones->Release();
    each->Release();
  }
  EXPECT_EQ(document->LocateZones(Long(5)), E_INVALIDARG);
  page->Release();
}

TEST_F(PageOperations, DirectTextOfAPageWithZonesReadsOnlyItsZones) {
  OwnedPix two = TextPage({kFirstLine, kSecondLine});
  const std::string file = File("two.png");
  ASSERT_EQ(pixWrite(file.c_str(), two.get(), IFF_PNG), 0);
  ASSERT_EQ(Load(file), S_OK);
  IPage* page = Item(0);
  // A user zone over the upper half of the page (TWIPS at 300 dpi).
  const LONG width = pixGetWidth(two.get()), half = pixGetHeight(two.get()) / 2;
  AddZone(page, 1, DM::DM_WT_FLOW, RECT{0, 0, width * 1440 / 300, half * 1440 / 300});
  const std::string zonesOnly = File("zones.txt"), everything = File("all.txt");
  ASSERT_EQ(page->ConvertToDirectTXT(Bstr(zonesOnly), 0), S_OK);
  EXPECT_NE(ReadFile(zonesOnly).find("QUICK"), std::string::npos);
  EXPECT_EQ(ReadFile(zonesOnly).find("JUMPS"), std::string::npos);
  // With FindAdditionalZones the whole page is read.
  ASSERT_EQ(page->put_FindAdditionalZones(VARIANT_TRUE), S_OK);
  ASSERT_EQ(page->ConvertToDirectTXT(Bstr(everything), 0), S_OK);
  EXPECT_NE(ReadFile(everything).find("JUMPS"), std::string::npos);
  page->Release();
}

TEST_F(PageOperations, RecommendUserZoneAnswersTheBackgroundZoneUnderAPoint) {
  ASSERT_EQ(Load(png), S_OK);  // 300 dpi: 4.8 TWIPS a pixel
  IPage* page = Item(0);
  AddZone(page, 2, DM::DM_WT_TABLE, RECT{480, 240, 960, 720});
  TAVRRECT rect{};
  LONG type = -1;
  ASSERT_EQ(page->RecommendUserZone(150, 100, &rect, &type), S_OK);
  EXPECT_EQ(std::make_tuple(rect.left, rect.top, rect.Width, rect.Height), std::make_tuple(100, 50, 100, 100));
  EXPECT_EQ(type, 1);  // WT_TABLE
  ASSERT_EQ(page->RecommendUserZone(10, 10, &rect, &type), S_OK);
  EXPECT_EQ(std::make_tuple(rect.left, rect.top, rect.Width, rect.Height), std::make_tuple(0, 0, 0, 0));
  EXPECT_EQ(type, 4);  // WT_IGNORE
  // Points far outside the page, whose TWIPS leave LONG's range, are under no zone.
  for (LONG far : {std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min()}) {
    type = -1;
    ASSERT_EQ(page->RecommendUserZone(far, far, &rect, &type), S_OK);
    EXPECT_EQ(type, 4);
  }
  EXPECT_EQ(page->RecommendUserZone(10, 10, nullptr, &type), E_POINTER);
  page->Release();
}

TEST_F(PageOperations, SaveImagesNumbersTheFilesOrWritesOneMultiPageFile) {
  LoadThree();
  VARIANT base = Long(10), digits = Long(3);
  ASSERT_EQ(document->SaveImages(Bstr(File("p.tif")), 6, Omitted(), Omitted(), base, digits, Omitted()), S_OK);
  for (const char* name : {"p010.tif", "p011.tif", "p012.tif"}) EXPECT_TRUE(std::filesystem::exists(File(name))) << name;
  EXPECT_FALSE(std::filesystem::exists(File("p.tif")));

  // MultiPage as VT_BOOL VARIANT_TRUE; a VT_I4 -1 would number the files.
  ASSERT_EQ(document->SaveImages(Bstr(File("all.tif")), 6, Flag(true), Omitted(), Omitted(), Omitted(), Omitted()),
            S_OK);
  HIMGFILE file = nullptr;
  ASSERT_EQ(kRecOpenImgFileW(tav::ToUtf16(File("all.tif")).c_str(), &file, 0, quenbase::FF_SIZE), 0);
  int count = 0;
  kRecGetImgFilePageCount(file, &count);
  kRecCloseImgFile(file);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(document->SaveImages(Bstr(File("minus.tif")), 6, Long(-1), Omitted(), Omitted(), Omitted(), Omitted()),
            S_OK);
  EXPECT_TRUE(std::filesystem::exists(File("minus0003.tif")));
  // A path's characters are never formats.
  std::filesystem::create_directory(File("100%"));
  ASSERT_EQ(document->SaveImages(Bstr(File("100%/scan.tif")), 6, Omitted(), Omitted(), Omitted(), Omitted(), Omitted()),
            S_OK);
  EXPECT_TRUE(std::filesystem::exists(File("100%/scan0001.tif")));

  EXPECT_EQ(document->SaveImages(nullptr, 6, Omitted(), Omitted(), Omitted(), Omitted(), Omitted()), E_INVALIDARG);
  // Digits no file name can hold are refused before any page is written.
  for (LONG many : {256L, 0x7FFFFFFFL}) {
    VARIANT huge = Long(many);
    EXPECT_EQ(document->SaveImages(Bstr(File("huge.tif")), 6, Omitted(), Omitted(), Omitted(), huge, Omitted()),
              E_INVALIDARG)
        << many;
  }
  for (const auto& entry : std::filesystem::directory_iterator(File("")))
    EXPECT_NE(entry.path().filename().string().rfind("huge", 0), 0u) << entry.path();
  EXPECT_TRUE(FAILED(
      document->SaveImages(Bstr(File("no/such/p.tif")), 6, Omitted(), Omitted(), Omitted(), Omitted(), Omitted())));
  EXPECT_EQ(document->ImagePreprocess(Long(7)), E_INVALIDARG);
}

TEST_F(PageOperations, PagesAreCopiedAndMovedIntoAnotherDocument) {
  LoadThree();
  IDocument* other = Add();
  IPage* page = Item(2);
  EXPECT_EQ(page->CopyPage(nullptr, Omitted()), E_INVALIDARG);
  ASSERT_EQ(page->CopyPage(other, Omitted()), S_OK);
  EXPECT_EQ(PageCount(other), 1);
  EXPECT_EQ(PageCount(), 3);
  ASSERT_EQ(page->MovePage(other, Long(0)), S_OK);
  EXPECT_EQ(PageCount(other), 2);
  EXPECT_EQ(PageCount(), 2);
  page->Release();
  other->Close();
  other->Release();
}

// A page object moved to another document works on the page where it now is, never on the
// page of its first document that took its place.
TEST_F(PageOperations, AMovedPageObjectWorksInItsNewDocument) {
  LoadThree();
  IDocument* other = Add();
  IPage* page = Item(2);
  ASSERT_EQ(page->put_Note(Bstr("moved")), S_OK);
  ASSERT_EQ(page->MovePage(other, Omitted()), S_OK);  // index 0 there; docA's page 0 stays
  VARIANT owner;
  VariantInit(&owner);
  ASSERT_EQ(Call(page, u"Document", DISPATCH_PROPERTYGET, {}, &owner), S_OK);
  ASSERT_EQ(owner.vt, VT_DISPATCH);
  EXPECT_EQ(Identity(owner.pdispVal), Identity(other));
  VariantClear(&owner);
  // The first document's collection refuses a page it no longer holds.
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH, item.pdispVal = page;
  EXPECT_EQ(pages->Remove(item), E_INVALIDARG);
  EXPECT_EQ(PageCount(), 2);
  // Recognition reads the moved page, not the first document's page at its index.
  ASSERT_EQ(Method(page, u"Recognize"), S_OK);
  EXPECT_TRUE(Recognized(page));
  IPage* first = Item(0);
  EXPECT_FALSE(Recognized(first));
  // A copy is of the moved page; a move takes it back.
  ASSERT_EQ(page->CopyPage(document, Omitted()), S_OK);
  EXPECT_EQ(PageCount(other), 1);
  ASSERT_EQ(PageCount(), 3);
  IPage* copy = Item(2);
  BSTR note = nullptr;
  ASSERT_EQ(copy->get_Note(&note), S_OK);
  EXPECT_EQ(tav::ToUtf8(note), "moved");
  SysFreeString(note);
  ASSERT_EQ(page->MovePage(document, Long(0)), S_OK);
  EXPECT_EQ(PageCount(other), 0);
  EXPECT_EQ(PageCount(), 4);
  IPage* back = Item(0);
  LONG id = 0, backId = -1;
  page->get_UniqueID(&id);
  back->get_UniqueID(&backId);
  EXPECT_EQ(backId, id);
  for (IPage* p : {page, first, copy, back}) p->Release();
  other->Close();
  other->Release();
}

TEST_F(PageOperations, APageOfAClosedDocumentRefusesItsOperations) {
  ASSERT_EQ(Load(png), S_OK);
  IPage* page = Item(0);
  ASSERT_EQ(document->Close(), S_OK);
  EXPECT_EQ(page->Recognize(), DM::DM_E_DOCUMENTCLOSED);
  EXPECT_EQ(page->ImagePreprocess(), DM::DM_E_DOCUMENTCLOSED);
  LONG count = 0;
  EXPECT_EQ(page->get_FrameCount(&count), DM::DM_E_DOCUMENTCLOSED);
  IDispatch* lines = nullptr;
  EXPECT_EQ(page->RemoveLines(&lines), DM::DM_E_DOCUMENTCLOSED);
  page->Release();
}

}  // namespace
