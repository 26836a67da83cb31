// The recognised characters of a page as a client reads them, one by one, late bound and as
// an array of records: pages drawn with known words, recognised by the engine, whose
// results the hub's recognise step takes into the hub page.
#include <leptonica/allheaders.h>

#include <string>

#include "EngineResults.h"
#include "Page.h"
#include "PageResults.h"
#include "QuenbaseTestSupport.h"
#include "ZonesClient.h"

namespace zones_test {
namespace {

// A drawn line of text with the pixel columns of its words (the page is drawn at twice the
// bitmap font's size: TextPage).
struct Line {
  std::string text;
  // Columns are in page pixels, the same units as the left and width that a character reports, so
  // the two can be compared directly.
  struct Word {
    LONG left, right;
  };
  std::vector<Word> words;
  // Rows of the band the line is drawn in, in page pixels. The bands of a page touch: the bottom
  // of one line is the top of the next.
  LONG top = 0, bottom = 0;
};

// Works out where each word is expected by measuring with the bitmap font instead of looking at
// the picture. The margins (20 columns, 15 rows), the 6 rows added to the line height and the
// doubling have to match how the page is drawn, or the box checks compare against the wrong place.
// Words must be separated by single spaces: a second space in a row would add an empty word and
// shift the index of those after it.
std::vector<Line> Layout(const std::vector<std::string>& texts) {
  // With no directory given, leptonica uses the font built into it, so no font files are needed.
  L_BMF* font = bmfCreate(nullptr, 10);
  const int lineHeight = font->lineheight + 6;
  std::vector<Line> lines;
  for (size_t i = 0; i < texts.size(); ++i) {
    Line line;
    line.text = texts[i];
    line.top = 2 * (15 + lineHeight * static_cast<int>(i));
    line.bottom = 2 * (15 + lineHeight * static_cast<int>(i + 1));
    // Cuts the text at its spaces. For "THE QUICK BROWN FOX" the pairs of start and end are 0 and
    // 3, 4 and 9, 10 and 15, 16 and 19; the last end comes from the text's size because no space
    // follows.
    size_t start = 0;
    while (start < line.text.size()) {
      size_t end = line.text.find(' ', start);
      if (end == std::string::npos) end = line.text.size();
      l_int32 before = 0, through = 0;
      // Both edges are measured as widths of the text from the line's beginning, so the spaces and
      // gaps before a word are counted in its position.
      bmfGetStringWidth(font, line.text.substr(0, start).c_str(), &before);
      bmfGetStringWidth(font, line.text.substr(0, end).c_str(), &through);
      line.words.push_back({2 * (20 + before), 2 * (20 + through)});
      start = end + 1;
    }
    lines.push_back(line);
  }
  bmfDestroy(&font);
  return lines;
}

// Holds one page from two sides: hubPage for feeding results in, page for reading them as a client
// does. Both start empty, and each test fills them either through RecognisedPage or by inserting a
// page without an image.
class CharactersTest : public PagesTest {
 protected:
  // Both references are given up before the base fixture is torn down. The null check covers a
  // test that stopped before it had a page.
  void TearDown() override {
    if (page) page->Release();
    hubPage.clear();
    PagesTest::TearDown();
  }
  // A page of the document holding the drawn lines, recognised.
  void RecognisedPage(const std::vector<std::string>& lines) {
    quenbase_test::OwnedPix pix = quenbase_test::TextPage(lines);
    HIMG img = quenbase_test::EngineImageOf(pix.get());
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(HubPages(document)->InsertImage(-1, img, &hubPage, nullptr), S_OK);
    // Relies on the inserted page being the one at index 0 of the document.
    page = Item(0);
    Recognise();
  }
  // Recognises the hub page again and takes the results into it.
  void Recognise() {
    // The engine's handle is reached through the kernel page. Recognition must come before Take,
    // which moves the results to the hub page; until then a client would not see them. Nothing
    // here depends on a first run, so a test can call it again on the same page.
    DM::IP<DM::IDMKernelPage> kernel;
    ASSERT_EQ(hubPage->GetKernelPage(&kernel), S_OK);
    DM::HENGINEPAGE handle = nullptr;
    ASSERT_EQ(kernel->GetHPage(&handle), S_OK);
    ASSERT_EQ(kRecRecognizeW(0, handle, nullptr), quenbase::REC_OK);
    ASSERT_EQ(duskmere::EngineResults::Take(duskmere::Page::From(hubPage.get())), S_OK);
  }
  // The result is deliberately not cleared: its reference passes to the caller, who must release
  // it.
  IDispatch* LateCharacters(std::vector<VARIANT> args = {}) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Call(page, u"Characters", DISPATCH_METHOD, std::move(args), &result), S_OK);
    EXPECT_EQ(result.vt, VT_DISPATCH);
    return result.pdispVal;
  }
  // Reads a numeric property of whatever variant type as a LONG, so that the tests need not know
  // the type each property is returned in.
  static LONG Get(IDispatch* object, const OLECHAR* name) {
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYGET, {}, &value), S_OK) << static_cast<const void*>(name);
    VARIANT converted;
    VariantInit(&converted);
    VariantChangeType(&converted, &value, 0, VT_I4);
    VariantClear(&value);
    return converted.lVal;
  }

  DM::IP<DM::IDMPage> hubPage;
  IPage* page = nullptr;
};

TEST_F(CharactersTest, ALateBoundClientRebuildsTheWordsInsideTheirDrawnBoxes) {
  const std::vector<std::string> texts = {"THE QUICK BROWN FOX", "jumps over lazy dogs"};
  RecognisedPage(texts);
  const std::vector<Line> lines = Layout(texts);
  IDispatch* characters = LateCharacters();
  const LONG count = Get(characters, u"Count");
  ASSERT_GT(count, 0);
  std::string text;
  // The position in the expected layout. It is moved by the end-of-word and end-of-line bits, not
  // by the letters read, so a missing or surplus bit shows up as letters outside their box or as
  // an index past the layout.
  size_t line = 0, word = 0;
  for (LONG i = 0; i < count; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(Call(characters, u"Item", DISPATCH_PROPERTYGET, {Long(i)}, &item), S_OK);
    IDispatch* character = item.pdispVal;
    const LONG code = Get(character, u"Code"), data = Get(character, u"Data");
    const LONG left = Get(character, u"left"), top = Get(character, u"top");
    const LONG width = Get(character, u"Width"), height = Get(character, u"Height");
    const LONG confidence = Get(character, u"Confidence");
    SCOPED_TRACE(static_cast<char>(code));
    // A space lies between two words and so has no box to be held against; it still counts towards
    // the text.
    if (code != ' ') {
      ASSERT_LT(line, lines.size());
      ASSERT_LT(word, lines[line].words.size());
      const Line::Word& box = lines[line].words[word];
      // The 4 pixels of slack are two pixels of the bitmap font at the doubled size, leaving room
      // for small differences in the edges the engine reports.
      EXPECT_GE(left, box.left - 4);
      EXPECT_LE(left + width, box.right + 4);
      EXPECT_GE(top, lines[line].top - 4);
      EXPECT_LE(top + height, lines[line].bottom + 4);
      EXPECT_GE(confidence, 0);
      EXPECT_LE(confidence, 100);
    }
    text += static_cast<char>(code);
    // The word is advanced before the line so that a letter with both bits ends at word 0 of the
    // next line. If the X of "FOX" has both, word goes from 3 to 4 and is then reset while line
    // becomes 1.
    if (data & R_ENDOFWORD) ++word;
    if (data & R_ENDOFLINE) {
      text += '\n';
      ++line;
      word = 0;
    }
    // This drops the reference held through character, which is therefore not released by itself.
    VariantClear(&item);
  }
  // Spaces arrive as characters of their own, while the line breaks are added above from the
  // end-of-line bit.
  EXPECT_EQ(text, "THE QUICK BROWN FOX\njumps over lazy dogs\n");
  EXPECT_EQ(line, lines.size());
  characters->Release();
}

TEST_F(CharactersTest, TheArrayOfRecordsEqualsTheOneByOneReads) {
  ASSERT_EQ(kRecSetSpell(0, 1), quenbase::REC_OK);  // checking on: the misspelt word gets suggestions
  RecognisedPage({"a smal mistake"});
  // Checking is needed only while the page is recognised; the suggestions read below come from
  // that run.
  ASSERT_EQ(kRecSetSpell(0, 0), quenbase::REC_OK);
  ICharacters* characters = nullptr;
  ASSERT_EQ(page->Characters(Omitted(), Omitted(), &characters), S_OK);
  LONG count = 0;
  ASSERT_EQ(characters->get_Count(&count), S_OK);
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(page->CharacterArray(Omitted(), Omitted(), &array), S_OK);
  VARTYPE type = VT_EMPTY;
  SafeArrayGetVartype(array, &type);
  EXPECT_EQ(type, VT_RECORD);
  LONG lower = -1, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  // A lower bound of 0 lets the same index pick a record and the matching item of the collection.
  ASSERT_EQ(lower, 0);
  ASSERT_EQ(upper + 1, count);
  TAVRCHARACTER* records = nullptr;
  // The records are read in place, so the pointer and the references into it hold only until the
  // array is unaccessed.
  ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&records)), S_OK);
  bool suggested = false;
  for (LONG i = 0; i < count; ++i) {
    ICharacter* character = nullptr;
    ASSERT_EQ(characters->get_Item(i, &character), S_OK);
    const TAVRCHARACTER& r = records[i];
    LONG value = 0;
    using Getter = HRESULT (STDMETHODCALLTYPE ICharacter::*)(LONG*);
    // Pairs each getter with the record's value for it, so a further LONG field needs just one
    // more row. CertainWord and the space values have other signatures and are compared
    // separately.
    const std::pair<Getter, LONG> fields[] = {
        {&ICharacter::get_left, r.left},         {&ICharacter::get_top, r.top},
        {&ICharacter::get_Width, r.Width},       {&ICharacter::get_Height, r.Height},
        {&ICharacter::get_Base, r.BaseLine},     {&ICharacter::get_Code, r.Code},
        {&ICharacter::get_Confidence, r.Confidence}, {&ICharacter::get_FontSize, r.FontSize},
        {&ICharacter::get_Font, r.Font},         {&ICharacter::get_Data, r.Data},
        {&ICharacter::get_Language2, r.Language2}};
    for (const auto& [get, expected] : fields) {
      EXPECT_EQ((character->*get)(&value), S_OK);
      EXPECT_EQ(value, expected) << i;
    }
    VARIANT_BOOL certain = 0;
    EXPECT_EQ(character->get_CertainWord(&certain), S_OK);
    EXPECT_EQ(certain, r.CertainWord);
    // Every letter must be classed as one or the other, even where the engine reports no serif.
    EXPECT_NE(r.Font & (R_SERIF | R_SANSSERIF), 0);
    LONG spaces = -1, kind = -1;
    EXPECT_EQ(character->GetSpaceInfo(&spaces, &kind), S_OK);
    EXPECT_EQ(spaces, r.SpaceCount);
    EXPECT_EQ(kind, r.SpaceType);
    SAFEARRAY* guesses = nullptr;
    ASSERT_EQ(character->get_Guesses(&guesses), S_OK);
    EXPECT_EQ(guesses->rgsabound[0].cElements, r.Guesses->rgsabound[0].cElements);
    if (guesses->rgsabound[0].cElements > 0) {
      // The guesses are 16-bit elements, hence a SHORT to receive one and the cast of the record's
      // wider code.
      SHORT first = 0;
      LONG at = 0;
      SafeArrayGetElement(guesses, &at, &first);
      EXPECT_EQ(first, static_cast<SHORT>(r.Code));  // the first guess first
    }
    SafeArrayDestroy(guesses);
    SAFEARRAY* suggestions = nullptr;
    ASSERT_EQ(character->get_Suggestions(&suggestions), S_OK);
    ASSERT_EQ(suggestions->rgsabound[0].cElements, r.Suggestions->rgsabound[0].cElements);
    for (LONG at = 0; at < static_cast<LONG>(suggestions->rgsabound[0].cElements); ++at) {
      // SafeArrayGetElement hands out copies of the strings, so both have to be freed here,
      // including the one read from the record.
      BSTR mine = nullptr, theirs = nullptr;
      SafeArrayGetElement(suggestions, &at, &mine);
      SafeArrayGetElement(r.Suggestions, &at, &theirs);
      EXPECT_EQ(std::u16string(mine), std::u16string(theirs));
      // The letter s also occurs in "mistake"; looking for "small" ties the match to the misspelt
      // word.
      if (r.Code == 's' && std::u16string(mine) == u"small") suggested = true;
      SysFreeString(mine);
      SysFreeString(theirs);
    }
    SafeArrayDestroy(suggestions);
    character->Release();
  }
  EXPECT_TRUE(suggested);  // the misspelt word's first letter suggests the right word
  // Must come before the destruction, which is refused while the array's data is locked.
  SafeArrayUnaccessData(array);
  // Destroying an array of records also clears their fields, so the guesses and suggestions inside
  // them are not destroyed one by one.
  SafeArrayDestroy(array);
  characters->Release();
}

TEST_F(CharactersTest, ScopesSelectAZoneAndUnrecognisedPagesHaveNoLetters) {
  ASSERT_EQ(HubPages(document)->InsertImage(-1, nullptr, &hubPage, nullptr), S_OK);
  page = Item(0);
  ICharacters* characters = nullptr;
  ASSERT_EQ(page->Characters(Omitted(), Omitted(), &characters), S_OK);
  LONG count = -1;
  EXPECT_EQ(characters->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  ICharacter* character = nullptr;
  // On an empty collection even the first index is out of range, and a negative one gets the same
  // answer.
  for (LONG index : {LONG{0}, LONG{-1}}) EXPECT_EQ(characters->get_Item(index, &character), DISP_E_BADINDEX);
  IUnknown* enumerator = nullptr;
  ASSERT_EQ(characters->get__NewEnum(&enumerator), S_OK);
  VARIANT item;
  VariantInit(&item);
  // S_FALSE means fewer items than asked for. The count of fetched items may be left out because
  // only one is requested.
  EXPECT_EQ(Query<IEnumVARIANT>(enumerator, IID_IEnumVARIANT)->Next(1, &item, nullptr), S_FALSE);
  enumerator->Release();  // Query's reference
  enumerator->Release();
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(page->CharacterArray(Omitted(), Omitted(), &array), S_OK);
  EXPECT_EQ(array->rgsabound[0].cElements, 0u);
  SafeArrayDestroy(array);
  characters->Release();

  // Scopes from the arguments: present and not negative, the cell wins.
  struct Case {
    // The two arguments as passed, followed by the scope the collection should report, where -1
    // stands for no restriction. A zone of -3 therefore reads back as -1, the same as an omitted
    // one.
    VARIANT zone, cell;
    LONG zoneIndex, cellNumber;
  } cases[] = {{Omitted(), Omitted(), -1, -1}, {Long(2), Omitted(), 2, -1}, {Omitted(), Long(5), -1, 5},
               {Long(-3), Omitted(), -1, -1}};
  for (Case& c : cases) {
    // The page has no zones or cells at all, yet zone 2 and cell 5 are accepted: the scope is kept
    // as given and not checked against the page.
    ASSERT_EQ(page->Characters(c.zone, c.cell, &characters), S_OK);
    LONG zone = 0, cell = 0;
    EXPECT_EQ(characters->get_OCRZoneIndex(&zone), S_OK);
    EXPECT_EQ(characters->get_CellNumber(&cell), S_OK);
    EXPECT_EQ(std::make_pair(zone, cell), std::make_pair(c.zoneIndex, c.cellNumber));
    characters->Release();
  }
  VARIANT word = Text(u"first");
  // Text that is not a number is refused outright instead of being treated as an omitted argument.
  EXPECT_EQ(page->Characters(word, Omitted(), &characters), DISP_E_TYPEMISMATCH);
  VariantClear(&word);
}

TEST_F(CharactersTest, ZonesAndCharactersFollowASecondRecognition) {
  RecognisedPage({"SECOND READING"});
  IOCRZones* zones = nullptr;
  ASSERT_EQ(page->get_OCRZones(&zones), S_OK);
  LONG count = 0;
  ASSERT_EQ(zones->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  IOCRZone* zone = nullptr;
  ASSERT_EQ(zones->get_Item(0, &zone), S_OK);
  ZONETYPE type = WT_AUTO;
  EXPECT_EQ(zone->get_Type(&type), S_OK);
  EXPECT_EQ(type, WT_FLOW);
  // Taken before the second recognition, after which this zone object no longer answers for its
  // old zone.
  TAVRRECT box{};
  ASSERT_EQ(zone->get_BoundingRect(&box), S_OK);
  ICharacters* inZone = nullptr;
  ASSERT_EQ(page->Characters(Long(0), Omitted(), &inZone), S_OK);
  ICharacters* all = nullptr;
  ASSERT_EQ(page->Characters(Omitted(), Omitted(), &all), S_OK);
  LONG zoneLetters = 0, pageLetters = 0;
  EXPECT_EQ(inZone->get_Count(&zoneLetters), S_OK);
  EXPECT_EQ(all->get_Count(&pageLetters), S_OK);
  // The page has a single zone, so restricting to index 0 must leave out no letter.
  EXPECT_EQ(zoneLetters, pageLetters);
  ICharacter* last = nullptr;
  ASSERT_EQ(all->get_Item(pageLetters - 1, &last), S_OK);
  // Holds the left edge at first; the width is added in the comparison.
  LONG right = 0, width = 0;
  last->get_left(&right);
  last->get_Width(&width);
  EXPECT_LE(right + width, box.left + box.Width + 2);  // the zone covers its letters
  EXPECT_EQ(all->get_Item(pageLetters, &last), DISP_E_BADINDEX);  // the hub's refusal
  last->Release();
  const LONG id = [&] {
    LONG value = 0;
    zone->get_UniqueID(&value);
    return value;
  }();

  Recognise();  // new OCR zones with new identifiers
  // A zone object stays tied to the zone it was made for and does not move on to the new one at
  // the same index. Its identifier can still be read, so a client can tell which zone it had.
  EXPECT_EQ(zone->get_Type(&type), CO_E_RELEASED);
  LONG kept = 0;
  EXPECT_EQ(zone->get_UniqueID(&kept), S_OK);
  EXPECT_EQ(kept, id);
  // The collection, unlike the zone object, looks at the page afresh, so the one obtained earlier
  // yields the new zone.
  IOCRZone* fresh = nullptr;
  ASSERT_EQ(zones->get_Item(0, &fresh), S_OK);
  EXPECT_EQ(fresh->get_Type(&type), S_OK);
  LONG again = 0;
  EXPECT_EQ(all->get_Count(&again), S_OK);  // the collection reads the new letters
  EXPECT_EQ(again, pageLetters);
  fresh->Release();
  zone->Release();
  inZone->Release();
  all->Release();
  zones->Release();
}

TEST_F(CharactersTest, LetterBitsAndSpaceKindsMapToTheInterfacesConstants) {
  ASSERT_EQ(HubPages(document)->InsertImage(-1, nullptr, &hubPage, nullptr), S_OK);
  page = Item(0);
  // The first four fields are what the hub page stores, the other four what the interface must
  // return for them. Letter 'b' shows serif from bit 0x4, and the rows without that bit expect
  // R_SANSSERIF. Code 9 becomes a tab although its space kind is 0, and the unlisted kind 7 yields
  // type 0.
  struct Case {
    LONG code, fontBits, dataBits;
    int spaceKind;
    LONG font, data, spaceType;
    VARIANT_BOOL certain;
  } cases[] = {
      {'a', 0, 0, 0, R_SANSSERIF, 0, SPC_SPACE, VARIANT_FALSE},
      {'b', 0x4, 0x41, 0, R_SERIF, R_ENDOFWORD, SPC_SPACE, VARIANT_TRUE},
      {'c', 1 << 8, 1 << 8, 0, R_SUPERSCRIPT | R_SANSSERIF, R_ENDOFROW, SPC_SPACE, VARIANT_FALSE},
      {'d', 1 << 9, 0x3E, 0, R_SUBSCRIPT | R_SANSSERIF, R_ENDOFLINE | R_ENDOFPARA | R_ENDOFCELL | R_ENDOFZONE | R_ENDOFPAGE,
       SPC_SPACE, VARIANT_FALSE},
      {'e', 0x3, 0x80, 0, R_ITALIC | R_BOLD | R_SANSSERIF, R_INTABLE, SPC_SPACE, VARIANT_FALSE},
      {9, 0xFF8, 0, 0,
       R_PROPORTIONAL | R_MONOSPACED | R_SMALLCAPS | R_UNDERLINE | R_STRIKETHROUGH | R_SUPERSCRIPT | R_SUBSCRIPT |
           R_DROPCAP | R_INVERTED | R_SANSSERIF,
       0, SPC_TAB, VARIANT_FALSE},
      {'.', 0, 0, 1, R_SANSSERIF, 0, SPC_LEADERDOT, VARIANT_FALSE},
      {'-', 0, 0, 2, R_SANSSERIF, 0, SPC_LEADERHYPHEN, VARIANT_FALSE},
      {'_', 0, 0, 3, R_SANSSERIF, 0, SPC_LEADERLINE, VARIANT_FALSE},
      {'x', 0, 0, 7, R_SANSSERIF, 0, 0, VARIANT_FALSE},
  };
  std::vector<duskmere::LetterData> letters(std::size(cases));
  for (size_t i = 0; i < letters.size(); ++i) {
    letters[i].info.code = cases[i].code;
    letters[i].info.fontBits = cases[i].fontBits;
    letters[i].info.dataBits = cases[i].dataBits;
    letters[i].spaceKind = cases[i].spaceKind;
    // Using the index gives each letter a different count, so a value read from the wrong letter
    // is noticed.
    letters[i].spaceCount = static_cast<LONG>(i);
  }
  letters[0].guesses = u"aoe";
  // The letters are put into the hub page directly, without the engine, because a drawn page could
  // not be relied on to produce these exact bits.
  duskmere::Page::From(hubPage.get())->SetRecognition({}, std::move(letters));

  ICharacters* characters = nullptr;
  ASSERT_EQ(page->Characters(Omitted(), Omitted(), &characters), S_OK);
  for (LONG i = 0; i < static_cast<LONG>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    ICharacter* character = nullptr;
    ASSERT_EQ(characters->get_Item(i, &character), S_OK);
    LONG font = 0, data = 0, count = -1, type = -1;
    VARIANT_BOOL certain = 1;
    EXPECT_EQ(character->get_Font(&font), S_OK);
    EXPECT_EQ(character->get_Data(&data), S_OK);
    EXPECT_EQ(character->get_CertainWord(&certain), S_OK);
    EXPECT_EQ(character->GetSpaceInfo(&count, &type), S_OK);
    EXPECT_EQ(font, c.font) << i;
    EXPECT_EQ(data, c.data) << i;
    EXPECT_EQ(certain, c.certain) << i;
    EXPECT_EQ(count, i);
    EXPECT_EQ(type, c.spaceType) << i;
    LONG ignored = 0;
    // Both pointers are checked before either is written. Letter 0 has a count of 0 anyway, so it
    // is the later letters that prove nothing was stored.
    EXPECT_EQ(character->GetSpaceInfo(&ignored, nullptr), E_POINTER);
    EXPECT_EQ(ignored, 0);  // nothing written
    SAFEARRAY* guesses = nullptr;
    ASSERT_EQ(character->get_Guesses(&guesses), S_OK);
    // Each character of the guesses text becomes one element: "aoe" gives 3. Letters without
    // guesses return an empty array, not a null one, as do the suggestions below.
    EXPECT_EQ(guesses->rgsabound[0].cElements, i == 0 ? 3u : 0u);
    SafeArrayDestroy(guesses);
    SAFEARRAY* suggestions = nullptr;
    ASSERT_EQ(character->get_Suggestions(&suggestions), S_OK);
    EXPECT_EQ(suggestions->rgsabound[0].cElements, 0u);
    SafeArrayDestroy(suggestions);
    character->Release();
  }
  characters->Release();
}

}  // namespace
}  // namespace zones_test
