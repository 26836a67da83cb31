// The engine's start and stop, collections and time-outs, languages, user-interface
// language, image formats, thresholds and paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Quenbase.h"

namespace {

using namespace quenbase;

// Gives each test one start and one quit. TearDown expects REC_OK, so a test must leave exactly
// its own start open.
class StartedEngine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kRecInitW(u"Maker", u"Product"), REC_OK); }
  void TearDown() override { EXPECT_EQ(kRecQuit(), REC_OK); }
};

TEST(QuenbaseStartTest, StartsAreCountedAndBalancedByQuit) {
  int ms = 0;
  EXPECT_EQ(kRecGetTimeOut(0, &ms), API_INIT_ERR);
  EXPECT_EQ(kRecQuit(), API_INIT_ERR);
  // 64 characters are refused and 63 are accepted below, which fixes the limit on the product
  // name.
  EXPECT_EQ(kRecInitW(nullptr, std::u16string(64, u'x').c_str()), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetTimeOut(0, &ms), API_INIT_ERR);  // a refused start starts nothing

  ASSERT_EQ(kRecInitW(u"Maker", std::u16string(63, u'x').c_str()), REC_OK);
  // Serves as a mark: the value must outlast the second start and the first quit, and be gone
  // after a full stop.
  ASSERT_EQ(kRecSetTimeOut(0, 250), REC_OK);
  // The warning still counts as a start, so two quits are needed before the engine is off.
  EXPECT_EQ(kRecInitW(u"Other", u"Product"), API_INIT_WARN);
  EXPECT_EQ(kRecQuit(), REC_OK);
  EXPECT_EQ(kRecGetTimeOut(0, &ms), REC_OK);  // still started once
  EXPECT_EQ(ms, 250);
  EXPECT_EQ(kRecQuit(), REC_OK);
  EXPECT_EQ(kRecGetTimeOut(0, &ms), API_INIT_ERR);
  EXPECT_EQ(kRecShowThresholdsDialog(nullptr, 0, 1), API_INIT_ERR);

  ASSERT_EQ(kRecInitW(u"", u""), REC_OK);  // a new start forgets the old state
  EXPECT_EQ(kRecGetTimeOut(0, &ms), REC_OK);
  EXPECT_EQ(ms, 0);
  EXPECT_EQ(kRecQuit(), REC_OK);
}

TEST_F(StartedEngine, TimeOutsBelongToExistingCollections) {
  // Starts at a value the engine would not give, so that the 0 below must have been written by the
  // call.
  int ms = -5;
  EXPECT_EQ(kRecGetTimeOut(0, &ms), REC_OK);
  EXPECT_EQ(ms, 0);
  EXPECT_EQ(kRecSetTimeOut(0, 1000), REC_OK);
  // A refused value must leave the old one in place, as the 1000 read back shows.
  EXPECT_EQ(kRecSetTimeOut(0, -1), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetTimeOut(0, &ms), REC_OK);
  EXPECT_EQ(ms, 1000);
  // No collection 7 was ever created, so each call that names it is refused.
  EXPECT_EQ(kRecSetTimeOut(7, 10), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetTimeOut(0, nullptr), API_PARAMETER_ERR);
  EXPECT_EQ(kSetSID(7), API_PARAMETER_ERR);
  EXPECT_EQ(kSetSID(0), REC_OK);
  EXPECT_EQ(kRecSettingDeleteUserNodes(0, 0), REC_OK);
  EXPECT_EQ(kRecSettingDeleteUserNodes(7, 0), API_PARAMETER_ERR);
}

// Uses no fixture: the language table must answer without a started engine.
TEST(QuenbaseLanguageTest, RecordsDescribeEachLanguage) {
  struct Case {
    int language;
    const char* name;
    const char* iso1;
    const char* iso2b;
    const char* win;
    uint16_t id;
  } cases[] = {{0, "English", "en", "eng", "ENU", 0x0409},
               {45, "Portuguese (Brazilian)", "pt", "por", "PTB", 0x0416},
               {119, "Japanese", "ja", "jpn", "JPN", 0x0411},
               {124, "Arabic", "ar", "ara", "ARA", 0x0401}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LANGUAGE_INFO info;
    ASSERT_EQ(kRecGetLanguageInfo(c.language, &info), REC_OK);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_STREQ(info.iso639_1, c.iso1);
    EXPECT_STREQ(info.iso639_2b, c.iso2b);
    EXPECT_STREQ(info.win, c.win);
    EXPECT_EQ(info.winLangId, c.id);
  }
  // The byte layout the automation server reads.
  LANGUAGE_INFO info;
  ASSERT_EQ(kRecGetLanguageInfo(1, &info), REC_OK);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 8), "German");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 43), "ger");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 47), "deu");
  // Each three-letter code takes four bytes with its terminator, hence 43, 47 and 51. The 16-bit
  // id follows at 56.
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 51), "DEU");
  // Low byte first: 0x07 at 56 and 0x04 at 57 give 0x0407. The shift binds tighter than the OR.
  EXPECT_EQ(bytes[56] | bytes[57] << 8, 0x0407);

  for (int language = 0; language < kLanguageCount; ++language) {
    ASSERT_EQ(kRecGetLanguageInfo(language, &info), REC_OK);
    EXPECT_NE(info.name[0], '\0') << language;
  }
  // The count itself is the first index past the end.
  EXPECT_EQ(kRecGetLanguageInfo(kLanguageCount, &info), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetLanguageInfo(-1, &info), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetLanguageInfo(0, nullptr), API_PARAMETER_ERR);
}

TEST(QuenbaseLanguageTest, FindsLanguagesByCodeOrName) {
  // Case does not matter. "por" is the code of both 9 and 45 and must find 9, while "PTB" belongs
  // to 45 alone.
  struct Case {
    const char* text;
    int language;
  } cases[] = {{"enu", 0}, {"ENG", 0}, {"por", 9}, {"PTB", 45}, {"de", 1}, {"german", 1}, {"Northern Sami", 100},
               {"xx", -1}, {"", -1}};
  for (const Case& c : cases) {
    // Neither a valid result nor -1, so a failed search is seen to write -1 itself.
    int language = 99;
    EXPECT_EQ(kRecFindLanguageA(c.text, &language), c.language >= 0 ? REC_OK : API_PARAMETER_ERR) << c.text;
    EXPECT_EQ(language, c.language) << c.text;
  }
}

TEST_F(StartedEngine, UserInterfaceLanguagesRoundTrip) {
  char code[32];
  ASSERT_EQ(kRecGetUILang(code, sizeof code), REC_OK);
  EXPECT_STREQ(code, "ENU");
  // What LoadSettings relies on: the record's code sets the language, and the code read
  // back finds the same language.
  for (int language : {0, 1, 2, 3, 5, 10, 13, 45, 36, 16, 24, 119}) {
    LANGUAGE_INFO info;
    ASSERT_EQ(kRecGetLanguageInfo(language, &info), REC_OK);
    ASSERT_EQ(kRecSetUILang(info.win), REC_OK) << language;
    ASSERT_EQ(kRecGetUILang(code, sizeof code), REC_OK);
    int found = -1;
    EXPECT_EQ(kRecFindLanguageA(code, &found), REC_OK);
    EXPECT_EQ(found, language);
  }
  EXPECT_EQ(kRecSetUILang("CSY"), API_UILANG_ERR);  // Czech is no interface language
  EXPECT_EQ(kRecSetUILang(""), API_UILANG_ERR);
  // The refused calls keep the language set last in the loop, 119, which is Japanese.
  ASSERT_EQ(kRecGetUILang(code, sizeof code), REC_OK);
  EXPECT_STREQ(code, "JPN");
  // "JPN" needs four bytes with its terminator. A buffer of three gets an empty string, not a
  // shortened code.
  EXPECT_EQ(kRecGetUILang(code, 3), API_BUFFERSIZE_ERR);
  EXPECT_STREQ(code, "");
}

TEST(QuenbaseFormatTest, MultipageFormats) {
  struct Case {
    int format;
    int multipage;
  } cases[] = {{0, 1}, {6, 1}, {7, 0}, {14, 0}, {25, 1}, {30, 1}, {31, 1}, {32, 0}, {44, 0}};
  for (const Case& c : cases) {
    int flag = -1;
    EXPECT_EQ(kRecIsMultipageImgFileFormat(c.format, &flag), REC_OK);
    EXPECT_EQ(flag, c.multipage) << c.format;
  }
  int flag = 0;
  // 44 is the last known format, so 45 and -1 are the nearest values outside the range.
  EXPECT_EQ(kRecIsMultipageImgFileFormat(45, &flag), API_PARAMETER_ERR);
  EXPECT_EQ(kRecIsMultipageImgFileFormat(-1, &flag), API_PARAMETER_ERR);
  EXPECT_EQ(kRecIsMultipageImgFileFormat(0, nullptr), API_PARAMETER_ERR);
}

TEST_F(StartedEngine, ThresholdFilesAndTheDialog) {
  const std::string path = ::testing::TempDir() + "thresholds.txt";
  // Mixes good lines with a comment, a blank line, a line without "=" and a value out of range, so
  // that one file serves both the strict and the lenient reading.
  std::ofstream(path) << "# thresholds\nReject = 40\n\nbroken line\nAccept=300\nSpell=7\n";
  // The strict reading stops at the first line it cannot use and returns that line's text.
  EXPECT_STREQ(read_thresholds(path.c_str(), true), "broken line");
  int value = 0;
  // "Reject" stands before the broken line and was readable, yet it must not be kept.
  EXPECT_EQ(kRecGetThreshold("Reject", &value), API_PARAMETER_ERR);  // a strict failure keeps nothing

  EXPECT_EQ(read_thresholds(path.c_str(), false), nullptr);
  EXPECT_EQ(kRecGetThreshold("Reject", &value), REC_OK);
  EXPECT_EQ(value, 40);
  EXPECT_EQ(kRecGetThreshold("Spell", &value), REC_OK);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(kRecGetThreshold("Accept", &value), API_PARAMETER_ERR);  // out of range, skipped
  std::remove(path.c_str());
  // A file that cannot be opened is reported as the pointer value 1, which is no string. Callers
  // must compare it before they read through it.
  EXPECT_EQ(read_thresholds(path.c_str(), false), reinterpret_cast<const char*>(1));

  EXPECT_EQ(kRecPreloadModule(22), REC_OK);
  EXPECT_EQ(kRecPreloadModule(25), API_PARAMETER_ERR);
  // With the engine started the dialog answers as if cancelled; without a start the same call
  // gives API_INIT_ERR.
  EXPECT_EQ(kRecShowThresholdsDialog(nullptr, 0, 1), API_DIALOGCANCEL_WARN);
}

TEST(QuenbasePathTest, DataAndTemporaryFolders) {
  OLECHAR dll[520] = {}, data[520] = {}, temp[520] = {};
  ASSERT_EQ(kRecGetDllPathW(dll, 520), REC_OK);
  ASSERT_EQ(kRecGetDataPathW(data, 520), REC_OK);
  // The folder name is appended directly, with no slash put in between.
  EXPECT_EQ(std::u16string(data), std::u16string(dll) + u"quenbase/");
  ASSERT_EQ(kRecGetTmpPathW(temp, 520), REC_OK);
  std::u16string tempPath(temp);
  ASSERT_FALSE(tempPath.empty());
  EXPECT_EQ(tempPath.back(), u'/');
  EXPECT_EQ(kRecGetTmpPathW(temp, 2), API_BUFFERSIZE_ERR);
  // The buffer still held the full path from the call above, so the failed call must have emptied
  // it.
  EXPECT_EQ(temp[0], u'\0');
}

}  // namespace
