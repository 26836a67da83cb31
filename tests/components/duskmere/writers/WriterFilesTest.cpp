// What every writer shares: the output appears only when complete, under the target name
// with the mode of a new file; bad page choices and unusable folders fail with a clear
// code and leave nothing behind, and a failed conversion leaves an existing target alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "OutputFolder.h"
#include "PdfDocument.h"
#include "SampleDocument.h"
#include "WriterCatalogue.h"

namespace writers_test {
namespace {

class WriterFiles : public ::testing::Test {
 protected:
  SampleDocument sample;
  OutputFolder folder;
};

TEST_F(WriterFiles, EveryConverterWritesOnlyItsTargetWithTheModeOfANewFile) {
  // umask can be read just by setting it, so the old value is put back at once. With a mask of 022
  // the expected mode is 0666 & ~022 = 0644; a file made by mkstemp and merely renamed would show
  // 0600 instead.
  mode_t mask = umask(027);
  umask(mask);
  for (std::string_view name : WriterCatalogue::Names()) {
    // A folder for each converter, so that a temporary file left behind by one shows up beside its
    // own "result".
    OutputFolder out;
    std::string target = out.File("result");
    WriteResult result = WriteWith(name, sample.View(), {}, target);
    ASSERT_TRUE(result.Ok()) << name << ": " << result.message;
    EXPECT_EQ(out.Names(), std::vector<std::string>{"result"}) << name;
    struct stat info{};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << name;
    EXPECT_GT(info.st_size, 0) << name;
  }
  EXPECT_EQ(WriterCatalogue::Create("Converters.Text.Unknown"), nullptr);
}

// The threads share one sample and read it without a lock, so a writer that changed the view or
// kept shared state of its own could fail here.
TEST_F(WriterFiles, ConversionsOfOneDocumentRunOnSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::vector<HRESULT>> codes(4);
  // codes has its full size before the first thread starts and each thread appends to its own
  // element, so no lock is needed. The results are checked after the joins.
  for (size_t t = 0; t < codes.size(); ++t) {
    threads.emplace_back([&, t] {
      for (std::string_view name : WriterCatalogue::Names()) {
        // The thread's number and the converter's name make each target unique, so the final count
        // of files also shows that nothing extra was left.
        std::string target = folder.File(std::to_string(t) + std::string(name));
        codes[t].push_back(WriteWith(name, sample.View(), {}, target).code);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& results : codes) EXPECT_EQ(results, std::vector<HRESULT>(WriterCatalogue::Names().size(), S_OK));
  EXPECT_EQ(folder.Names().size(), codes.size() * WriterCatalogue::Names().size());
}

TEST_F(WriterFiles, AnUnusableTargetFolderFailsWithAClearCodeAndLeavesNothing) {
  // This regular file serves as the "folder" of the second case, where the parent path exists but
  // is not a directory.
  ASSERT_EQ(WriteWith("Converters.Text.TXT", sample.View(), {}, folder.File("plain")).code, S_OK);
  // In order: a missing folder, a file in the folder's place, an empty target, and a target that
  // ends in a slash and so names no file.
  struct Case {
    std::string target;
    HRESULT code;
  } cases[] = {
      {folder.File("missing/out.txt"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {folder.File("plain/out.txt"), HRESULT_FROM_WIN32(ERROR_DIRECTORY)},
      {"", E_INVALIDARG},
      {folder.Path() + "/", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    for (std::string_view name : {"Converters.Text.TXT", "Converters.PDF.ImageOnText", "Converters.XML.ALTO"}) {
      WriteResult result = WriteWith(name, sample.View(), {}, c.target);
      EXPECT_EQ(result.code, c.code) << c.target << " " << name;
      EXPECT_FALSE(result.message.empty());
    }
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"plain"});
}

TEST_F(WriterFiles, AFolderThatCannotBeWrittenFailsWithAccessDenied) {
  // The superuser writes into every folder of a disk; sysfs refuses new files to anyone.
  std::string locked = geteuid() == 0 ? "/sys" : folder.File("locked");
  // Mode 0500 lets the owner list and enter the folder but not create files in it.
  if (geteuid() != 0) {
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
  }
  // A system may run without sysfs mounted, in which case the superuser's variant has no folder to
  // try.
  struct stat info{};
  if (stat(locked.c_str(), &info) != 0) GTEST_SKIP() << "no " << locked;
  WriteResult result = WriteWith("Converters.Text.TXT", sample.View(), {}, locked + "/out.txt");
  EXPECT_EQ(result.code, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) << result.message;
  EXPECT_NE(result.message.find(locked), std::string::npos) << result.message;
  if (geteuid() != 0) chmod(locked.c_str(), 0700);
}

TEST_F(WriterFiles, PageChoicesOutsideTheDocumentOrNoPagesAtAllAreRefused) {
  // The sample's pages are 0 and 1, so 2 is the first index past the end. In the second choice the
  // valid page 0 must not save the invalid -1.
  for (std::vector<int> pages : {std::vector<int>{2}, std::vector<int>{0, -1}}) {
    WriterOptions options;
    options.pages = pages;
    WriteResult result = WriteWith("Converters.Text.TXT", sample.View(), options, folder.File("out.txt"));
    EXPECT_EQ(result.code, E_INVALIDARG);
  }
  // A document without pages is refused even with default options, which choose no pages by
  // number.
  DocumentView empty;
  EXPECT_EQ(WriteWith("Converters.Text.TXT", empty, {}, folder.File("out.txt")).code, E_INVALIDARG);
  EXPECT_TRUE(folder.Names().empty());
}

TEST_F(WriterFiles, AFailedConversionLeavesTheExistingTargetAsItWas) {
  std::string target = folder.File("out.pdf");
  // The text writer fills the target first, so its content could not be mistaken for the output of
  // the PDF writer that runs next.
  ASSERT_EQ(WriteWith("Converters.Text.TXT", sample.View(), {}, target).code, S_OK);
  std::string before = ReadFile(target);
  WriterOptions options;
  // A font path that does not exist makes the PDF conversion fail. The old file must keep its
  // bytes, and no partial file may stand beside it.
  options.fontFile = folder.File("NoSuchFont.ttf");
  WriteResult result = WriteWith("Converters.PDF.ImageOnText", sample.View(), options, target);
  EXPECT_EQ(result.code, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(result.message.find("NoSuchFont.ttf"), std::string::npos) << result.message;
  EXPECT_EQ(ReadFile(target), before);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.pdf"});
}

// Given no font file, FindFont has to come up with DejaVu Sans, so the test needs that font
// installed on the machine.
TEST_F(WriterFiles, ThePdfFontIsFoundInTheSystemsFontFolders) {
  std::string font = PdfDocument::FindFont({});
  EXPECT_NE(font.find("DejaVuSans.ttf"), std::string::npos) << font;
}

}  // namespace
}  // namespace writers_test
