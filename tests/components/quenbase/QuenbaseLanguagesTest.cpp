// The engine's languages and character sets, barcode types, vertical dictionaries,
// modules, spelling and user dictionaries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Morlisk.h"
#include "Quenbase.h"
#include "tav/win32.h"

namespace {

using namespace quenbase;

// Drives the engine through its public calls and compares what it reports with what was set, for
// languages, accepted characters, barcode types, dictionaries and modules. A test runs on an
// engine started in SetUp, with a temporary folder for the files it writes. Most of the work is on
// settings collection 0, so TearDown puts its languages, barcode types and user dictionary back
// before quitting. The last two tests create a second collection to show what is copied, what
// stays separate and what a switch selects. The language constants are indexes into arrays of
// kLanguageCount flags.
constexpr int kEnglish = 0, kGerman = 1, kArabic = 124, kThai = 123;

class Languages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kRecInitW(u"Maker", u"Product"), REC_OK);
    // mkdtemp replaces the six X in place and creates the folder, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/quenbase_ud_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // The result is not checked because most tests leave no dictionary open, and closing then
    // gives SPL_NOINIT_ERR.
    kRecCloseMaintenanceUD(0);
    kRecSetUserDictionaryW(0, nullptr, nullptr);
    // The initializer sets element 0 to 1 and the others to 0, which leaves English alone enabled,
    // as in a new collection.
    unsigned int english[kLanguageCount] = {1};
    kRecSetLanguages(0, english);
    std::vector<int> all(kBarTypeCount, 1);
    kRecSetBarTypes(0, all.data());
    // A failed EXPECT goes on where a failed ASSERT would return, so the folder is still removed
    // when quitting fails.
    EXPECT_EQ(kRecQuit(), REC_OK);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::u16string Path(const char* name) const { return tav::ToUtf16((folder / name).string()); }
  // A file that cannot be opened reads as an empty string. Binary mode and the string's own length
  // keep the zero bytes of UTF-16 files.
  std::string Read(const char* name) const {
    std::ifstream in(folder / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file, so the engine can open it right afterwards.
  void Write(const char* name, const std::string& bytes) const {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  }
  // Returns the text whatever the result code, because the engine can report OCR_LANGUAGE_ERR and
  // still fill in a usable string. The code is checked here against the expected one.
  static std::string Tesseract(int sid = 0, RECERR expected = REC_OK) {
    char text[256] = {};
    EXPECT_EQ(kRecGetTesseractLanguagesA(sid, text, sizeof text), expected);
    return text;
  }
  std::filesystem::path folder;
};

TEST_F(Languages, EnabledFlagsRoundTripAndBuildTheRecognitionLanguageString) {
  unsigned int flags[kLanguageCount];
  ASSERT_EQ(kRecGetLanguages(0, flags), REC_OK);
  EXPECT_EQ(flags[kEnglish], 1u);  // a new collection reads English
  for (int i = 1; i < kLanguageCount; ++i) EXPECT_EQ(flags[i], 0u) << i;
  EXPECT_EQ(Tesseract(), "eng");

  flags[kGerman] = 7;   // any non-zero value is stored as 1
  flags[kArabic] = 1;   // enabled, but its data is not installed: said, never dropped silently
  ASSERT_EQ(kRecSetLanguages(0, flags), REC_OK);
  ASSERT_EQ(kRecGetLanguages(0, flags), REC_OK);
  EXPECT_EQ(flags[kGerman], 1u);
  EXPECT_EQ(flags[kArabic], 1u);
  // The return code reports the missing Arabic data, while the string still names the two usable
  // languages.
  EXPECT_EQ(Tesseract(0, OCR_LANGUAGE_ERR), "eng+deu");
  // Starting at -1 tells a stored 0 from a call that stored nothing.
  int installed = -1;
  ASSERT_EQ(kRecIsLanguageInstalled(kArabic, &installed), REC_OK);
  EXPECT_EQ(installed, 0);

  std::memset(flags, 0, sizeof flags);
  flags[kArabic] = 1;
  ASSERT_EQ(kRecSetLanguages(0, flags), REC_OK);
  EXPECT_EQ(Tesseract(0, OCR_LANGUAGE_ERR), "eng");  // nothing installed enabled: the default data

  // The text "eng+deu" needs 8 bytes with its terminator, so 4 are too few. The array is not
  // initialized, so the empty string below must have been written by the call: no cut-off "eng" is
  // left behind. Arabic is still enabled too, so the size error comes before the language error.
  char small[4];
  flags[kGerman] = flags[kEnglish] = 1;
  ASSERT_EQ(kRecSetLanguages(0, flags), REC_OK);
  EXPECT_EQ(kRecGetTesseractLanguagesA(0, small, sizeof small), API_BUFFERSIZE_ERR);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(kRecGetLanguages(99, flags), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSetLanguages(0, nullptr), API_PARAMETER_ERR);
  // kLanguageCount is one past the last valid index.
  EXPECT_EQ(kRecIsLanguageInstalled(kLanguageCount, &installed), API_PARAMETER_ERR);
}

// Conversion and enabling are separate questions: Cyrillic and Arabic letters convert while only
// English is enabled, but ChrIsEnabled refuses the Cyrillic one until a setting allows it.
TEST_F(Languages, CharactersFollowTheEnabledLanguagesOfTheCurrentCollection) {
  WCHAR code = 0;
  for (char16_t c : {u'a', u'Z', u'7', u'?', u'\u00e4', u'\u00df', u'\u0416', u'\u0627'}) {
    EXPECT_EQ(ChrConvUnicode2Internal(c, &code), REC_OK) << static_cast<int>(c);
    EXPECT_EQ(code, c);
  }
  EXPECT_EQ(ChrConvUnicode2Internal(u'\u2603', &code), API_PARAMETER_ERR);  // a snowman is no letter
  EXPECT_EQ(ChrConvUnicode2Internal(u'a', nullptr), API_PARAMETER_ERR);

  // ChrIsEnabled takes no collection argument and answers for the one selected here, so this call
  // has to come before the checks.
  ASSERT_EQ(kSetSID(0), REC_OK);
  EXPECT_NE(ChrIsEnabled(u'a'), 0);
  EXPECT_NE(ChrIsEnabled(u'7'), 0);
  // The refusal under English is the baseline: the same letter is accepted below once German is
  // enabled.
  EXPECT_EQ(ChrIsEnabled(u'\u00e4'), 0);
  unsigned int flags[kLanguageCount] = {};
  flags[kGerman] = 1;
  ASSERT_EQ(kRecSetLanguages(0, flags), REC_OK);
  EXPECT_NE(ChrIsEnabled(u'\u00e4'), 0);
  EXPECT_NE(ChrIsEnabled(u'\u00c4'), 0);  // both cases
  EXPECT_NE(ChrIsEnabled(u'\u00df'), 0);
  EXPECT_EQ(ChrIsEnabled(u'\u0416'), 0);
  int sid = -1;
  ASSERT_EQ(kGetSID(&sid), REC_OK);
  EXPECT_EQ(sid, 0);
  (void)kThai;

  // The collection's additional characters are allowed too.
  HSETTING plus = 0;
  // The setting is found by name once and then changed through its handle. The Cyrillic letter
  // goes from refused to accepted with the language flags untouched.
  ASSERT_EQ(kRecSettingGetHandle(0, "Kernel.Languages.Plus", &plus, nullptr), REC_OK);
  EXPECT_EQ(ChrIsEnabled(u'\u0416'), 0);
  ASSERT_EQ(kRecSettingSetUString(0, plus, u"\u0416"), REC_OK);
  EXPECT_NE(ChrIsEnabled(u'\u0416'), 0);
  // TearDown does not reset this setting, so the test empties it itself.
  ASSERT_EQ(kRecSettingSetUString(0, plus, u""), REC_OK);
}

TEST_F(Languages, BarcodeTypesHaveNamesAndFlags) {
  const char* name = reinterpret_cast<const char*>(1);
  ASSERT_EQ(kRecGetBarTypeName(10, &name), REC_OK);
  EXPECT_STREQ(name, "C128");
  ASSERT_EQ(kRecGetBarTypeName(40, &name), REC_OK);
  EXPECT_STREQ(name, "4STATE_AUSPOST");
  // Type 40 is the last one with a name. The pointer still holds the name of type 40 before this
  // call, so the null below shows that a refused index also clears it.
  EXPECT_EQ(kRecGetBarTypeName(41, &name), API_PARAMETER_ERR);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(kRecGetBarTypeName(-1, &name), API_PARAMETER_ERR);

  int flags[kBarTypeCount];
  ASSERT_EQ(kRecGetBarTypes(0, flags), REC_OK);
  for (int flag : flags) EXPECT_EQ(flag, 1);  // all enabled at first
  std::memset(flags, 0, sizeof flags);
  // Setting replaces the whole array: the types that were 1 a moment ago must read back as 0, not
  // just this one as 1.
  flags[26] = 1;
  ASSERT_EQ(kRecSetBarTypes(0, flags), REC_OK);
  ASSERT_EQ(kRecGetBarTypes(0, flags), REC_OK);
  for (int i = 0; i < kBarTypeCount; ++i) EXPECT_EQ(flags[i], i == 26 ? 1 : 0) << i;
}

// The same pixels are read twice, first with all types enabled and then with Code 128 switched
// off, so the difference can only come from the flags.
TEST_F(Languages, BarcodesOfEnabledTypesAreRead) {
  // A Code 128 symbol, drawn with a quiet zone, 4 pixels a module.
  ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::Code128);
  writer.setMargin(10);
  const ZXing::BitMatrix matrix = writer.encode(L"TAV-128", 400, 80);
  // One byte a pixel with no padding, so a row is exactly width bytes long. A set bit of the
  // matrix is a black module and becomes 0, a clear one 255.
  std::vector<uint8_t> gray(static_cast<size_t>(matrix.width() * matrix.height()));
  for (int y = 0; y < matrix.height(); ++y)
    for (int x = 0; x < matrix.width(); ++x) gray[static_cast<size_t>(y * matrix.width() + x)] = matrix.get(x, y) ? 0 : 255;

  std::vector<BarcodeRead> found;
  ASSERT_EQ(ReadBarcodes(0, gray.data(), matrix.width(), matrix.height(), matrix.width(), found), REC_OK);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, u"TAV-128");
  EXPECT_EQ(found[0].type, 10);  // BAR_C128
  EXPECT_LT(found[0].left, found[0].right);

  int flags[kBarTypeCount] = {};
  flags[26] = 1;  // QR only
  ASSERT_EQ(kRecSetBarTypes(0, flags), REC_OK);
  // The vector still holds the first result here, so finding it empty afterwards shows that the
  // call replaces old contents and does not append.
  ASSERT_EQ(ReadBarcodes(0, gray.data(), matrix.width(), matrix.height(), matrix.width(), found), REC_OK);
  EXPECT_TRUE(found.empty());
  // The fifth argument is the length of a row in bytes. One less than the width would make rows
  // overlap, and it is refused.
  EXPECT_EQ(ReadBarcodes(0, gray.data(), matrix.width(), matrix.height(), matrix.width() - 1, found), API_PARAMETER_ERR);
}

TEST_F(Languages, VerticalDictionaryListsAreBoundedAndHoldTheInstalledOnes) {
  // Without lists of the engine's own, the installed add-on list of hunspell-en-med.
  int language = kLanguageCount;
  char name[kVerticalNameSize] = {};
  ASSERT_EQ(kRecGetFirstVerticalDict(&language, name), REC_OK);
  EXPECT_STREQ(name, "med_glut");
  EXPECT_EQ(language, kEnglish);
  // With a single list installed the second step already ends the enumeration, which is told by a
  // warning code and not by an error.
  EXPECT_EQ(kRecGetNextVerticalDict(&language, name), SPL_NOMORE_WARN);
  char record[96] = {};
  int id = 0;
  // The 9 is a value the call must overwrite with 1.
  uint64_t count = 9;
  EXPECT_EQ(ChkGetFirstLangExtDict(record, &id, &count), REC_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(id, 1);

  const char names[3][64] = {"Medical", "Legal", "Finance"};
  ASSERT_EQ(kRecSetVerticalDictionaries(0, names, 3), REC_OK);
  int number = 0;
  // A null buffer with capacity 0 asks for the number alone, so a caller can size its array first.
  ASSERT_EQ(kRecGetVerticalDictionaries(0, nullptr, 0, &number), REC_OK);
  EXPECT_EQ(number, 3);
  // Filled with x and no terminator, so the string comparisons below pass only if the call ends
  // each copied name itself.
  char copy[2][64];
  std::memset(copy, 'x', sizeof copy);
  // Two of three names fit. The number is still the full 3, which lets the caller see that the
  // copy is incomplete.
  ASSERT_EQ(kRecGetVerticalDictionaries(0, copy, 2, &number), REC_OK);  // never past the capacity
  EXPECT_EQ(number, 3);
  EXPECT_STREQ(copy[0], "Medical");
  EXPECT_STREQ(copy[1], "Legal");
  // Null with a count of 0 empties the list, while null with a count of 1, below, is refused
  // because there is nothing to read.
  ASSERT_EQ(kRecSetVerticalDictionaries(0, nullptr, 0), REC_OK);
  ASSERT_EQ(kRecGetVerticalDictionaries(0, nullptr, 0, &number), REC_OK);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(kRecSetVerticalDictionaries(0, nullptr, 1), API_PARAMETER_ERR);
}

TEST_F(Languages, ModulesReportTheLibrariesVersions) {
  const MODULE_INFO* modules = nullptr;
  int count = 0;
  ASSERT_EQ(kRecGetModulesInfo(&modules, &count), REC_OK);
  ASSERT_EQ(count, kModuleCount);
  // A version is packed as major, minor and patch, 8 bits each for the lower two: 1.7.1 is 1 << 16
  // | 7 << 8 | 1, or 0x10701. These are compared exactly, so a library update needs a new value
  // here.
  struct Expected {
    int module;
    uint32_t version;
  } expected[] = {{1, 5u << 16 | 3u << 8}, {3, 1u << 16 | 4u << 8}, {11, 1u << 16 | 7u << 8 | 1u},
                  {7, 1u << 16 | 82u << 8}};
  for (const auto& e : expected) {
    EXPECT_EQ(modules[e.module].initResult, REC_OK) << e.module;
    EXPECT_EQ(modules[e.module].version, e.version) << e.module;
  }
  EXPECT_EQ(modules[9].initResult, REC_OK);  // ICU
  // The shift leaves the major version, and only a lower bound is asked, so a newer ICU passes
  // without a change.
  EXPECT_GE(modules[9].version >> 16, 60u);
  EXPECT_EQ(modules[12].initResult, REC_OK);  // SANE
  EXPECT_NE(modules[12].version, 0u);
  EXPECT_EQ(modules[13].initResult, API_MODULEMISSING_ERR);  // no such module here
  // Quitting early shows that the call fails on a stopped engine and clears the pointer obtained
  // before.
  kRecQuit();
  EXPECT_EQ(kRecGetModulesInfo(&modules, &count), API_INIT_ERR);
  EXPECT_EQ(modules, nullptr);
  // TearDown expects kRecQuit to succeed, so the engine has to be running again by then.
  kRecInitW(u"", u"");
}

TEST_F(Languages, SpellingLanguagesAreTheInstalledDictionaries) {
  std::vector<int> languages;
  int language = -1;
  // The first call starts the enumeration and the next ones advance it until a code other than
  // REC_OK comes back.
  for (RECERR rc = kRecGetFirstSpellLanguage(&language); rc == REC_OK; rc = kRecGetNextSpellLanguage(&language))
    languages.push_back(language);
  EXPECT_EQ(languages, (std::vector<int>{kEnglish, kGerman}));  // de_DE, de_BE and de_LU are one language
  // The loop has already met the end, and asking again repeats the warning instead of starting
  // over.
  EXPECT_EQ(kRecGetNextSpellLanguage(&language), SPL_NOMORE_WARN);

  int correct = -1;
  // The same word is right in German and wrong in English. Both calls return REC_OK: a misspelling
  // is an answer in the last argument, not a failure.
  ASSERT_EQ(kRecCheckWordW(0, kGerman, u"Stra\u00dfe", &correct), REC_OK);
  EXPECT_EQ(correct, 1);
  ASSERT_EQ(kRecCheckWordW(0, kEnglish, u"Stra\u00dfe", &correct), REC_OK);
  EXPECT_EQ(correct, 0);
  std::vector<std::u16string> suggestions;
  ASSERT_EQ(SpellSuggest(kEnglish, u"housse", suggestions), REC_OK);
  // Looks for the word anywhere in the list, so the order of the suggestions does not matter.
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), u"house"), suggestions.end());
  EXPECT_EQ(kRecCheckWordW(0, kLanguageCount, u"x", &correct), API_PARAMETER_ERR);
}

TEST_F(Languages, UserDictionaryEditsAndIsUsedByChecking) {
  int state = 0;
  EXPECT_EQ(kRecGetUDState(0, &state), SPL_NOINIT_ERR);
  EXPECT_EQ(kRecAddItemUDA(0, "Names", u"Tavrelix", 0), SPL_NOINIT_ERR);  // closed: nothing to add to
  // With no path there is no file to load, and opening starts with an empty dictionary.
  ASSERT_EQ(kRecSetUserDictionaryW(0, nullptr, nullptr), REC_OK);
  ASSERT_EQ(kRecOpenMaintenanceUD(0), REC_OK);
  EXPECT_EQ(kRecOpenMaintenanceUD(0), SPL_OPEN_ERR);
  ASSERT_EQ(kRecGetUDState(0, &state), REC_OK);
  EXPECT_EQ(state, 0);

  ASSERT_EQ(kRecCreateEmptySectionA(0, "Names"), REC_OK);
  ASSERT_EQ(kRecAddItemUDA(0, "Names", u"Tavrelix", 0), REC_OK);
  // The last argument is the item's attribute: 1 marks a regular expression, 0 a literal word.
  ASSERT_EQ(kRecAddItemUDA(0, "Names", u"TX-[0-9]{4}", 1), REC_OK);
  ASSERT_EQ(kRecAddItemUDA(0, "Names", u"Tavrelix", 0), REC_OK);  // not added twice
  EXPECT_EQ(kRecAddItemUDA(0, "Names", u"TX-[0-9", 1), API_PARAMETER_ERR);  // does not compile
  EXPECT_EQ(kRecCreateEmptySectionA(0, "SixteenCharsLong"), API_PARAMETER_ERR);  // 16 bytes
  EXPECT_EQ(kRecAddItemUDA(0, "Names", std::u16string(64, u'a').c_str(), 0), API_PARAMETER_ERR);
  ASSERT_EQ(kRecGetUDState(0, &state), REC_OK);
  EXPECT_EQ(state, 1);

  int index = -1, count = -1, position = -2, attribute = -1;
  ASSERT_EQ(kRecGetSectionIndexA(0, "Names", &index), REC_OK);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(kRecGetSectionIndexA(0, "None", &index), SPL_NOTFOUND_ERR);
  // The literal and the pattern count; the duplicate and the refused additions left nothing
  // behind.
  ASSERT_EQ(kRecGetItemCount(0, 0, &count), REC_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(kRecGetLastInsertPos(0, 0, &position), REC_OK);
  EXPECT_EQ(position, 0);  // the duplicate found the first item
  WCHAR text[kItemTextUnits];
  // The size is given in bytes here, not in 16-bit units. Positions start at 0, so 1 is the
  // pattern.
  ASSERT_EQ(kRecGetSectItem(0, 0, 1, text, sizeof text, &attribute), REC_OK);
  EXPECT_EQ(std::u16string(text), u"TX-[0-9]{4}");
  EXPECT_EQ(attribute, 1);
  EXPECT_EQ(kRecGetSectItem(0, 0, 2, text, sizeof text, &attribute), SPL_NOMORE_WARN);

  int correct = -1;
  // A pattern has to match the whole word: TX-2024 fits the four digits, and the fifth digit of
  // TX-20245 makes it wrong. Literals are compared whole as well.
  for (const auto& [word, expected] : {std::pair{u"Tavrelix", 1}, {u"TX-2024", 1}, {u"TX-20245", 0}, {u"Tavrelixx", 0}}) {
    ASSERT_EQ(kRecCheckWordW(0, kEnglish, word, &correct), REC_OK);
    EXPECT_EQ(correct, expected) << tav::ToUtf8(word);
  }
  EXPECT_EQ(kRecDeleteItemUDA(0, "Names", u"Tavrelix", 1), SPL_ITEMNOTFOUND_ERR);  // attribute matters
  ASSERT_EQ(kRecDeleteItemUDA(0, "Names", u"Tavrelix", 0), REC_OK);
  // The word is wrong again once deleted, so it was the user dictionary that had made it right.
  ASSERT_EQ(kRecCheckWordW(0, kEnglish, u"Tavrelix", &correct), REC_OK);
  EXPECT_EQ(correct, 0);
  ASSERT_EQ(kRecCloseMaintenanceUD(0), REC_OK);
  EXPECT_EQ(kRecCloseMaintenanceUD(0), SPL_NOINIT_ERR);
}

TEST_F(Languages, UserDictionaryFilesRoundTripInEveryStyle) {
  ASSERT_EQ(kRecSetUserDictionaryW(0, nullptr, nullptr), REC_OK);
  ASSERT_EQ(kRecOpenMaintenanceUD(0), REC_OK);
  // No section is created beforehand: adding to a missing one makes it.
  ASSERT_EQ(kRecAddItemUDA(0, "Names", u"Tavrelix", 0), REC_OK);
  ASSERT_EQ(kRecAddItemUDA(0, "Names", u"~tilde", 0), REC_OK);
  ASSERT_EQ(kRecAddItemUDA(0, "Codes", u"TX-[0-9]{4}", 1), REC_OK);
  ASSERT_EQ(kRecAddItemUDA(0, "Codes", u"Gr\u00fc\u00dfe", 0), REC_OK);
  // The position in this array is the style number passed to kRecSaveUDW.
  const char* files[] = {"internal.ud", "original.ud", "text.txt", "unicode.txt"};
  for (int style = 0; style < 4; ++style) ASSERT_EQ(kRecSaveUDW(0, Path(files[style]).c_str(), style), REC_OK);
  // L marks a literal and R a pattern. The string is split before the e because a hexadecimal
  // escape takes in every hex digit that follows it.
  EXPECT_EQ(Read("internal.ud"), "TAVRELIX-UD 1\n[Names]\nL Tavrelix\nL ~tilde\n[Codes]\nR TX-[0-9]{4}\nL Gr\xC3\xBC\xC3\x9F" "e\n");
  // In this style a leading ~ marks a pattern, so the literal ~tilde is written with a backslash
  // in front to keep it a literal.
  EXPECT_EQ(Read("text.txt"), "[Names]\nTavrelix\n\\~tilde\n[Codes]\n~TX-[0-9]{4}\nGr\xC3\xBC\xC3\x9F" "e\n");
  // The bytes FF FE mark little-endian UTF-16, and the bracket follows as 5B 00. The explicit
  // length keeps the zero byte in the expected string.
  EXPECT_EQ(Read("unicode.txt").substr(0, 4), std::string("\xFF\xFE[\0", 4));
  ASSERT_EQ(kRecCloseMaintenanceUD(0), REC_OK);

  for (const char* file : files) {
    ASSERT_EQ(kRecSetUserDictionaryW(0, Path(file).c_str(), nullptr), REC_OK);
    ASSERT_EQ(kRecOpenMaintenanceUD(0), REC_OK) << file;
    char name[kSectionNameSize];
    std::vector<std::string> sections;
    for (RECERR rc = kRecGetFirstSectionUDA(0, name, sizeof name); rc == REC_OK; rc = kRecGetNextSectionUDA(0, name, sizeof name))
      sections.push_back(name);
    EXPECT_EQ(sections, (std::vector<std::string>{"Names", "Codes"})) << file;
    WCHAR text[kItemTextUnits];
    int attribute = -1;
    // Attribute 0 after reloading shows that the escaped tilde was undone and not taken for a
    // pattern mark.
    ASSERT_EQ(kRecGetSectItem(0, 0, 1, text, sizeof text, &attribute), REC_OK);
    EXPECT_EQ(std::u16string(text), u"~tilde") << file;
    EXPECT_EQ(attribute, 0) << file;
    ASSERT_EQ(kRecGetSectItem(0, 1, 0, text, sizeof text, &attribute), REC_OK);
    EXPECT_EQ(attribute, 1) << file;
    ASSERT_EQ(kRecGetSectItem(0, 1, 1, text, sizeof text, &attribute), REC_OK);
    EXPECT_EQ(std::u16string(text), u"Gr\u00fc\u00dfe") << file;
    // Saved in its own style, the file is what it was.
    const std::string before = Read(file);
    // Style 1 keeps the form the dictionary was loaded from, so one argument must reproduce four
    // different files byte for byte.
    ASSERT_EQ(kRecSaveUDW(0, Path(file).c_str(), 1), REC_OK);
    EXPECT_EQ(Read(file), before) << file;
    // Needed in each round, since opening a dictionary that is already open gives SPL_OPEN_ERR.
    ASSERT_EQ(kRecCloseMaintenanceUD(0), REC_OK);
  }
}

TEST_F(Languages, BadDictionaryFilesOpenNothing) {
  Write("broken.ud", "TAVRELIX-UD 1\n[Names]\nX what\n");
  Write("nosection.ud", "TAVRELIX-UD 1\nL word\n");
  Write("badpattern.ud", "TAVRELIX-UD 1\n[A]\nR (\n");
  Write("longsection.txt", "[ThisNameIsTooLong]\nword\n");
  // C3 begins a two-byte UTF-8 sequence, but the bracket after it is no continuation byte.
  Write("badutf8.txt", "[A]\nw\xC3(rd\n");
  // Five bytes: the mark, one full unit and half of another.
  Write("oddutf16.txt", std::string("\xFF\xFE[\0A", 5));
  // Texts with no form in the other styles: a lone surrogate, a section name not UTF-8.
  Write("surrogate.txt", std::string("\xFF\xFEw\0\xFF\xDD\n\0", 8));
  Write("badname.ud", "TAVRELIX-UD 1\n[Na\xED" "es]\nL word\n");
  struct Case {
    std::u16string path;
    RECERR expected;
  } cases[] = {{Path("missing.ud"), SPL_FILEOPEN_ERR},        {Path("broken.ud"), SPL_FILEFORMAT_ERR},
               {Path("nosection.ud"), SPL_FILEFORMAT_ERR},    {Path("badpattern.ud"), SPL_FILEFORMAT_ERR},
               {Path("longsection.txt"), SPL_FILEFORMAT_ERR}, {Path("badutf8.txt"), SPL_FILEFORMAT_ERR},
               {Path("oddutf16.txt"), SPL_FILEFORMAT_ERR},    {Path("surrogate.txt"), SPL_FILEFORMAT_ERR},
               {Path("badname.ud"), SPL_FILEFORMAT_ERR},      {tav::ToUtf16(folder.string()), SPL_FILEOPEN_ERR}};
  for (const Case& c : cases) {
    // Setting a path succeeds even for a missing file; the file is judged when it is opened.
    ASSERT_EQ(kRecSetUserDictionaryW(0, c.path.c_str(), nullptr), REC_OK);
    EXPECT_EQ(kRecOpenMaintenanceUD(0), c.expected) << tav::ToUtf8(c.path);
    int state = 0;
    EXPECT_EQ(kRecGetUDState(0, &state), SPL_NOINIT_ERR);
  }
}

TEST_F(Languages, WordListsAreImportedIntoASectionOrTheirOwn) {
  Write("list.txt", "first\n[Places]\nBerlin\n~K[oö]ln\n");
  ASSERT_EQ(kRecSetUserDictionaryW(0, nullptr, nullptr), REC_OK);
  ASSERT_EQ(kRecOpenMaintenanceUD(0), REC_OK);
  // The value -1 is a marker, not a string: it keeps the words under the headers found in the
  // file.
  ASSERT_EQ(kRecAddListUDW(0, Path("list.txt").c_str(), reinterpret_cast<LPCSTR>(-1)), REC_OK);
  int count = 0, index = -1;
  ASSERT_EQ(kRecGetSectionCount(0, &count), REC_OK);
  EXPECT_EQ(count, 2);  // "0" for the words before any header, then "Places"
  ASSERT_EQ(kRecGetSectionIndexA(0, "Places", &index), REC_OK);
  ASSERT_EQ(kRecGetItemCount(0, index, &count), REC_OK);
  EXPECT_EQ(count, 2);
  // With a section named, the file's headers no longer divide the words: first, Berlin and the
  // pattern all go into it, which makes 3.
  ASSERT_EQ(kRecAddListUDW(0, Path("list.txt").c_str(), "All"), REC_OK);
  ASSERT_EQ(kRecGetSectionIndexA(0, "All", &index), REC_OK);
  ASSERT_EQ(kRecGetItemCount(0, index, &count), REC_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(kRecAddListUDW(0, Path("none.txt").c_str(), "All"), SPL_FILEOPEN_ERR);
  EXPECT_EQ(kRecAddListUDW(0, Path("list.txt").c_str(), ""), API_PARAMETER_ERR);
}

TEST_F(Languages, TemporaryFilesAreNewAndPrivate) {
  WCHAR first[260], second[260];
  // The size is counted in 16-bit units here, 260 of them, not in bytes.
  ASSERT_EQ(kRecGetTmpFileNameW(0, u"Tavrelix UD ", 0, first, 260), REC_OK);
  ASSERT_EQ(kRecGetTmpFileNameW(0, u"Tavrelix UD ", 0, second, 260), REC_OK);
  EXPECT_NE(std::u16string(first), std::u16string(second));
  const std::filesystem::path path(tav::ToUtf8(first));
  EXPECT_EQ(path.filename().string().rfind("Tavrelix UD ", 0), 0u);
  // Reading the permissions also shows that the call has created the file and not merely chosen a
  // name.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::remove(path);
  std::filesystem::remove(tav::ToUtf8(second));
  WCHAR tiny[4];
  EXPECT_EQ(kRecGetTmpFileNameW(0, u"Tavrelix UD ", 0, tiny, 4), API_BUFFERSIZE_ERR);
}

}  // namespace

namespace {

TEST_F(Languages, EachCollectionKeepsItsOwnLanguagesAndDictionary) {
  unsigned int flags[kLanguageCount] = {};
  flags[kGerman] = 1;
  ASSERT_EQ(kRecSetLanguages(0, flags), REC_OK);
  // The new collection starts with the values collection 0 has at this moment, German without
  // English. Later changes to either do not reach the other.
  const int sid = kRecCreateSettingsCollection(0);
  ASSERT_GT(sid, 0);
  EXPECT_EQ(Tesseract(sid), "deu");  // a copy of the source's values
  flags[kEnglish] = 1;
  ASSERT_EQ(kRecSetLanguages(sid, flags), REC_OK);
  EXPECT_EQ(Tesseract(sid), "eng+deu");
  EXPECT_EQ(Tesseract(0), "deu");  // the source is unchanged

  ASSERT_EQ(kRecSetUserDictionaryW(sid, nullptr, nullptr), REC_OK);
  ASSERT_EQ(kRecOpenMaintenanceUD(sid), REC_OK);
  ASSERT_EQ(kRecAddItemUDA(sid, "Names", u"Tavrelix", 0), REC_OK);
  int state = 0;
  EXPECT_EQ(kRecGetUDState(0, &state), SPL_NOINIT_ERR);  // not open in the engine's own
  // The collection is deleted with its dictionary still open. Afterwards the number itself is
  // invalid, so the error is about the parameter and not about a closed dictionary.
  ASSERT_EQ(kRecDeleteSettingsCollection(sid), REC_OK);
  EXPECT_EQ(kRecGetUDState(sid, &state), API_PARAMETER_ERR);
  WCHAR path[8];
  EXPECT_EQ(kRecGetUserDictionaryW(sid, path, 8, nullptr, 0), API_PARAMETER_ERR);
}

}  // namespace

namespace {

TEST_F(Languages, ASettingsCollectionSwitchSelectsTheCharactersOfThatCollection) {
  const int sid = kRecCreateSettingsCollection(0);
  ASSERT_GT(sid, 0);
  unsigned int flags[kLanguageCount] = {};
  flags[kGerman] = 1;
  ASSERT_EQ(kRecSetLanguages(sid, flags), REC_OK);
  ASSERT_EQ(kSetSID(0), REC_OK);
  EXPECT_EQ(ChrIsEnabled(u'\u00e4'), 0);
  {
    // Selects the collection for the length of this block; the destructor brings back the previous
    // one at the closing brace. German is enabled only in the new collection, so the answer for
    // the same letter changes with the switch.
    CSIDSwitch current(sid);
    int now = -1;
    ASSERT_EQ(kGetSID(&now), REC_OK);
    EXPECT_EQ(now, sid);
    EXPECT_NE(ChrIsEnabled(u'\u00e4'), 0);
  }
  int now = -1;
  ASSERT_EQ(kGetSID(&now), REC_OK);
  EXPECT_EQ(now, 0);  // restored
  EXPECT_EQ(ChrIsEnabled(u'\u00e4'), 0);
  EXPECT_EQ(kRecDeleteSettingsCollection(sid), REC_OK);
}

}  // namespace
