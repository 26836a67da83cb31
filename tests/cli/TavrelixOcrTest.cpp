// tavrelix-ocr as a user runs it: outputs, formats, parallel runs, bad inputs, registration.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Words of a text, for comparisons that forgive spacing.
std::string Words(const std::string& text) {
  std::string words;
  bool space = true;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
    if (!blank) words += c;
    else if (!space) words += ' ';
    space = blank;
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

class TavrelixOcr : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavrelix_cli_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_home = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_home, ignored);
  }
  // Runs the program with the given arguments in the test's home and registry; standard
  // output goes to a file read back, or to the file named by into.
  Outcome Ocr(const std::string& arguments, const std::string& into = "") {
    return Shell("TAVRELIX_REGISTRY='" + (m_home / "registry").string() + "' '" TAVRELIX_OCR "' " + arguments, into);
  }
  // Runs a shell command line in the test's home, as Ocr does.
  Outcome Shell(const std::string& line, const std::string& into = "") {
    const fs::path out = into.empty() ? m_home / "stdout" : fs::path(into), err = m_home / "stderr";
    const std::string command = "cd '" + m_home.string() + "' && export HOME='" + m_home.string() + "' && " + line +
                                " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    Outcome run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (into.empty()) run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }
  static std::string Sample(const char* name) { return std::string("'") + TAV_SAMPLES + "/" + name + "'"; }
  static std::string Expected(const char* name) { return ReadFile(fs::path(TAV_SAMPLES) / name); }

  fs::path m_home;
};

TEST_F(TavrelixOcr, PrintsTheSamplesTextAndRegistersOnTheFirstRun) {
  Outcome run = Ocr(Sample("page.png") + " -q");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Words(run.out), Words(Expected("page.txt")));
  EXPECT_NE(run.err.find("registered the server"), std::string::npos);
  run = Ocr(Sample("two-pages.tif") + " -q");  // registered now: nothing said
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Words(run.out), Words(Expected("two-pages.txt")));
  EXPECT_EQ(run.err, "");
}

TEST_F(TavrelixOcr, EachFormatWritesAFileOfItsKind) {
  const struct {
    const char* format;
    const char* file;
    const char* start;  // the file's first bytes
  } formats[] = {
      {"txt", "page.txt", "Tavrelix"}, {"pdf", "page.pdf", "%PDF-"},        {"hocr", "page.html", "<?xml"},
      {"alto", "page.xml", "<?xml"},   {"rtf", "page.rtf", "{\\rtf1"},       {"tiff", "page.tif", "II*"},
  };
  for (const auto& format : formats) {
    const fs::path target = m_home / format.file;
    const Outcome run = Ocr(Sample("page.png") + " -q -f " + format.format + " -o '" + target.string() + "'");
    ASSERT_EQ(run.status, 0) << format.format << ": " << run.err;
    const std::string bytes = ReadFile(target);
    EXPECT_EQ(bytes.substr(0, std::string(format.start).size()), format.start) << format.format;
  }
  if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
    const fs::path text = m_home / "from-pdf.txt";
    const std::string command = "pdftotext '" + (m_home / "page.pdf").string() + "' '" + text.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Words(ReadFile(text)), Words(Expected("page.txt")));
  }
  const Outcome list = Ocr("--list-formats");
  ASSERT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("Converters.PDF.ImageOnText"), std::string::npos);
}

TEST_F(TavrelixOcr, SeveralDocumentsAtOnceGiveTheSameOutputsAsOneAfterTheOther) {
  const fs::path inputs = m_home / "in", one = m_home / "one", four = m_home / "four";
  fs::create_directories(inputs);
  fs::create_directories(one);
  fs::create_directories(four);
  std::string files;
  for (int i = 0; i < 4; ++i) {
    const fs::path copy = inputs / ("p" + std::to_string(i) + (i % 2 ? ".tif" : ".png"));
    fs::copy_file(fs::path(TAV_SAMPLES) / (i % 2 ? "two-pages.tif" : "page.png"), copy);
    files += " '" + copy.string() + "'";
  }
  ASSERT_EQ(Ocr("-q -j 1 -o '" + one.string() + "'" + files).status, 0);
  ASSERT_EQ(Ocr("-q -j 4 -o '" + four.string() + "'" + files).status, 0);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "p" + std::to_string(i) + ".txt";
    EXPECT_EQ(ReadFile(one / name), ReadFile(four / name)) << name;
    EXPECT_EQ(Words(ReadFile(one / name)), Words(Expected(i % 2 ? "two-pages.txt" : "page.txt"))) << name;
  }
}

TEST_F(TavrelixOcr, BadInputsAreReportedAndTheOthersStillProcessed) {
  std::ofstream(m_home / "notes.png") << "not an image";
  const Outcome run = Ocr("-q 'missing.png' notes.png " + Sample("page.png"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing.png: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("notes.png: "), std::string::npos) << run.err;
  EXPECT_EQ(Words(run.out), Words(Expected("page.txt")));

  const Outcome format = Ocr("-q -f nosuchformat " + Sample("page.png"));
  EXPECT_EQ(format.status, 1);
  EXPECT_NE(format.err.find("nosuchformat"), std::string::npos);

  const Outcome folder = Ocr("-q -o '" + (m_home / "no" / "such" / "out.txt").string() + "' " + Sample("page.png"));
  EXPECT_EQ(folder.status, 1);
  EXPECT_FALSE(fs::exists(m_home / "no"));

  EXPECT_EQ(Ocr("--no-such-option").status, 2);
  EXPECT_EQ(Ocr("").status, 2);
}

// More inputs than recognitions at once, so that documents load and write while others are
// recognised: a bad input among them fails alone, named once, and every good one is written.
TEST_F(TavrelixOcr, ABadInputInTheMiddleOfABatchLargerThanItsJobsFailsAlone) {
  const fs::path out = m_home / "out";
  fs::create_directories(out);
  std::string files;
  for (int i = 0; i < 6; ++i) {
    const fs::path input = m_home / ("p" + std::to_string(i) + ".png");
    if (i == 2) std::ofstream(input) << "not an image";
    else fs::copy_file(fs::path(TAV_SAMPLES) / "page.png", input);
    files += " '" + input.string() + "'";
  }
  ASSERT_EQ(Ocr("--register").status, 0);  // standard error then holds only the batch's failures
  const Outcome run = Ocr("-q -j 2 -o '" + out.string() + "'" + files);
  EXPECT_EQ(run.status, 1);
  const std::string bad = (m_home / "p2.png").string() + ": the file cannot be loaded: ";
  EXPECT_EQ(run.err.find(bad), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(fs::exists(out / "p2.txt"));
  for (int i : {0, 1, 3, 4, 5})
    EXPECT_EQ(Words(ReadFile(out / ("p" + std::to_string(i) + ".txt"))), Words(Expected("page.txt"))) << i;
}

// Document properties by name and the layout reach every document; a name or value the
// document refuses fails its files with the reason.
TEST_F(TavrelixOcr, SetAndLayoutReachTheDocuments) {
  const Outcome digits = Ocr("-q --set Filter=1 " + Sample("page.png"));
  ASSERT_EQ(digits.status, 0) << digits.err;
  EXPECT_EQ(digits.out.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos)
      << digits.out;
  for (const char* layout : {"auto", "column", "block", "sparse"}) {
    const Outcome run = Ocr(std::string("-q --layout ") + layout + " --set LookForHyperlinks=true " + Sample("page.png"));
    ASSERT_EQ(run.status, 0) << layout << ": " << run.err;
    EXPECT_NE(run.out.find("Tavrelix"), std::string::npos) << layout << ": " << run.out;
  }
  const Outcome unknown = Ocr("-q --set NoSuchProperty=1 " + Sample("page.png"));
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("no document property NoSuchProperty"), std::string::npos) << unknown.err;
  const Outcome refused = Ocr("-q --set Brightness=500 " + Sample("page.png"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Brightness=500 is refused"), std::string::npos) << refused.err;
  EXPECT_EQ(Ocr("--layout diagonal " + Sample("page.png")).status, 2);
  EXPECT_EQ(Ocr("--set =1 " + Sample("page.png")).status, 2);
  const Outcome help = Ocr("--help");
  ASSERT_EQ(help.status, 0);
  for (const char* listed : {"--layout", "--set NAME=VALUE", "DecompMethod", "RejectionSymbol"})
    EXPECT_NE(help.out.find(listed), std::string::npos) << listed;
}

// Outputs that would overwrite each other or an input refuse the whole batch before any
// input is read: nothing is written, every file stays as it was.
TEST_F(TavrelixOcr, ABatchWhoseOutputsCollideOrAreInputsIsRefused) {
  fs::create_directories(m_home / "a");
  fs::create_directories(m_home / "b");
  fs::create_directories(m_home / "out");
  const fs::path page = fs::path(TAV_SAMPLES) / "page.png", tiff = fs::path(TAV_SAMPLES) / "two-pages.tif";
  fs::copy_file(page, m_home / "a" / "scan.png");
  fs::copy_file(page, m_home / "b" / "scan.png");
  fs::copy_file(tiff, m_home / "b" / "scan.tif");
  fs::create_hard_link(m_home / "a" / "scan.png", m_home / "out" / "linked.png");
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"a/scan.png b/scan.tif b/scan.png -o out", "a/scan.png and b/scan.tif would both be written to out/scan.txt"},
      {"a/scan.png a/scan.png -o out", "would both be written to out/scan.txt"},
      {"-o a/scan.png a/scan.png", "the output a/scan.png is one of the inputs"},
      {"-f tiff -o b b/scan.tif", "the output b/scan.tif is one of the inputs"},
      {"-o out/linked.png a/scan.png", "the output out/linked.png is one of the inputs"},  // another name, same file
  };
  for (const auto& refused : cases) {
    const Outcome run = Ocr(std::string("-q ") + refused.arguments);
    EXPECT_EQ(run.status, 1) << refused.arguments;
    EXPECT_NE(run.err.find(refused.message), std::string::npos) << refused.arguments << ": " << run.err;
  }
  EXPECT_EQ(ReadFile(m_home / "a" / "scan.png"), ReadFile(page));
  EXPECT_EQ(ReadFile(m_home / "b" / "scan.tif"), ReadFile(tiff));
  EXPECT_EQ(std::distance(fs::directory_iterator(m_home / "out"), fs::directory_iterator()), 1);  // the link alone
  // An output beside a link to the input, under a name of its own, is fine.
  const Outcome distinct = Ocr("-q a/scan.png -o out");
  ASSERT_EQ(distinct.status, 0) << distinct.err;
  EXPECT_EQ(Words(ReadFile(m_home / "out" / "scan.txt")), Words(Expected("page.txt")));
}

// A result that cannot be written to standard output is a failure, and says so.
TEST_F(TavrelixOcr, StandardOutputThatCannotBeWrittenFailsTheRun) {
  Outcome run = Ocr(Sample("page.png") + " -q", "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("standard output cannot be written"), std::string::npos) << run.err;
  run = Ocr("--version", "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("standard output cannot be written"), std::string::npos) << run.err;
}

// An output named through a link replaces the file the link names and leaves the link; an
// output that is a device is written in place, never replaced by a file.
TEST_F(TavrelixOcr, AnOutputThroughALinkOrOnADeviceKeepsTheLinkAndTheDevice) {
  std::ofstream(m_home / "real.txt") << "old";
  fs::create_symlink(m_home / "real.txt", m_home / "link.txt");
  fs::create_symlink("/dev/null", m_home / "null.txt");
  for (const char* name : {"link.txt", "null.txt"}) {
    const Outcome run = Ocr(std::string("-q -o ") + name + " " + Sample("page.png"));
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_TRUE(fs::is_symlink(m_home / name)) << name;
  }
  EXPECT_EQ(Words(ReadFile(m_home / "real.txt")), Words(Expected("page.txt")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(TavrelixOcr, RegisterIntoAnEmptyRegistryThenRun) {
  const Outcome reg = Ocr("--register");
  ASSERT_EQ(reg.status, 0) << reg.err;
  const Outcome run = Ocr(Sample("page.png") + " -q");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Ocr("--unregister").status, 0);
}

// A registration whose server module is gone (a build folder removed since) is made again for
// the server beside the program, which says so once.
TEST_F(TavrelixOcr, ARegistrationOfAModuleThatIsGoneIsMadeAgain) {
  ASSERT_EQ(Ocr("--register").status, 0);
  const std::string module = fs::canonical(fs::path(TAVRELIX_OCR).parent_path() / "libTavrelix.so").string();
  const fs::path registry = m_home / "registry";
  std::string text = ReadFile(registry);
  size_t replaced = 0;
  for (size_t at = text.find(module); at != std::string::npos; at = text.find(module, at + 1), ++replaced)
    text.replace(at, module.size(), "/gone/libTavrelix.so");
  ASSERT_GT(replaced, 0u);
  std::ofstream(registry, std::ios::binary | std::ios::trunc) << text;
  const Outcome run = Ocr(Sample("page.png") + " -q");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("registered the server"), std::string::npos) << run.err;
  EXPECT_EQ(Ocr(Sample("page.png") + " -q").err, "");  // once
}

// Outputs appear only whole; a re-run with --skip-existing leaves those there and makes the
// missing ones.
TEST_F(TavrelixOcr, SkipExistingLeavesWholeOutputsAndMakesTheMissingOnes) {
  const fs::path out = m_home / "out";
  fs::create_directories(out);
  const std::string files = " " + Sample("page.png") + " " + Sample("two-pages.tif");
  ASSERT_EQ(Ocr("-q -o '" + out.string() + "'" + files).status, 0);
  std::ofstream(out / "page.txt", std::ios::trunc) << "kept";
  fs::remove(out / "two-pages.txt");
  const Outcome run = Ocr("-q --skip-existing -o '" + out.string() + "'" + files);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(out / "page.txt"), "kept");
  EXPECT_EQ(Words(ReadFile(out / "two-pages.txt")), Words(Expected("two-pages.txt")));
  // A failed input leaves no file behind, whole or partial.
  std::ofstream(m_home / "notes.png") << "not an image";
  EXPECT_EQ(Ocr("-q --skip-existing -o '" + out.string() + "' notes.png" + files).status, 1);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"page.txt", "two-pages.txt"}));
  EXPECT_EQ(Ocr("-q --skip-existing" + files).status, 2);  // nothing to compare with on standard output
}

// A batch split in two shards run by GNU Parallel, each shard its own process and registry:
// every good input is read, the bad one is named, and the failed shard's status comes back;
// once the bad input is mended, re-running the shards with --skip-existing completes it.
TEST_F(TavrelixOcr, TwoShardsThroughGnuParallel) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU Parallel is not installed";
  const fs::path in = m_home / "in", out = m_home / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  std::vector<std::string> inputs;
  for (int i = 0; i < 4; ++i) {
    const fs::path copy = in / ("p" + std::to_string(i) + (i % 2 ? ".tif" : ".png"));
    fs::copy_file(fs::path(TAV_SAMPLES) / (i % 2 ? "two-pages.tif" : "page.png"), copy);
    inputs.push_back(copy.string());
  }
  std::ofstream(in / "bad.png") << "not an image";
  inputs.push_back((in / "bad.png").string());
  std::ofstream shard1(m_home / "shard-1"), shard2(m_home / "shard-2");
  for (size_t i = 0; i < inputs.size(); ++i) (i % 2 ? shard2 : shard1) << inputs[i] << "\n";
  shard1.close();
  shard2.close();
  const std::string batch = "parallel --will-cite -j 2 'TAVRELIX_REGISTRY=" + m_home.string() +
                            "/registry-{#} " TAVRELIX_OCR " -q -j 2 SKIP -o " + out.string() +
                            " --files-from {}' ::: shard-1 shard-2";
  auto shards = [&](const std::string& skip) {
    std::string line = batch;
    line.replace(line.find("SKIP"), 4, skip);
    return Shell(line);
  };
  Outcome run = shards("");
  EXPECT_EQ(run.status, 1) << run.err;  // one shard failed
  EXPECT_NE(run.err.find("bad.png: the file cannot be loaded"), std::string::npos) << run.err;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "p" + std::to_string(i) + ".txt";
    EXPECT_EQ(Words(ReadFile(out / name)), Words(Expected(i % 2 ? "two-pages.txt" : "page.txt"))) << name;
  }
  EXPECT_FALSE(fs::exists(out / "bad.txt"));
  std::ofstream(out / "p0.txt", std::ios::trunc) << "kept";
  fs::copy_file(fs::path(TAV_SAMPLES) / "page.png", in / "bad.png", fs::copy_options::overwrite_existing);
  run = shards("--skip-existing");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(out / "p0.txt"), "kept");
  EXPECT_EQ(Words(ReadFile(out / "bad.txt")), Words(Expected("page.txt")));
}

}  // namespace

namespace {

TEST_F(TavrelixOcr, DeskewAndRotatePagesReadATurnedSkewedScanAndAreListedInTheHelp) {
  Outcome help = Ocr("--help");
  ASSERT_EQ(help.status, 0);
  for (const char* option : {"--deskew", "--rotate-pages", "--clean"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  // The sample page upside down and 3 degrees askew.
  PIX* page = pixRead((fs::path(TAV_SAMPLES) / "page.png").c_str());
  ASSERT_NE(page, nullptr);
  PIX* turned = pixRotateOrth(page, 2);
  PIX* skewed = pixRotate(turned, 3.0f * 3.14159265f / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
  const std::string scan = (m_home / "scan.png").string();
  ASSERT_EQ(pixWrite(scan.c_str(), skewed, IFF_PNG), 0);
  for (PIX* pix : {page, turned, skewed}) pixDestroy(&pix);

  const std::string expected = Words(Expected("page.txt"));
  Outcome plain = Ocr("-q scan.png");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(Words(plain.out), expected);
  Outcome cleaned = Ocr("-q --deskew --rotate-pages --clean scan.png");
  ASSERT_EQ(cleaned.status, 0) << cleaned.err;
  EXPECT_EQ(Words(cleaned.out), expected);
}

}  // namespace
