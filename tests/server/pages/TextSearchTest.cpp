// Text search over recognised pages through the registry: the pages a word is found on,
// the case and whole-word options, a match's context, the refused arguments, and a
// late-bound client that redacts a word before writing a searchable PDF.
#include <cstdlib>
#include <string>
#include <vector>

#include "RoadClient.h"

namespace {

using namespace road_test;

class TextSearchTest : public RoadTest {
 protected:
  // Three recognised pages: kFirstLine, kSecondLine, kThirdLine.
  void LoadAndRecognize() {
    ASSERT_EQ(Load(png), S_OK);
    ASSERT_EQ(Load(tiff), S_OK);
    ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  }
  ISearchText* Find(const OLECHAR* word, LONG flags, LONG page = 0, LONG position = FINDTEXT_FIRST) {
    ISearchText* search = nullptr;
    VARIANT words = Text(word);
    EXPECT_EQ(document->GetFindText(page, position, words, static_cast<FINDTEXTFLAG>(flags), 0, &search), S_OK);
    VariantClear(&words);
    return search;
  }
  // The pages of every match of a search, in order.
  static std::vector<LONG> MatchPages(ISearchText* search) {
    std::vector<LONG> pages;
    for (HRESULT hr = search ? S_OK : S_FALSE; hr == S_OK; hr = search->Next()) {
      FINDTEXTCONTEXT context{};
      BSTR text = nullptr;
      EXPECT_EQ(search->Text(&context, &text), S_OK);
      SysFreeString(text);
      pages.push_back(context.Page);
    }
    return pages;
  }
};

TEST_F(TextSearchTest, WordsAreFoundOnThePagesThatHoldThem) {
  ISearchText* none = Find(u"THE", FTF_DEFAULT);
  EXPECT_EQ(none, nullptr) << "nothing recognised yet";
  LoadAndRecognize();
  struct Case {
    const char16_t* word;
    LONG flags;
    std::vector<LONG> pages;
    LONG fromPage = 0;
    LONG fromPosition = FINDTEXT_FIRST;
  };
  const Case cases[] = {
      {u"THE", FTF_DEFAULT, {0, 1}},
      {u"the", FTF_DEFAULT, {0, 1}},
      {u"the", FTF_MATCHCASE, {}},
      {u"OVE", FTF_DEFAULT, {1}},
      {u"OVE", FTF_WHOLEWORD, {}},
      {u"PAGE", FTF_WHOLEWORD | FTF_MATCHCASE, {2}},
      {u"THE", FTF_BACKWARD, {1, 0}, 2, FINDTEXT_LAST},
      {u"THE", FTF_DEFAULT, {1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tav::ToUtf8(c.word) + " flags " + std::to_string(c.flags));
    ISearchText* search = Find(c.word, c.flags, c.fromPage, c.fromPosition);
    EXPECT_EQ(MatchPages(search), c.pages);
    if (search) search->Release();
  }
}

TEST_F(TextSearchTest, MatchContextHasTheWordAndItsBoxes) {
  LoadAndRecognize();
  ISearchText* search = nullptr;
  VARIANT words = Text(u"BROWN");
  ASSERT_EQ(document->GetFindText(0, FINDTEXT_FIRST, words, FTF_WHOLEWORD, 1, &search), S_OK);
  VariantClear(&words);
  ASSERT_NE(search, nullptr);
  FINDTEXTCONTEXT context{};
  context.Boxes[200].Width = 77;  // beyond the valid letters: left as it was
  BSTR text = nullptr;
  ASSERT_EQ(search->Text(&context, &text), S_OK);
  const std::u16string context_text(text);
  SysFreeString(text);
  EXPECT_EQ(context_text, u"QUICK BROWN FOX");
  EXPECT_EQ(context.Page, 0);
  EXPECT_EQ(context.ValidLetters, static_cast<LONG>(context_text.size()));
  EXPECT_EQ(context_text.substr(static_cast<size_t>(context.TextStart), static_cast<size_t>(context.TextLen)),
            u"BROWN");
  EXPECT_EQ(context.Fuzzy, VARIANT_FALSE);
  const TAVRRECT& b = context.Boxes[context.TextStart];
  EXPECT_GT(b.Width, 0);
  EXPECT_GT(b.Height, 0);
  EXPECT_GT(context.Boxes[context.TextStart + 1].left, b.left);
  EXPECT_EQ(context.Boxes[200].Width, 77);
  EXPECT_EQ(search->Next(), S_FALSE);
  EXPECT_EQ(search->Text(nullptr, &text), E_POINTER);
  EXPECT_EQ(search->Process(static_cast<FindTextAction>(7), VARIANT_TRUE), E_INVALIDARG);
  search->Release();
}

TEST_F(TextSearchTest, BadWordListsAndOutputsAreRefused) {
  LoadAndRecognize();
  ISearchText* search = nullptr;
  VARIANT number = Long(5);
  EXPECT_EQ(document->GetFindText(0, 0, number, FTF_DEFAULT, 0, &search), E_INVALIDARG);
  VARIANT empty = Text(u"");
  EXPECT_EQ(document->GetFindText(0, 0, empty, FTF_DEFAULT, 0, &search), E_INVALIDARG);
  SAFEARRAYBOUND bounds[2] = {{1, 0}, {1, 0}};
  VARIANT square;
  VariantInit(&square);
  square.vt = VT_ARRAY | VT_BSTR;
  square.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
  EXPECT_EQ(document->GetFindText(0, 0, square, FTF_DEFAULT, 0, &search), E_INVALIDARG);
  EXPECT_EQ(search, nullptr);
  VARIANT word = Text(u"FOX");
  EXPECT_EQ(document->GetFindText(0, 0, word, FTF_DEFAULT, 0, nullptr), E_POINTER);
  ISearchText* held = reinterpret_cast<ISearchText*>(document);
  EXPECT_EQ(document->GetFindText(0, 0, word, FTF_DEFAULT, 0, &held), E_POINTER);
  // An array of words finds any of them.
  VARIANT list;
  VariantInit(&list);
  list.vt = VT_ARRAY | VT_BSTR;
  list.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  for (LONG at : {0, 1}) {
    BSTR each = SysAllocString(at == 0 ? u"DOG" : u"FOX");
    SafeArrayPutElement(list.parray, &at, each);
    SysFreeString(each);
  }
  ASSERT_EQ(document->GetFindText(0, 0, list, FTF_WHOLEWORD, 0, &search), S_OK);
  EXPECT_EQ(MatchPages(search), (std::vector<LONG>{0, 1}));
  search->Release();

  // A match whose page was removed can no longer be marked; nothing is left to redact.
  search = Find(u"FOX", FTF_WHOLEWORD);
  ASSERT_NE(search, nullptr);
  VARIANT first = Long(0);
  ASSERT_EQ(pages->Remove(first), S_OK);
  EXPECT_EQ(search->Process(FT_MARKFORREDACT, VARIANT_TRUE), DISP_E_BADINDEX);
  EXPECT_EQ(search->Redact(), S_FALSE);
  search->Release();
  for (VARIANT* v : {&number, &empty, &square, &word, &list}) VariantClear(v);
}

// A late-bound client marks one word for redaction and highlights another, redacts, and
// writes a searchable PDF: the redacted word is gone from its text and black in its page
// image, the highlighted one is still there with a yellow box.
class MarkedOutputTest : public TextSearchTest {
 protected:
  // The current match's box, in pixels of the page image, through late binding.
  static RECT MatchBox(IDispatch* search) {
    IRecordInfo* record = nullptr;
    EXPECT_EQ(GetRecordInfoFromGuids(LIBID_Tavrelix, 9, 0, 0, kContextRecord, &record), S_OK);
    FINDTEXTCONTEXT context{};
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_RECORD;
    byRef.pvRecord = &context;
    byRef.pRecInfo = record;
    VARIANT text;
    VariantInit(&text);
    EXPECT_EQ(Call(search, u"Text", DISPATCH_METHOD, {byRef}, &text), S_OK);
    VariantClear(&text);
    if (record) record->Release();
    RECT box{1 << 30, 1 << 30, 0, 0};
    for (LONG i = context.TextStart; i < context.TextStart + context.TextLen; ++i) {
      const TAVRRECT& r = context.Boxes[i];
      box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.left + r.Width),
             std::max(box.bottom, r.top + r.Height)};
    }
    return box;
  }
  // Marks the first whole-word match of word with action; its box.
  static RECT Mark(IDispatch* lateDocument, const OLECHAR* word, FindTextAction action) {
    VARIANT words = Text(word), search;
    VariantInit(&search);
    EXPECT_EQ(Call(lateDocument, u"GetFindText", DISPATCH_METHOD,
                   {Long(0), Long(FINDTEXT_FIRST), words, Long(FTF_WHOLEWORD), Long(0)}, &search),
              S_OK);
    EXPECT_EQ(search.vt, VT_DISPATCH);
    if (search.vt != VT_DISPATCH || !search.pdispVal) return RECT{};
    VARIANT set;
    VariantInit(&set);
    set.vt = VT_BOOL;
    set.boolVal = VARIANT_TRUE;
    EXPECT_EQ(Call(search.pdispVal, u"Process", DISPATCH_METHOD, {Long(action), set}), S_OK);
    const RECT box = MatchBox(search.pdispVal);
    if (action == FT_MARKFORREDACT) {
      EXPECT_EQ(Call(search.pdispVal, u"Redact", DISPATCH_METHOD), S_OK);
    }
    VariantClear(&words);
    VariantClear(&search);
    return box;
  }
  // The share of pixels in box (inset by one pixel) for which test holds.
  template <class Test>
  static double Share(PIX* page, const RECT& box, Test test) {
    int hits = 0, all = 0;
    for (LONG y = box.top + 1; y < box.bottom - 1; ++y)
      for (LONG x = box.left + 1; x < box.right - 1; ++x) {
        l_int32 r = 0, g = 0, b = 0;
        pixGetRGBPixel(page, x, y, &r, &g, &b);
        hits += test(r, g, b) ? 1 : 0;
        ++all;
      }
    return all ? static_cast<double>(hits) / all : 0;
  }
  static constexpr GUID kContextRecord = tav::MakeGuid("D284F6C4-2AB9-4F72-A028-CA72FDC738F7");
};

TEST_F(MarkedOutputTest, RedactedWordLeavesThePdfAndHighlightedWordIsMarked) {
  IDispatch* lateDocument = Query<IDispatch>(document, IID_IDispatch);
  VARIANT file = Text(tav::ToUtf16(png).c_str());
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(lateDocument, u"LoadImage", DISPATCH_METHOD, {file}, &result), S_OK);
  VariantClear(&result);
  ASSERT_EQ(Call(lateDocument, u"Recognize", DISPATCH_METHOD), S_OK);

  const RECT redacted = Mark(lateDocument, u"QUICK", FT_MARKFORREDACT);
  const RECT highlighted = Mark(lateDocument, u"BROWN", FT_HIGHLIGHT);
  ASSERT_GT(redacted.right, redacted.left);
  ASSERT_GT(highlighted.right, highlighted.left);

  IConverter* pdf = Converter(u"Converters.PDF.ImageOnText");
  const std::string out = File("marked.pdf");
  VARIANT outName = Text(tav::ToUtf16(out).c_str());
  VARIANT converter = Object(pdf);
  ASSERT_EQ(Call(lateDocument, u"ConvertResults", DISPATCH_METHOD, {outName, converter}), S_OK);
  const std::string extracted = File("marked.txt");
  ASSERT_EQ(std::system(("pdftotext '" + out + "' '" + extracted + "'").c_str()), 0);
  const std::string text = ReadFile(extracted);
  EXPECT_EQ(text.find("QUICK"), std::string::npos) << text;
  EXPECT_NE(text.find("BROWN"), std::string::npos) << text;

  // The page image rendered back at its resolution (300 dpi): the pixels match the boxes.
  const std::string rendered = File("marked");
  ASSERT_EQ(std::system(("pdftoppm -r 300 -png -singlefile '" + out + "' '" + rendered + "'").c_str()), 0);
  OwnedPix page(pixRead((rendered + ".png").c_str()));
  ASSERT_NE(page.get(), nullptr);
  OwnedPix colour(pixConvertTo32(page.get()));
  // The word's box is the union of its letters' boxes, with white gaps between them.
  EXPECT_GT(Share(colour.get(), redacted, [](int r, int g, int b) { return r + g + b < 60; }), 0.75);
  EXPECT_GT(Share(colour.get(), highlighted, [](int r, int g, int b) { return r > 200 && g > 180 && b < 180; }),
            0.4);

  for (VARIANT* v : {&file, &outName, &converter}) VariantClear(v);
  lateDocument->Release();
}

// The text-marking step of an instant workflow (type 17) run by a late-bound client: the
// redaction list is redacted, the highlight list is highlighted in the written RTF, and only
// pages with a match are bookmarked.
TEST_F(MarkedOutputTest, MarkingStepMarksRedactsAndBookmarks) {
  LoadAndRecognize();
  IDispatch* lateDocument = Query<IDispatch>(document, IID_IDispatch);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(Call(lateDocument, u"WFHandler", DISPATCH_PROPERTYGET, {}, &value), S_OK);
  IDispatch* handler = value.pdispVal;
  struct Param {
    const char16_t* name;
    VARIANT value;
  };
  VARIANT yes;
  VariantInit(&yes);
  yes.vt = VT_BOOL;
  yes.boolVal = VARIANT_TRUE;
  std::vector<Param> params = {{u"stmRedactList", Text(u"QUICK, JUMPS")},
                               {u"stmHighlightList", Text(u"BROWN")},
                               {u"stmRedactText", yes},
                               {u"stmBookmarkPage", yes}};
  ASSERT_EQ(Call(handler, u"ClearTempParams", DISPATCH_METHOD), S_OK);
  for (Param& p : params) {
    VARIANT name = Text(p.name);
    EXPECT_EQ(Call(handler, u"SetTempParam", DISPATCH_METHOD, {name, p.value}), S_OK) << tav::ToUtf8(p.name);
    VariantClear(&name);
    VariantClear(&p.value);
  }
  ASSERT_EQ(Call(handler, u"CreateWF", DISPATCH_METHOD, {Long(17)}), S_OK);
  ASSERT_EQ(Call(handler, u"AddPagesByState", DISPATCH_METHOD, {Long(0), Long(0)}), S_OK);
  VARIANT sync = yes, mode = Long(2);
  VariantInit(&value);
  ASSERT_EQ(Call(handler, u"StartWorkflow", DISPATCH_METHOD, {sync, mode}, &value), S_OK);
  VariantClear(&value);

  for (const char16_t* gone : {u"QUICK", u"JUMPS"}) EXPECT_EQ(Find(gone, FTF_WHOLEWORD), nullptr) << tav::ToUtf8(gone);
  ISearchText* kept = Find(u"BROWN", FTF_WHOLEWORD);
  EXPECT_NE(kept, nullptr);
  if (kept) kept->Release();
  const std::vector<VARIANT_BOOL> bookmarked = {VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE};
  for (LONG i = 0; i < 3; ++i) {
    IPage* page = nullptr;
    ASSERT_EQ(pages->get_Item(i, &page), S_OK);
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(page->get_Bookmarked(&flag), S_OK);
    EXPECT_EQ(flag, bookmarked[static_cast<size_t>(i)]) << "page " << i;
    page->Release();
  }
  IConverter* rtf = Converter(u"Converters.Word.RTF");
  const std::string out = File("marked.rtf");
  ASSERT_EQ(document->ConvertResults(Bstr(out), rtf, Omitted()), S_OK);
  rtf->Release();
  const std::string written = ReadFile(out);
  EXPECT_NE(written.find("\\highlight1 BROWN"), std::string::npos) << written;
  EXPECT_EQ(written.find("QUICK"), std::string::npos) << written;
  handler->Release();
  lateDocument->Release();
}

}  // namespace
