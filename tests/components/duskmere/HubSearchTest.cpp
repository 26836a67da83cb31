// Text search over a document's letters: matching rules, order, context and marks.
#include "HubFixture.h"
#include "Page.h"

namespace hubtest {
namespace {

class HubSearch : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    document = NewDocument(environment);
    pages = PagesOf(document);
    AddText(u"Hello world");
    AddText(u"hello there word");
  }
  // A page whose letters spell text (spaces as space letters, 10 pixels a letter).
  void AddText(const std::u16string& text) {
    IP<DM::IDMPage> page;
    ASSERT_EQ(pages->InsertImage(-1, nullptr, &page, nullptr), S_OK);
    std::vector<duskmere::LetterData> letters;
    for (size_t i = 0; i < text.size(); ++i) {
      duskmere::LetterData l;
      l.info.code = text[i];
      l.info.left = static_cast<LONG>(10 * i);
      l.info.width = 9;
      l.info.height = 20;
      letters.push_back(l);
    }
    letters.back().info.dataBits = 1 | 2;  // end of word and line
    duskmere::Page::From(page.get())->SetRecognition({}, std::move(letters));
  }
  IP<DM::IDMFindText> Find(std::vector<const OLECHAR*> words, LONG flags, LONG page = 0, LONG position = 0) {
    words.push_back(nullptr);
    IP<IUnknown> result;
    EXPECT_EQ(document->FindText(page, position, words.data(), flags, 1, &result), S_OK);
    IP<DM::IDMFindText> search;
    if (result) search = result.get();
    return search;
  }
  static DM::DMFindTextContext Context(IP<DM::IDMFindText>& search) {
    DM::DMFindTextContext context{};
    EXPECT_EQ(search->GetContext(&context), S_OK);
    return context;
  }
  // page and position of every match, in the order found.
  static std::vector<std::pair<LONG, LONG>> Walk(IP<DM::IDMFindText> search) {
    std::vector<std::pair<LONG, LONG>> found;
    if (!search) return found;
    do {
      DM::DMFindTextContext c = Context(search);
      found.emplace_back(c.page, c.position);
    } while (search->Next() == S_OK);
    return found;
  }
  IP<DM::IDMDocument> document;
  IP<DM::IDMPages> pages;
};

TEST_F(HubSearch, MatchingFollowsTheFlags) {
  using Found = std::vector<std::pair<LONG, LONG>>;
  struct Case {
    const OLECHAR* word;
    LONG flags;
    Found found;
  };
  const Case cases[] = {
      {u"hello", 0, {{0, 0}, {1, 0}}},
      {u"hello", 2, {{1, 0}}},             // match case
      {u"ell", 0, {{0, 1}, {1, 1}}},       // inside words
      {u"ell", 1, {}},                     // whole words only
      {u"world", 1, {{0, 6}}},
      {u"world", 1 | 4, {{0, 6}, {1, 12}}},  // "word" is one edit away
      {u"the", 4, {{1, 6}}},               // too short to match fuzzily
      {u"hello", 8, {}},                   // backwards from the start of page 0
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(Find({c.word}, c.flags)), c.found) << tav::ToUtf8(c.word) << c.flags;
  EXPECT_EQ(Walk(Find({u"hello"}, 8, 1, -1)), (Found{{1, 0}, {0, 0}}));  // backwards from the end
  EXPECT_EQ(Walk(Find({u"world", u"there"}, 0)), (Found{{0, 6}, {1, 6}}));  // any of the words
  EXPECT_EQ(Walk(Find({u"hello"}, 0, 1, 3)), Found{});  // forwards from page 1, letter 3

  IP<IUnknown> result;
  const OLECHAR* none[] = {nullptr};
  EXPECT_EQ(document->FindText(0, 0, none, 0, 1, &result), E_INVALIDARG);
  const OLECHAR* some[] = {u"x", nullptr};
  EXPECT_EQ(document->FindText(5, 0, some, 0, 1, &result), DISP_E_BADINDEX);
}

TEST_F(HubSearch, ContextHoldsTheWordsAroundWithTheirBoxes) {
  IP<DM::IDMFindText> search = Find({u"there"}, 1);
  ASSERT_TRUE(search);
  DM::DMFindTextContext c = Context(search);
  EXPECT_EQ(std::u16string(c.text), u"hello there word");
  EXPECT_EQ(c.validLetters, 16);
  EXPECT_EQ(c.textStart, 6);
  EXPECT_EQ(c.textLength, 5);
  EXPECT_EQ(c.fuzzy, 0);
  EXPECT_EQ(c.rects[6].left, 60);
  EXPECT_EQ(c.rects[6].right, 69);
  EXPECT_EQ(c.rects[5].right, 0);  // the space put between words has no box
  search = Find({u"world"}, 1 | 4);
  search->Next();
  EXPECT_EQ(Context(search).fuzzy, 1);
  EXPECT_EQ(search->Next(), S_FALSE);
}

TEST_F(HubSearch, MarkedMatchesAreRedactedOutOfTheLetters) {
  IP<DM::IDMFindText> search = Find({u"there"}, 1);
  ASSERT_EQ(search->Process(0, 1), S_OK);  // highlighted as well
  ASSERT_EQ(search->Process(2, 1), S_OK);
  EXPECT_EQ(search->Process(3, 1), E_INVALIDARG);
  IP<DM::IDMClientDatas> datas;
  document->GetClientDatas(&datas);
  IP<DM::IDMClientData> item;
  EXPECT_EQ(datas->Get(u"TAVRMK", u"MARKS", &item), S_OK);  // kept with the document
  ASSERT_EQ(search->Redact(), S_OK);
  IP<DM::IDMPage> page;
  pages->Item(1, &page);
  DM::DMLetterScope all{0, -1, -1, -1};
  LONG count = 0;
  page->GetLetterCount(&all, &count);
  EXPECT_EQ(count, 11);  // "hello  word"
  EXPECT_EQ(Walk(Find({u"there"}, 0)).size(), 0u);
  EXPECT_EQ(search->Redact(), S_FALSE);  // nothing marked for redaction any more
  ASSERT_EQ(search->Process(0, 0), S_OK);
  EXPECT_EQ(datas->Get(u"TAVRMK", u"MARKS", &item), S_FALSE);
}

}  // namespace
}  // namespace hubtest
