// The document's checking and language options as a late-bound client sets them, seen in
// the characters of a recognised page: the spelling language chooses the dictionary words
// are checked with, correction puts the checker's word in place of a doubtful reading, and
// single-language detection reads a page in one of the enabled languages.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "FontPage.h"
#include "RoadClient.h"
#include "atl/atl.h"

namespace {

using namespace road_test;
using ATL::CComVariant;

using Options = std::vector<std::pair<const OLECHAR*, CComVariant>>;

static std::string Utf8(const std::u16string& text) { return tav::ToUtf8(text); }

// Draws text with one letter overlaid by another (an ambiguous blot) at index at.
OwnedPix Blotted(const std::vector<std::tuple<std::string, size_t, std::string>>& lines) {
  L_BMF* font = bmfCreate(nullptr, 10);
  OwnedPix page(pixCreate(900, 60 + 50 * static_cast<int>(lines.size()), 1));
  int y = 40;
  for (const auto& [text, at, over] : lines) {
    l_int32 width = 0, overflow = 0;
    pixSetTextline(page.get(), font, text.c_str(), 1, 20, y, &width, &overflow);
    l_int32 prefix = 0;
    bmfGetStringWidth(font, text.substr(0, at).c_str(), &prefix);
    if (!over.empty()) pixSetTextline(page.get(), font, over.c_str(), 1, 20 + prefix, y, &width, &overflow);
    y += 50;
  }
  bmfDestroy(&font);
  OwnedPix scaled(pixScaleBinary(page.get(), 2.0f, 2.0f));
  pixSetResolution(scaled.get(), 300, 300);
  return scaled;
}

class SpellingSettings : public RoadTest {
 protected:
  struct Character {
    char16_t code;
    LONG confidence, language, left, top, width, height;
    std::vector<std::u16string> suggestions;
    std::u16string guesses;
  };
  struct Read {
    HRESULT hr = E_FAIL;
    std::u16string error;  // the description of Recognize's error information
    std::u16string text;  // the characters' codes, one for one
    std::vector<Character> characters;
    std::vector<LONG> languages;  // the page's languages
  };

  static LONG Number(IDispatch* object, const OLECHAR* name) {
    CComVariant value;
    EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYGET, {}, &value), S_OK) << tav::ToUtf8(name);
    value.ChangeType(VT_I4);
    return value.lVal;
  }
  static std::vector<std::u16string> Texts(const CComVariant& array) {
    std::vector<std::u16string> texts;
    if (!(array.vt & VT_ARRAY) || !array.parray) return texts;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array.parray, 1, &lower);
    SafeArrayGetUBound(array.parray, 1, &upper);
    for (LONG at = lower; at <= upper; ++at) {
      if ((array.vt & VT_TYPEMASK) == VT_BSTR) {
        BSTR text = nullptr;
        SafeArrayGetElement(array.parray, &at, &text);
        texts.emplace_back(text ? text : u"");
        SysFreeString(text);
      } else if ((array.vt & VT_TYPEMASK) == VT_I2) {
        SHORT code = 0;  // guesses: one UTF-16 unit each
        SafeArrayGetElement(array.parray, &at, &code);
        texts.emplace_back(1, static_cast<char16_t>(code));
      } else {
        LONG value = 0;  // languages
        SafeArrayGetElement(array.parray, &at, &value);
        texts.emplace_back(1, static_cast<char16_t>(value));
      }
    }
    return texts;
  }

  // The page loaded into a new document whose options (and enabled recognition languages)
  // are set by late binding, recognised, and its characters read back the same way.
  Read ReadWith(PIX* drawn, const Options& options, const std::vector<LONG>& enabled = {}) {
    Read read;
    const std::string file = File("spelling.png");
    EXPECT_EQ(pixWrite(file.c_str(), drawn, IFF_PNG), 0);
    IDocument* reader = nullptr;
    EXPECT_EQ(documents->Add(&reader), S_OK);
    if (!reader) return read;
    for (const auto& [name, value] : options)
      EXPECT_EQ(Call(reader, name, DISPATCH_PROPERTYPUT, {value}), S_OK) << tav::ToUtf8(name);
    if (!enabled.empty()) {
      CComVariant languages;
      EXPECT_EQ(Call(reader, u"RecognitionLanguages", DISPATCH_PROPERTYGET, {}, &languages), S_OK);
      for (LONG language : {LONG{LANG_ENG}, LONG{LANG_GER}}) {
        CComVariant item;
        EXPECT_EQ(Call(languages.pdispVal, u"Item", DISPATCH_PROPERTYGET, {CComVariant(language)}, &item), S_OK);
        const bool on = std::find(enabled.begin(), enabled.end(), language) != enabled.end();
        EXPECT_EQ(Call(item.pdispVal, u"Enabled", DISPATCH_PROPERTYPUT, {CComVariant(on)}), S_OK);
      }
    }
    IPage* page = nullptr;
    EXPECT_EQ(reader->LoadImage(Bstr(file), -1, -1, &page), S_OK);
    read.hr = Call(reader, u"Recognize", DISPATCH_METHOD);
    IErrorInfo* info = nullptr;
    if (read.hr != S_OK && GetErrorInfo(0, &info) == S_OK && info) {
      BSTR description = nullptr;
      info->GetDescription(&description);
      read.error = description ? description : u"";
      SysFreeString(description);
      info->Release();
    }
    if (page && read.hr == S_OK) {
      CComVariant characters, languages;
      EXPECT_EQ(Call(page, u"Characters", DISPATCH_METHOD, {}, &characters), S_OK);
      const LONG count = characters.vt == VT_DISPATCH ? Number(characters.pdispVal, u"Count") : 0;
      for (LONG i = 0; i < count; ++i) {
        CComVariant item, suggestions, guesses;
        EXPECT_EQ(Call(characters.pdispVal, u"Item", DISPATCH_PROPERTYGET, {CComVariant(i)}, &item), S_OK);
        IDispatch* c = item.pdispVal;
        Character character{static_cast<char16_t>(Number(c, u"Code")), Number(c, u"Confidence"), Number(c, u"Language"),
                            Number(c, u"left"), Number(c, u"top"), Number(c, u"Width"), Number(c, u"Height"), {}, {}};
        EXPECT_EQ(Call(c, u"Suggestions", DISPATCH_PROPERTYGET, {}, &suggestions), S_OK);
        character.suggestions = Texts(suggestions);
        EXPECT_EQ(Call(c, u"Guesses", DISPATCH_PROPERTYGET, {}, &guesses), S_OK);
        for (const std::u16string& guess : Texts(guesses)) character.guesses += guess;
        read.text += character.code;
        read.characters.push_back(std::move(character));
      }
      EXPECT_EQ(Call(page, u"Language", DISPATCH_PROPERTYGET, {}, &languages), S_OK);
      for (const std::u16string& language : Texts(languages)) read.languages.push_back(language[0]);
    }
    if (page) page->Release();
    reader->Release();
    return read;
  }
  // The suggestions on the first letter of word in read.
  static std::vector<std::u16string> SuggestionsOf(const Read& read, std::u16string_view word) {
    const size_t at = read.text.find(word);
    if (at == std::u16string::npos) return {{u"(word not read)"}};
    return read.characters[at].suggestions;
  }
};

// The spelling language chooses the dictionary: the words it lacks carry suggestions on
// their first letter, the words it has none. A language without an installed dictionary
// fails recognition with checking on, and does not matter with checking off.
TEST_F(SpellingSettings, TheSpellingLanguageChoosesTheDictionaryWordsAreCheckedWith) {
  OwnedPix page = quenbase_test::TextPage({"the window das Fenster"});
  struct Row {
    LONG language;
    std::vector<std::u16string> doubted, known;
  } rows[] = {
      {LANG_ENG, {u"das", u"Fenster"}, {u"the", u"window"}},
      {LANG_GER, {u"the", u"window"}, {u"das", u"Fenster"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.language);
    const Read read =
        ReadWith(page.get(), {{u"Check", CComVariant(true)}, {u"SpellLanguage", CComVariant(row.language)}});
    ASSERT_EQ(read.hr, S_OK);
    for (const std::u16string& word : row.doubted) EXPECT_FALSE(SuggestionsOf(read, word).empty()) << Utf8(word);
    for (const std::u16string& word : row.known) EXPECT_TRUE(SuggestionsOf(read, word).empty()) << Utf8(word);
  }
  // The installed dictionaries are the engine's spelling languages (the setup script installs
  // English and German); a language among none of them is refused once checking is on.
  ISpellLanguages* installed = nullptr;
  ASSERT_EQ(engine->get_SpellLanguages(&installed), S_OK);
  std::vector<LONG> listed;
  CComVariant count;
  ASSERT_TRUE(SUCCEEDED(Call(installed, u"Count", DISPATCH_PROPERTYGET, {}, &count)));
  for (LONG i = 0; i < count.lVal; ++i) {
    CComVariant item;
    ASSERT_EQ(Call(installed, u"Item", DISPATCH_PROPERTYGET, {CComVariant(i)}, &item), S_OK);
    listed.push_back(Number(item.pdispVal, u"ID"));
  }
  installed->Release();
  for (LONG language : {LONG{LANG_ENG}, LONG{LANG_GER}})
    EXPECT_NE(std::find(listed.begin(), listed.end(), language), listed.end()) << language;
  LONG missing = 0;
  while (std::find(listed.begin(), listed.end(), missing) != listed.end()) ++missing;
  const Read refused = ReadWith(page.get(), {{u"Check", CComVariant(true)}, {u"SpellLanguage", CComVariant(missing)}});
  EXPECT_EQ(refused.hr, static_cast<HRESULT>(0x8004D009));
  EXPECT_EQ(refused.error, u"The spelling dictionary of the language is not installed.");
  EXPECT_EQ(ReadWith(page.get(), {{u"SpellLanguage", CComVariant(missing)}}).hr, S_OK);
}

// Correction puts in place of a rejected word the checker's first suggestion that the reading
// supports: as long as the word, differing in a letter that was doubtful or had the
// suggestion's letter among its guesses. The letters keep their boxes; a changed letter
// has the correction as its first guess, then what was read, and a lower confidence.
TEST_F(SpellingSettings, CorrectionReplacesADoubtfulReadingByTheCheckersWord) {
  // A letter with another drawn over it: the page reads "spetling" and "simble".
  OwnedPix page = Blotted({{"spelling matters", 3, "c"}, {"a simple house", 5, "l"}, {"das Fenster", 0, ""}});
  const Read plain = ReadWith(page.get(), {{u"Check", CComVariant(true)}});
  const Read corrected = ReadWith(page.get(), {{u"Check", CComVariant(true)}, {u"Correction", CComVariant(true)}});
  ASSERT_EQ(plain.hr, S_OK);
  ASSERT_EQ(corrected.hr, S_OK);
  struct Row {
    const char16_t *read, *correction;
  } rows[] = {{u"spetling", u"spelling"}, {u"simble", u"simple"}, {u"Fenster", u"Fenster"}, {u"matters", u"matters"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Utf8(row.read));
    const size_t at = plain.text.find(row.read);
    ASSERT_NE(at, std::u16string::npos) << Utf8(plain.text);
    ASSERT_EQ(corrected.text.substr(at, std::u16string_view(row.read).size()), row.correction) << Utf8(corrected.text);
    const bool changed = std::u16string_view(row.read) != row.correction;
    // A corrected word is no longer doubted; a word left alone keeps its suggestions.
    EXPECT_EQ(SuggestionsOf(plain, row.read).empty(), row.read == std::u16string_view(u"matters"));
    EXPECT_EQ(SuggestionsOf(corrected, row.correction).empty(), changed || row.read == std::u16string_view(u"matters"));
    for (size_t i = at; i < at + std::u16string_view(row.read).size(); ++i) {
      const Character &before = plain.characters[i], &after = corrected.characters[i];
      EXPECT_EQ(std::tie(before.left, before.top, before.width, before.height),
                std::tie(after.left, after.top, after.width, after.height));
      if (before.code == after.code) {
        EXPECT_EQ(after.confidence, before.confidence);
        continue;
      }
      EXPECT_EQ(after.confidence, 60);
      EXPECT_EQ(after.guesses, std::u16string(1, after.code) + before.guesses);
    }
  }
  // Without checking, correction has nothing to correct with.
  const Read unchecked = ReadWith(page.get(), {{u"Correction", CComVariant(true)}});
  EXPECT_NE(unchecked.text.find(u"spetling"), std::u16string::npos) << Utf8(unchecked.text);
}

// With English and German enabled a German page reads some words as English; with single-
// language detection every letter is German and so is the page. An English page stays
// English either way.
TEST_F(SpellingSettings, SingleLanguageDetectionReadsThePageInOneLanguage) {
  OwnedPix german = quenbase_test::FontPage({u"Die Stra\u00dfe ist sch\u00f6n", u"und der Hund l\u00e4uft"});
  OwnedPix english = quenbase_test::FontPage({u"The street is nice", u"and the dog runs"});
  ASSERT_TRUE(german && english);
  struct Row {
    const char* what;
    PIX* page;
    bool single;
    std::vector<LONG> languages;  // of the page
    const char16_t* found;
  } rows[] = {
      {"German, both", german.get(), false, {LANG_ENG, LANG_GER}, u"Stra\u00dfe"},
      {"German, single", german.get(), true, {LANG_GER}, u"Stra\u00dfe"},
      {"English, single", english.get(), true, {LANG_ENG}, u"street"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Read read = ReadWith(row.page, {{u"SingleLanguageDetection", CComVariant(row.single)}}, {LANG_ENG, LANG_GER});
    ASSERT_EQ(read.hr, S_OK);
    EXPECT_NE(read.text.find(row.found), std::u16string::npos) << Utf8(read.text);
    EXPECT_EQ(read.languages, row.languages);
    if (row.languages.size() != 1) continue;
    for (const Character& character : read.characters)
      if (character.code != u' ') {
        EXPECT_EQ(character.language, row.languages[0]) << Utf8({character.code});
      }
  }
}

}  // namespace
