// Setting files: saved whole or in part, appended, loaded back, and refused whole when
// they are unreadable, malformed or cut short.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Quenbase.h"

namespace {

using namespace quenbase;
namespace fs = std::filesystem;

// Saves engine settings to text files, compares the files byte for byte, and loads them back to
// see which values return. A file is a header line, lines of name=type:value, and an "#end" line
// with the number of settings above it, by which a cut file is noticed. Each test runs on a
// freshly started engine with an empty folder. Values are set and read through handles looked up
// by name, while Read and Write reach the files without the engine, to check its output or feed it
// damaged input.
class SettingFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kRecInitW(u"Maker", u"Product"), REC_OK);
    // The process id keeps test programs running at the same time out of each other's files. The
    // folder is emptied first in case an earlier process with the same id left something.
    folder = fs::path(::testing::TempDir()) / ("settings_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    // EXPECT and not ASSERT, so the folder is removed even when the stop fails.
    EXPECT_EQ(kRecQuit(), REC_OK);
    fs::remove_all(folder);
  }

  std::u16string Path(const char* name) const { return (folder / name).u16string(); }
  // Returns the bytes unchanged, so line ends and escapes can be compared exactly. A file that
  // cannot be opened gives an empty string and no failure of its own.
  static std::string Read(const std::u16string& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // engine can read the text straight away.
  static void Write(const std::u16string& path, const std::string& text) {
    std::ofstream(fs::path(path), std::ios::binary) << text;
  }
  // Looks the name up in the running engine. After a restart the handles must be fetched again, as
  // the tests do.
  static HSETTING Handle(const char* name) {
    HSETTING h = 0;
    EXPECT_EQ(kRecSettingGetHandle(0, name, &h, nullptr), REC_OK) << name;
    return h;
  }
  static int Int(int sid, const char* name) {
    // An unlikely start value, so a getter that reports success without writing shows up in the
    // comparison.
    int value = -12345;
    EXPECT_EQ(kRecSettingGetInt(sid, Handle(name), &value), REC_OK) << name;
    return value;
  }
  static std::u16string Wide(int sid, const char* name) {
    LPCWSTR value = nullptr;
    EXPECT_EQ(kRecSettingGetUString(sid, Handle(name), &value), REC_OK) << name;
    // A null pointer gets a visible text of its own, so it cannot pass for an empty value.
    return value ? value : u"<null>";
  }
  static int ErrorLine() {
    int line = -1;
    EXPECT_EQ(kRecSettingGetFileErrorLine(&line), REC_OK);
    return line;
  }

  fs::path folder;
};

TEST_F(SettingFiles, ChangedValuesAreSavedAndLoadBackIntoAnotherCollection) {
  ASSERT_EQ(kRecSettingSetInt(0, Handle("Kernel.OcrMgr.Images.KeepOcrImage"), 1), REC_OK);
  // Has a letter outside ASCII, quotes and a line end, which the file must hold on a single line.
  ASSERT_EQ(kRecSettingSetUString(0, Handle("Tavrelix.Document.ZoneTemplate"), u"/z\u00e9/a \"b\"\n"), REC_OK);
  const int weights[] = {3, 5, 7};
  ASSERT_EQ(kRecSettingSetIntArray(0, Handle("Kernel.Imf.DropoutWeights"), weights), REC_OK);
  ASSERT_EQ(kRecSettingSetInt(0, Handle("Kernel.Spell.Language"), 2), REC_OK);
  const std::u16string file = Path("engine.tss");
  ASSERT_EQ(kRecSaveSettingsW(0, file.c_str()), REC_OK);
  // Only the four changed settings appear. The mark before the colon gives the type: ai for an
  // integer array, b for a boolean, e for an enum, u for wide text. Wide text is written as UTF-8,
  // here c3 a9 for the accented letter, with quotes and the line end escaped.
  EXPECT_EQ(Read(file),
            "#TavrelixSettings 1\n"
            "Kernel.Imf.DropoutWeights=ai:3,5,7\n"
            "Kernel.OcrMgr.Images.KeepOcrImage=b:1\n"
            "Kernel.Spell.Language=e:2\n"
            "Tavrelix.Document.ZoneTemplate=u:\"/z\xc3\xa9/a \\\"b\\\"\\n\"\n"
            "#end 4\n");

  const int sid = kRecCreateSettingsCollection(0);
  ASSERT_GT(sid, 0);
  // Puts the new collection at its defaults, so the values checked after the load must have come
  // from the file.
  ASSERT_EQ(kRecSettingSetToDefault(sid, Handle(""), 1), REC_OK);
  ASSERT_EQ(kRecSettingSetInt(sid, Handle("Kernel.Imf.Slope"), 9), REC_OK);  // not in the file: kept
  ASSERT_EQ(kRecSettingLoadW(sid, file.c_str()), REC_OK);
  EXPECT_EQ(Int(sid, "Kernel.OcrMgr.Images.KeepOcrImage"), 1);
  EXPECT_EQ(Int(sid, "Kernel.Spell.Language"), 2);
  EXPECT_EQ(Int(sid, "Kernel.Imf.Slope"), 9);
  EXPECT_EQ(Wide(sid, "Tavrelix.Document.ZoneTemplate"), u"/z\u00e9/a \"b\"\n");
  const int* read = nullptr;
  ASSERT_EQ(kRecSettingGetIntArray(sid, Handle("Kernel.Imf.DropoutWeights"), &read), REC_OK);
  EXPECT_EQ(read[2], 7);
  EXPECT_EQ(kRecLoadSettingsW(sid, file.c_str()), REC_OK);  // the second name reads the same

  // A full save of a subtree lists every setting in it.
  const std::u16string subtree = Path("formatter.tss");
  // The last two arguments ask for all settings, not just the changed ones, and for a new file
  // instead of appending.
  ASSERT_EQ(kRecSettingSaveW(0, Handle("Formatter"), subtree.c_str(), 1, 0), REC_OK);
  // keepLines comes after mode, so the lines are not sorted by name. Unchanged values are listed
  // too.
  EXPECT_EQ(Read(subtree),
            "#TavrelixSettings 1\n"
            "Formatter.df.mode=i:4\nFormatter.df.keepLines=b:0\n"
            "Formatter.pf.crossrefFind=b:1\nFormatter.pf.pageBreaks=b:1\n#end 4\n");
  EXPECT_EQ(kRecDeleteSettingsCollection(sid), REC_OK);
}

TEST_F(SettingFiles, AppendedSubtreesFollowTheWholeCollectionAndWin) {
  const std::u16string file = Path("document.tss");
  ASSERT_EQ(kRecSettingSetInt(0, Handle("Formatter.df.mode"), 1), REC_OK);
  ASSERT_EQ(kRecSaveSettingsW(0, file.c_str()), REC_OK);
  ASSERT_EQ(kRecSettingSetInt(0, Handle("Formatter.df.mode"), 2), REC_OK);
  // Appending adds a section with its own "#end" and no second header. The count covers that
  // section alone, so it is 2 here and not 3.
  ASSERT_EQ(kRecSettingSaveW(0, Handle("Formatter.df"), file.c_str(), 1, 1), REC_OK);
  // With only changed values asked for and none changed, the section is just "#end 0", which a
  // later load must accept.
  ASSERT_EQ(kRecSettingSaveW(0, Handle("Formatter.pf"), file.c_str(), 0, 1), REC_OK);  // nothing changed
  EXPECT_EQ(Read(file),
            "#TavrelixSettings 1\nFormatter.df.mode=i:1\n#end 1\n"
            "Formatter.df.mode=i:2\nFormatter.df.keepLines=b:0\n#end 2\n#end 0\n");
  ASSERT_EQ(kRecSettingSetToDefault(0, Handle(""), 1), REC_OK);
  ASSERT_EQ(kRecSettingLoadW(0, file.c_str()), REC_OK);
  // The file sets the mode to 1 and then to 2. Sections are applied in order, so the later value
  // stays.
  EXPECT_EQ(Int(0, "Formatter.df.mode"), 2);

  // Appending to a file that does not exist makes it; to another kind of file, refused.
  const std::u16string fresh = Path("fresh.tss");
  ASSERT_EQ(kRecSettingSaveW(0, Handle("Formatter.df"), fresh.c_str(), 0, 1), REC_OK);
  // The mode is 2 after the load, which is not its default of 4, so it is written; keepLines is at
  // its default and is left out.
  EXPECT_EQ(Read(fresh), "#TavrelixSettings 1\nFormatter.df.mode=i:2\n#end 1\n");
  const std::u16string other = Path("notes.txt");
  Write(other, "shopping list\n");
  EXPECT_EQ(kRecSettingSaveW(0, Handle("Formatter.df"), other.c_str(), 0, 1), STS_FILEFORMAT_ERR);
  // The file must be found unsuitable before anything is written to it.
  EXPECT_EQ(Read(other), "shopping list\n");
}

TEST_F(SettingFiles, SettingsMadeByTheApplicationSurviveARestart) {
  // A null name ends the table. The second name has a comma and quotes in it, so it comes back
  // right only if the file quotes names.
  const STSENUM table[] = {{"low", 1}, {"mid, \"quoted\"", 5}, {nullptr, 0}};
  const double reals[] = {0.1, 2};
  HSETTING h = 0;
  ASSERT_EQ(kRecSettingCreateInt(&h, STS_ENUM, Handle("Tavrelix"), "MyApp.Level", STSFLG_HIDDEN, 1, table), REC_OK);
  ASSERT_EQ(kRecSettingSetInt(0, h, 5), REC_OK);
  // Never changed, yet it must be in the file: after the restart the engine no longer knows it,
  // and the load has to create it again.
  ASSERT_EQ(kRecSettingCreateDoubleArray(&h, 0, "MyApp.Reals", 2, 0, reals), REC_OK);  // at its default
  HSETTING hidden = 0;
  // Given a value other than its default, so that only the flag can be what keeps it out of the
  // file.
  ASSERT_EQ(kRecSettingCreateInt(&hidden, STS_INT, 0, "MyApp.Scratch", STSFLG_DONTSAVE, 0, nullptr), REC_OK);
  ASSERT_EQ(kRecSettingSetInt(0, hidden, 3), REC_OK);
  const std::u16string file = Path("user.tss");
  ASSERT_EQ(kRecSaveSettingsW(0, file.c_str()), REC_OK);
  EXPECT_EQ(Read(file).find("Scratch"), std::string::npos);

  // The restart drops the settings made above, so what is found afterwards was rebuilt from the
  // file: type, flags, default and enum names as well as the value.
  ASSERT_EQ(kRecQuit(), REC_OK);
  ASSERT_EQ(kRecInitW(u"Maker", u"Product"), REC_OK);
  ASSERT_EQ(kRecSettingLoadW(0, file.c_str()), REC_OK);
  const HSETTING level = Handle("Tavrelix.MyApp.Level");
  EXPECT_EQ(Int(0, "Tavrelix.MyApp.Level"), 5);
  int value = 0, set = 0;
  EXPECT_EQ(kRecSettingGetIntDefault(level, &value), REC_OK);
  EXPECT_EQ(value, 1);
  // STSFLG_USER was not passed at creation; the setting must carry it all the same, together with
  // the hidden flag that was.
  EXPECT_EQ(kRecSettingIsFlagSet(level, STSFLG_HIDDEN | STSFLG_USER, &set), REC_OK);
  EXPECT_EQ(set, 1);
  LPCSTR name = nullptr;
  EXPECT_EQ(kRecSettingGetEnumElement(level, 1, &name, &value), REC_OK);
  EXPECT_STREQ(name, "mid, \"quoted\"");
  double real = 0;
  EXPECT_EQ(kRecSettingGetDoubleArrayDefaultAt(Handle("MyApp.Reals"), 0, &real), REC_OK);
  // Compared exactly, so 0.1 must be written with enough digits to give the same double again.
  EXPECT_EQ(real, 0.1);
  EXPECT_EQ(kRecSettingGetHandle(0, "MyApp.Scratch", &h, nullptr), STSMN_NOTFOUND_ERR);
}

TEST_F(SettingFiles, TextsOfEveryKindComeBackExactly) {
  HSETTING narrow = 0, wide = 0;
  ASSERT_EQ(kRecSettingCreateString(&narrow, 0, "Test.Narrow", 0, ""), REC_OK);
  ASSERT_EQ(kRecSettingCreateUString(&wide, 0, "Test.Wide", 0, u""), REC_OK);
  // Mixes valid UTF-8 with bytes that are not, namely ff and a lone c3, plus a tab, a line end and
  // a control character. Narrow text must be kept as bytes and not repaired.
  const std::string bytes = "tab\there \\ \"q\" \xc3\xa9 bad:\xff\xc3 x\r\n\x01";
  // Holds a surrogate pair, a lone high surrogate that UTF-8 cannot express, control characters,
  // and a final backslash that must not swallow the closing quote.
  const std::u16string units = u"\U0001F600 lone:\xD800 control:\x01\x1F\x7F end\\";
  ASSERT_EQ(kRecSettingSetString(0, narrow, bytes.c_str()), REC_OK);
  ASSERT_EQ(kRecSettingSetUString(0, wide, units.c_str()), REC_OK);
  const std::u16string file = Path("texts.tss");
  ASSERT_EQ(kRecSaveSettingsW(0, file.c_str()), REC_OK);
  // Both are reset first, so the texts compared below must come from the load.
  ASSERT_EQ(kRecSettingSetToDefault(0, narrow, 0), REC_OK);
  ASSERT_EQ(kRecSettingSetToDefault(0, wide, 0), REC_OK);
  ASSERT_EQ(kRecSettingLoadW(0, file.c_str()), REC_OK);
  LPCSTR n = nullptr;
  LPCWSTR w = nullptr;
  ASSERT_EQ(kRecSettingGetString(0, narrow, &n), REC_OK);
  EXPECT_EQ(std::string(n), bytes);
  ASSERT_EQ(kRecSettingGetUString(0, wide, &w), REC_OK);
  EXPECT_EQ(std::u16string(w), units);
}

TEST_F(SettingFiles, BadFilesChangeNothingAndNameTheirLine) {
  const std::u16string file = Path("bad.tss");
  // A valid line placed before the fault in most cases. Slope must still be 0 afterwards, which
  // shows that nothing is applied until the whole file has been accepted.
  const std::string good = "Kernel.Imf.Slope=i:5\n";
  const struct {
    const char* what;
    std::string text;
    int line;
  } cases[] = {
      {"empty", "", 1},
      {"no header", good + "#end 1\n", 1},
      {"another version", "#TavrelixSettings 2\n" + good + "#end 1\n", 1},
      {"cut before the end", "#TavrelixSettings 1\n" + good, 2},
      {"cut inside the end", "#TavrelixSettings 1\n" + good + "Kernel.Imf.Brightness=i:7\n#end 1\n", 4},
      {"cut inside a line", "#TavrelixSettings 1\n" + good + "Kernel.Imf.Brightness=i:", 3},
      {"no value", "#TavrelixSettings 1\n" + good + "Kernel.Imf.Brightness\n#end 2\n", 3},
      {"unknown type", "#TavrelixSettings 1\n" + good + "Kernel.Imf.Brightness=q:1\n#end 2\n", 3},
      {"not a number", "#TavrelixSettings 1\n" + good + "Kernel.Imf.Brightness=i:1x\n#end 2\n", 3},
      {"too large", "#TavrelixSettings 1\n" + good + "Kernel.Imf.Brightness=i:4294967296\n#end 2\n", 3},
      {"two numbers", "#TavrelixSettings 1\n" + good + "Kernel.Imf.Brightness=i:1,2\n#end 2\n", 3},
      {"boolean 2", "#TavrelixSettings 1\n" + good + "Kernel.Imf.Despeckle=b:2\n#end 2\n", 3},
      {"open quote", "#TavrelixSettings 1\n" + good + "Kernel.Languages=s:\"eng\n#end 2\n", 3},
      {"bad escape", "#TavrelixSettings 1\n" + good + "Kernel.Languages=s:\"\\q\"\n#end 2\n", 3},
      {"bad UTF-8", "#TavrelixSettings 1\n" + good + "Kernel.Languages=s:\"\xff\"\n#end 2\n", 3},
      {"text after", "#TavrelixSettings 1\n" + good + "Kernel.Languages=s:\"eng\"x\n#end 2\n", 3},
      {"unknown attribute", "#TavrelixSettings 1\n" + good + "Kernel.Imf.Brightness=i:1;colour=2\n#end 2\n", 3},
      {"bad name", "#TavrelixSettings 1\n" + good + "Kernel..Imf=i:1\n#end 2\n", 3},
      {"user enum without values", "#TavrelixSettings 1\n" + good + "X.Y=e:1;user;flags=32;default=1\n#end 2\n", 3},
  };
  for (const auto& c : cases) {
    Write(file, c.text);
    EXPECT_EQ(kRecSettingLoadW(0, file.c_str()), STS_FILEFORMAT_ERR) << c.what;
    EXPECT_EQ(ErrorLine(), c.line) << c.what;
    EXPECT_EQ(Int(0, "Kernel.Imf.Slope"), 0) << c.what;
  }

  EXPECT_EQ(kRecSettingLoadW(0, Path("missing.tss").c_str()), STS_FILEOPEN_ERR);
  // A file that cannot be opened has no line to blame, so the number left by the last bad file
  // must be cleared to 0.
  EXPECT_EQ(ErrorLine(), 0);
  EXPECT_EQ(kRecSettingLoadW(0, folder.u16string().c_str()), STS_FILEOPEN_ERR);
  EXPECT_EQ(kRecSettingLoadW(0, u""), API_PARAMETER_ERR);
  EXPECT_EQ(kRecSettingLoadW(0, nullptr), API_PARAMETER_ERR);

  // Lines that fit no definition are skipped; the others load. Comments, blank lines and
  // line ends of other systems are read.
  Write(file,
        "#TavrelixSettings 1\r\n# a comment\r\n\r\n" + good +
            "Kernel.Nothing=i:1\nKernel.Imf.Brightness=d:2.5\nKernel.Imf.DropoutWeights=ai:1,2\n"
            "Kernel.Spell.Language=e:999\nKernel.Imf.Threshold=i:-3\n#end 6\n");
  // The end says 6 because it counts setting lines, including those that will be skipped, but not
  // the comment or the blank line.
  EXPECT_EQ(kRecSettingLoadW(0, file.c_str()), REC_OK);
  EXPECT_EQ(Int(0, "Kernel.Imf.Slope"), 5);
  // A real number does not fit this integer setting, so its line is skipped and the default of 50
  // stays. In the same way 999 is no value of the language enum, which stays at 0.
  EXPECT_EQ(Int(0, "Kernel.Imf.Brightness"), 50);
  EXPECT_EQ(Int(0, "Kernel.Spell.Language"), 0);
  EXPECT_EQ(Int(0, "Kernel.Imf.Threshold"), -3);
  HSETTING h = 0;
  EXPECT_EQ(kRecSettingGetHandle(0, "Kernel.Nothing", &h, nullptr), STSMN_NOTFOUND_ERR);
}

TEST_F(SettingFiles, AFailedSaveLeavesTheOldFileWhole) {
  const std::u16string file = Path("keep.tss");
  ASSERT_EQ(kRecSaveSettingsW(0, file.c_str()), REC_OK);
  const std::string before = Read(file);
  // Differs from the 0600 that a new file gets, so the check below can tell kept permissions from
  // fresh ones.
  chmod(fs::path(file).c_str(), 0640);

  // A missing folder is not created, neither for a plain save nor for an append.
  EXPECT_EQ(kRecSaveSettingsW(0, Path("no/such/folder/x.tss").c_str()), STS_FILEWRITE_ERR);
  EXPECT_EQ(kRecSettingSaveW(0, Handle(""), Path("no/such/x.tss").c_str(), 0, 1), STS_FILEWRITE_ERR);
  EXPECT_EQ(kRecSaveSettingsW(0, folder.u16string().c_str()), STS_FILEWRITE_ERR);  // a folder
  EXPECT_EQ(kRecSaveSettingsW(0, u""), API_PARAMETER_ERR);

  // A replaced file keeps its permissions, and nothing is left beside it.
  ASSERT_EQ(kRecSettingSetInt(0, Handle("Kernel.Imf.Slope"), 1), REC_OK);
  ASSERT_EQ(kRecSaveSettingsW(0, file.c_str()), REC_OK);
  EXPECT_NE(Read(file), before);
  struct stat info {};
  ASSERT_EQ(stat(fs::path(file).c_str(), &info), 0);
  // The mask removes the file type bits that stat puts in the same field.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Counts everything in the folder, so a temporary file left by a save would show. It has to run
  // before the next save adds a second file.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u);
  const std::u16string made = Path("made.tss");
  ASSERT_EQ(kRecSaveSettingsW(0, made.c_str()), REC_OK);
  ASSERT_EQ(stat(fs::path(made).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // values may be secrets
}

}  // namespace
