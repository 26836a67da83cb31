/*
 * Drives the tracing component through its public calls and checks what ends up in a real trace
 * file. Each test writes a small configuration into its own temporary folder, starts tracing,
 * writes entry lines, exit lines or chained records through the module pointer, and releases. It
 * then reads the file back through one strict pattern that splits every line into fields. The
 * order matters: lines are buffered, so the file is read only after the release. The last test
 * forks a child process that dies in several ways, to check which lines survive.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Morlisk.h"

namespace {

namespace fs = std::filesystem;

// One written line, split into its fields.
struct TraceLine {
  std::string module;
  std::string tag;  // "L6" or "S101"
  std::string text;
  std::string file;
  // The pattern accepts a minus sign here, so a negative line number would still parse.
  int line = 0;
};

// A private folder with a "morlisk_log.ini" that switches tracing on into "trace.log".
class MorliskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morlisk-test-XXXXXX").string();
    // mkdtemp replaces the X characters inside the buffer, so the folder's real name is known only
    // after this call and folder_ must be set below it.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // Most tests have already released by now, so these calls also rely on a surplus release doing
    // no harm.
    for (int i = 0; i < 3; ++i) MorliskRelease();  // ends every init a test left open
    fs::remove_all(folder_);
  }

  std::string WriteIni(const std::string& body) {
    std::string path = (folder_ / "morlisk_log.ini").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed to MorliskInit. An existing file is replaced.
    std::ofstream(path) << body;
    return path;
  }
  // Returns MorliskInit's own result, which the tests expect to be 1 when tracing is on. The level
  // is text because it is pasted into the file as it stands.
  int Start(const std::string& level = "6") {
    return MorliskInit(WriteIni("; test trace\n[Log]\nEnabled=1\nLevel=" + level + "\nFile=trace.log\n").c_str());
  }

  // Reads the whole trace in file order. A file that does not exist gives an empty list, so
  // callers check the size before they index.
  std::vector<TraceLine> Lines() const {
    static const std::regex shape(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} T\d+ (\S+) ([LS]\d+) (.*) \(([^()]*):(-?\d+)\)$)");
    std::vector<TraceLine> lines;
    std::ifstream in(folder_ / "trace.log");
    std::string raw;
    while (std::getline(in, raw)) {
      std::smatch m;
      // A line of another shape fails the test here and is left out of the result, so a later size
      // check will usually fail as well.
      EXPECT_TRUE(std::regex_match(raw, m, shape)) << raw;
      if (!m.empty()) lines.push_back({m[1], m[2], m[3], m[4], std::stoi(m[5])});
    }
    return lines;
  }

  // Formats one argument list through an entry line with empty prefix and suffix.
  static void Entry(const char* format, morlisk::LogArgs args) {
    // The pointer is used unchecked, so Start must have succeeded before. The prefix has no
    // placeholders, so neither the id 0 nor the empty name shows up in the text.
    MorliskModule(morlisk::kModuleTavrelix)->EntryLine("", 0, "", format, args, "", 6, "Case", 1);
  }

  fs::path folder_;
};

// Covers both ways of writing: whole lines in one call, tagged "L" and their level, and records
// built piece by piece, tagged "S" and their severity number.
TEST_F(MorliskTest, EntryRecordAndExitLinesHaveTheDocumentedFormat) {
  ASSERT_EQ(Start(), 1);
  ILogModule* log = MorliskModule(morlisk::kModuleTavrelix);
  ASSERT_NE(log, nullptr);
  long* handle = nullptr;
  log->EntryLine("[%i]-> %s( ", 0, "Engine.get_WindowHandle", "Handle=0x%x", morlisk::Args(handle), " );",
                 morlisk::kMethodLevel, "Engine", 120);
  // After kLocation the next string and number become the file and line fields instead of text.
  // The severity gives the tag, and what follows it up to kClose is the message.
  log->InsertManipulator(morlisk::kOpen)
      .InsertManipulator(morlisk::kLocation)
      .InsertNarrow("Engine")
      .InsertInt32(122)
      .InsertManipulator(morlisk::kError)
      .InsertNarrow("Engine.get_WindowHandle: Invalid input pointer")
      .InsertManipulator(morlisk::kClose);
  log->EntryLine("[%i]-> %s( ", 0, "Engine.FinalRelease", "", morlisk::Args(), " );", 6, "Engine", 200);
  log->ExitLine("[%i]<  %s Return 0x%x", morlisk::Args(0, "Engine.get_WindowHandle", static_cast<HRESULT>(E_POINTER)),
                6, "Engine", 125);
  // The release has to come before Lines(), otherwise buffered lines could still be missing from
  // the file.
  MorliskRelease();

  std::vector<TraceLine> lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].module, "Tavrelix");
  EXPECT_EQ(lines[0].tag, "L6");
  EXPECT_EQ(lines[0].text, "[0]-> Engine.get_WindowHandle( Handle=0x0 );");
  EXPECT_EQ(lines[0].file, "Engine");
  EXPECT_EQ(lines[0].line, 120);
  EXPECT_EQ(lines[1].tag, "S101");
  EXPECT_EQ(lines[1].text, "Engine.get_WindowHandle: Invalid input pointer");
  EXPECT_EQ(lines[1].line, 122);
  // The two spaces come from the prefix's "( " and the suffix's " );" with an empty argument list
  // between them.
  EXPECT_EQ(lines[2].text, "[0]-> Engine.FinalRelease(  );");
  // E_POINTER is negative as a signed number, but must print as its eight hex digits.
  EXPECT_EQ(lines[3].text, "[0]<  Engine.get_WindowHandle Return 0x80004003");
  EXPECT_EQ(lines[3].line, 125);
}

// The value's own type decides how it prints and the conversion letter only refines it, so a
// format that names the wrong type must still give a readable value.
TEST_F(MorliskTest, ArgumentsPrintByTheirRealType) {
  ASSERT_EQ(Start(), 1);
  // Wider than 32 bits, so a pointer cut to an int on its way to the file would show.
  const void* pointer = reinterpret_cast<const void*>(uintptr_t{0x7f12345678ab});
  const char16_t* wide = u"Gr\u00fc\u00dfe \U0001F600";
  // A lone high surrogate, which is not valid UTF-16. It must come out as the replacement
  // character U+FFFD and leave the letters around it intact.
  const char16_t* broken = u"a\xD800z";
  GUID guid = tav::MakeGuid("839267a9-694b-466d-af5a-ad0053f6ea4e");
  struct Case {
    const char* format;
    std::vector<morlisk::LogArg> args;
    const char* expected;
  };
  // Some rows to read closely: a pointer prints one "0x" even when the format already has one; -1
  // through %u gives 4294967295; a 16-bit -1 through %x stays "ffff"; %.2s counts characters, so
  // two accented letters survive although each takes two bytes in UTF-8; a placeholder without an
  // argument prints "<missing>"; line breaks and control characters are escaped.
  const Case cases[] = {
      {"Handle=0x%x", {morlisk::ToLogArg(pointer)}, "Handle=0x7f12345678ab"},
      {"pDocument=%p", {morlisk::ToLogArg(pointer)}, "pDocument=0x7f12345678ab"},
      {"P=%i", {morlisk::ToLogArg(pointer)}, "P=0x7f12345678ab"},
      {"FileName=%ws", {morlisk::ToLogArg(wide)}, "FileName=Gr\u00fc\u00dfe \U0001F600"},
      {"Name=%s, Bad=%S", {morlisk::ToLogArg(wide), morlisk::ToLogArg(broken)}, "Name=Gr\u00fc\u00dfe \U0001F600, Bad=a\uFFFDz"},
      {"Text=%x", {morlisk::ToLogArg(u"as text")}, "Text=as text"},
      {"Narrow=%s Null=%ws", {morlisk::ToLogArg("abc"), morlisk::ToLogArg(static_cast<const char16_t*>(nullptr))},
       "Narrow=abc Null=(null)"},
      {"A=%i, B=%d, C=%u", {morlisk::ToLogArg(-5), morlisk::ToLogArg(int64_t{-7}), morlisk::ToLogArg(-1)},
       "A=-5, B=-7, C=4294967295"},
      {"hr=0x%x big=%x", {morlisk::ToLogArg(static_cast<int32_t>(0x8004C408u)), morlisk::ToLogArg(uint64_t{1} << 40)},
       "hr=0x8004c408 big=10000000000"},
      {"Count=%l, Flag=%i, Short=%x", {morlisk::ToLogArg(7u), morlisk::ToLogArg(true), morlisk::ToLogArg(int16_t{-1})},
       "Count=7, Flag=1, Short=ffff"},
      {"M=%f, N=%i, W=%5.1f", {morlisk::ToLogArg(1.5), morlisk::ToLogArg(2.25), morlisk::ToLogArg(3.14159)},
       "M=1.500000, N=2.25, W=  3.1"},
      {"Pad=[%4i][%-4i][%.2s]", {morlisk::ToLogArg(7), morlisk::ToLogArg(8), morlisk::ToLogArg(u"\u00e9\u00e8x")},
       "Pad=[   7][8   ][\u00e9\u00e8]"},
      {"100%% of %i, then %i %", {morlisk::ToLogArg(1)}, "100% of 1, then <missing> %"},
      {"Pwd=%ws, Shown=%ws, Count=%i",
       {morlisk::ToLogArg(morlisk::Secret(u"top secret")), morlisk::ToLogArg(morlisk::Secret(u"plain", false)),
        morlisk::ToLogArg(3)},
       "Pwd=<hidden>, Shown=plain, Count=3"},
      {"riid=%s", {morlisk::ToLogArg(guid)}, "riid={839267A9-694B-466D-AF5A-AD0053F6EA4E}"},
      {"Lines=%ws", {morlisk::ToLogArg(u"one\ntwo\x01")}, "Lines=one\\ntwo\\x01"},
  };
  for (const Case& c : cases) Entry(c.format, {c.args.data(), c.args.size()});
  MorliskRelease();

  std::vector<TraceLine> lines = Lines();
  // One call gives one line, so line i belongs to case i. A raw line break in the output would
  // upset this count.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].text, cases[i].expected) << cases[i].format;
}

TEST_F(MorliskTest, RecordsInsertValuesByTypeAndHideSecrets) {
  ASSERT_EQ(Start(), 1);
  ILogModule* log = MorliskModule(morlisk::kModuleTavrelix);
  const void* pointer = reinterpret_cast<const void*>(uintptr_t{0xabcdef0123});
  // kHideNext covers just the one value after it: "letmein" turns into "<hidden>", while the text
  // and the pointer that follow print normally.
  log->InsertManipulator(morlisk::kOpen)
      .InsertManipulator(morlisk::kLocation)
      .InsertNarrow("SettingNode")
      .InsertInt32(88)
      .InsertManipulator(morlisk::kValue)
      .InsertNarrow("SettingNode.get_Value: <Name = ")
      .InsertWide(u"Kernel.Password")
      .InsertNarrow("> <Value = ")
      .InsertManipulator(morlisk::kHideNext)
      .InsertWide(u"letmein")
      .InsertNarrow("> <Object = ")
      .InsertPointer(pointer)
      .InsertNarrow("> <Elements = ")
      .InsertUInt32(4000000000u)
      .InsertNarrow("> <Flag = ")
      .InsertValue(-1)
      .InsertNarrow(">")
      .InsertManipulator(morlisk::kClose);
  MorliskRelease();

  std::vector<TraceLine> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tag, "S105");
  EXPECT_EQ(lines[0].file, "SettingNode");
  EXPECT_EQ(lines[0].line, 88);
  EXPECT_EQ(lines[0].text,
            "SettingNode.get_Value: <Name = Kernel.Password> <Value = <hidden>> <Object = 0xabcdef0123> "
            "<Elements = 4000000000> <Flag = -1>");
}

TEST_F(MorliskTest, ClearedEntryWritesNothingUntilSetAgain) {
  ASSERT_EQ(Start(), 1);
  ILogModule* module = MorliskModule(morlisk::kModuleTavrelix);
  int calls = 0;
  // Fetches the module anew on every call, as traced code must, because the entry can be cleared
  // between two calls. The counter tells a skipped call from a line that was written and lost.
  auto traced = [&calls](int id) {
    if (ILogModule* log = MorliskModule(morlisk::kModuleTavrelix)) {
      ++calls;
      log->EntryLine("[%i]-> %s( ", id, "Engine.Init", "", morlisk::Args(), " );", 6, "Engine", 1);
    }
  };
  // Writing null into the shared table switches this module off while tracing as a whole stays
  // started. The saved pointer stays good and is put back below.
  g_RecLogModules[morlisk::kModuleTavrelix] = nullptr;
  traced(1);
  g_RecLogModules[morlisk::kModuleTavrelix] = module;
  traced(2);
  // The release empties the entry too, so the third call finds null and is not counted.
  MorliskRelease();
  traced(3);

  EXPECT_EQ(calls, 1);
  std::vector<TraceLine> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "[2]-> Engine.Init(  );");
}

TEST_F(MorliskTest, LevelFiltersLinesAndRecords) {
  // At level 2 the method line of level 6 is dropped, and so are the information and value
  // records. Only the error (S101) and the warning (S103) are left, in the order written.
  ASSERT_EQ(Start("2"), 1);
  ILogModule* log = MorliskModule(morlisk::kModuleTavrelix);
  log->EntryLine("[%i]-> %s( ", 0, "Engine.Init", "", morlisk::Args(), " );", 6, "Engine", 1);
  for (int severity : {morlisk::kError, morlisk::kInformation, morlisk::kWarning, morlisk::kValue})
    log->InsertManipulator(morlisk::kOpen)
        .InsertManipulator(morlisk::kLocation)
        .InsertNarrow("Engine")
        .InsertInt32(2)
        .InsertManipulator(severity)
        .InsertInt32(severity)
        .InsertManipulator(morlisk::kClose);
  MorliskRelease();

  std::vector<TraceLine> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tag, "S101");
  EXPECT_EQ(lines[1].tag, "S103");
}

TEST_F(MorliskTest, TracingStaysOffWithoutAUsableConfiguration) {
  struct Case {
    const char* name;
    std::string ini;  // empty: no file at all
  };
  const Case cases[] = {
      {"no file", ""},
      {"disabled", "[Log]\nEnabled=0\nLevel=6\nFile=trace.log\n"},
      {"level zero", "[Log]\nEnabled=1\nLevel=0\nFile=trace.log\n"},
      {"other section", "[Other]\nEnabled=1\n"},
      {"unwritable file", "[Log]\nEnabled=1\nFile=missing-folder/trace.log\n"},
  };
  // A level of zero turns tracing off even with Enabled=1, and a key in another section does not
  // count. In the last case the log's folder does not exist, so the file cannot be opened and the
  // init must answer 0.
  for (const Case& c : cases) {
    std::string path = (folder_ / "morlisk_log.ini").string();
    // Removes the file of the case before, so that a case without a file really has none whatever
    // the order of the table.
    fs::remove(path);
    if (!c.ini.empty()) WriteIni(c.ini);
    EXPECT_EQ(MorliskInit(path.c_str()), 0) << c.name;
    EXPECT_EQ(MorliskModule(morlisk::kModuleTavrelix), nullptr) << c.name;
    MorliskRelease();
  }
  // Checked once after the loop, so none of the cases may have created the file.
  EXPECT_FALSE(fs::exists(folder_ / "trace.log"));
}

TEST_F(MorliskTest, PlainNameIsFoundInTheWorkingFolderAndCallsNest) {
  // Lower-case names, spaces, "yes" and a trailing comment must all be accepted. No level is
  // given, so the default has to let the level 6 line below through.
  WriteIni("[log]\n enabled = yes ; on\nfile = trace.log\n");
  fs::path previous = fs::current_path();
  fs::current_path(folder_);
  int first = MorliskInit("morlisk_log.ini");
  // The working folder belongs to the whole process, so it is put back before the first assertion
  // that could leave the test.
  fs::current_path(previous);
  ASSERT_EQ(first, 1);
  // This file does not exist. The call still answers 1 because tracing is already on and the init
  // is only counted.
  EXPECT_EQ(MorliskInit("ignored.ini"), 1);
  MorliskRelease();
  ILogModule* log = MorliskModule(morlisk::kModuleTavrelix);
  ASSERT_NE(log, nullptr) << "one release of two inits keeps tracing on";
  log->ExitLine("[%i]<  %s Return 0x%x", morlisk::Args(0, "Engine.Init", 0), 6, "Engine", 9);
  MorliskRelease();
  EXPECT_EQ(MorliskModule(morlisk::kModuleTavrelix), nullptr);

  std::vector<TraceLine> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "[0]<  Engine.Init Return 0x0");
}

TEST_F(MorliskTest, ThreadsWritingAtOnceGiveWholeLines) {
  ASSERT_EQ(Start(), 1);
  constexpr int kThreads = 8;
  constexpr int kPerThread = 300;
  // Long enough that a record mixed with another thread's output would show in the text comparison
  // below.
  const std::string filler(200, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &filler] {
      for (int i = 0; i < kPerThread; ++i) {
        ILogModule* log = MorliskModule(morlisk::kModuleTavrelix);
        log->InsertManipulator(morlisk::kOpen)
            .InsertManipulator(morlisk::kLocation)
            .InsertNarrow("Worker")
            .InsertInt32(t)
            .InsertManipulator(morlisk::kInformation)
            .InsertNarrow("record ")
            .InsertInt32(i)
            .InsertNarrow(" ")
            .InsertNarrow(filler.c_str())
            .InsertManipulator(morlisk::kClose);
        log->EntryLine("[%i]-> %s( ", t, "Worker.Run", "i=%i, Text=%ws", morlisk::Args(i, u"wide"), " );", 6,
                       "Worker", t);
      }
    });
  for (std::thread& thread : threads) thread.join();
  MorliskRelease();

  std::vector<TraceLine> lines = Lines();
  // Each turn writes one record and one entry line: 2 * 8 * 300 = 4800 lines.
  ASSERT_EQ(lines.size(), size_t{2 * kThreads * kPerThread});
  std::set<std::pair<int, int>> records;
  for (const TraceLine& line : lines) {
    // Only the information records are taken apart. The entry lines have been checked for shape in
    // Lines() and are counted above.
    if (line.tag != "S102") continue;
    std::istringstream text(line.text);
    std::string word, rest;
    int i = -1;
    text >> word >> i >> rest;
    EXPECT_EQ(rest, filler);
    // The thread number was written as the line number, so the pair names one record. 2400
    // different pairs mean that none was lost or replaced by a copy.
    records.insert({line.line, i});
  }
  EXPECT_EQ(records.size(), size_t{kThreads * kPerThread});
}

}  // namespace

// Lines are buffered: whatever ends the process, the lines written before an error
// record, a flush, the process's exit or a pause of the writer are in the file.
TEST_F(MorliskTest, NoLineIsLostWhenTheProcessEnds) {
  enum class End { KilledAfterError, ExitsInsideACall, KilledAfterAPause, KilledAfterAFlush };
  const struct {
    End end;
    const char* name;
  } cases[] = {{End::KilledAfterError, "killed after an error record"},
               {End::ExitsInsideACall, "exits inside a call"},
               {End::KilledAfterAPause, "killed after a pause"},
               {End::KilledAfterAFlush, "killed after a flush"}};
  for (const auto& c : cases) {
    // Each case starts with a fresh file, because the line counts below are per case.
    fs::remove(folder_ / "trace.log");
    ASSERT_EQ(Start(), 1) << c.name;
    ILogModule* log = MorliskModule(morlisk::kModuleTavrelix);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Nothing is traced before the fork, so no buffered line exists in both processes to be
    // written twice. Only the calling thread lives on in the child, which cannot count on any
    // other thread running in the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      log->EntryLine("[%i]-> %s( ", 0, "Outer.Call", "", morlisk::Args(), " );", 6, "Outer", 1);
      log->EntryLine("[%i]-> %s( ", 0, "Inner.Call", "", morlisk::Args(), " );", 6, "Inner", 2);
      // Only the first case writes an error. The others use an information record, so there the
      // lines must be saved by the exit, the pause or the flush instead.
      const int32_t severity = c.end == End::KilledAfterError ? morlisk::kError : morlisk::kInformation;
      log->InsertManipulator(morlisk::kOpen)
          .InsertManipulator(morlisk::kLocation)
          .InsertNarrow("Inner")
          .InsertInt32(3)
          .InsertManipulator(severity)
          .InsertNarrow("Inner.Call: the last record")
          .InsertManipulator(morlisk::kClose);
      if (c.end == End::KilledAfterAFlush) {
        // These two lines come after the record, so this case ends with five lines where the
        // others have three.
        log->ExitLine("[%i]<  %s Return 0x%x", morlisk::Args(0, "Inner.Call", 0), 6, "Inner", 4);
        log->ExitLine("[%i]<  %s Return 0x%x", morlisk::Args(0, "Outer.Call", 0), 6, "Outer", 5);
        MorliskFlush();
      }
      // Unlike _exit or a kill signal, std::exit runs the exit handlers and static destructors,
      // the last chance to write out the buffer.
      if (c.end == End::ExitsInsideACall) std::exit(0);
      // SIGKILL cannot be caught, so no code of the child runs after it and the file holds only
      // what was written before.
      if (c.end != End::KilledAfterAPause) ::raise(SIGKILL);
      // The byte tells the parent that the record has been handed over. The child then idles,
      // without a flush or an exit.
      char byte = 1;
      (void)!::write(ready[1], &byte, 1);
      ::pause();  // the parent kills the child once the record is in the file
      ::_exit(1);
    }
    ::close(ready[1]);
    if (c.end == End::KilledAfterAPause) {
      char byte = 0;
      // The parent has closed its own write end, so a child that dies early makes this return 0
      // instead of blocking for good.
      EXPECT_EQ(::read(ready[0], &byte, 1), 1) << c.name;
      std::string text;
      // Waits up to 1000 * 10 ms, ten seconds, and opens the file anew each time. Running out of
      // tries is no failure in itself; the line checks below decide.
      for (int tries = 0; tries < 1000 && text.find("the last record") == std::string::npos; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(folder_ / "trace.log");
        text.assign(std::istreambuf_iterator<char>(in), {});
      }
      ::kill(child, SIGKILL);
    }
    ::close(ready[0]);
    int status = 0;
    // The child must be gone before the file is read, and waiting also keeps it from staying
    // behind as a zombie.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ends the parent's own init, so that Start in the next round is a first init again and not
    // just a counted one.
    MorliskRelease();

    std::vector<TraceLine> lines = Lines();
    // Guards the three indexed reads below; the exact count follows at the end.
    ASSERT_GE(lines.size(), 3u) << c.name;
    EXPECT_EQ(lines[0].text, "[0]-> Outer.Call(  );") << c.name;
    EXPECT_EQ(lines[1].text, "[0]-> Inner.Call(  );") << c.name;
    EXPECT_EQ(lines[2].text, "Inner.Call: the last record") << c.name;
    EXPECT_EQ(lines.size(), c.end == End::KilledAfterAFlush ? 5u : 3u) << c.name;
  }
}
