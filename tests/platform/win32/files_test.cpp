// Files through handles, path functions and temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for each test, removed afterwards.
class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tav-win32-XXXXXX").string();
    // mkdtemp overwrites the X's in the string itself, which is why it gets data(). folder_ is set
    // only after this has succeeded.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The same file is reached in two ways: by this UTF-16 path through the functions under test,
  // and by folder_ through the standard library, which checks their effect independently.
  std::u16string Path(const std::string& name) const { return tav::ToUtf16((folder_ / name).string()); }

  // A file that cannot be opened reads as an empty string, so an empty result alone does not prove
  // that the file exists.
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
};

HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(Win32FilesTest, WriteSeekReadAndSize) {
  const std::u16string path = Path("data.bin");
  HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A successful open sets the last error too: success for a new file, ERROR_ALREADY_EXISTS where
  // OPEN_ALWAYS or CREATE_ALWAYS found one, as the next test shows.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  // Five back from the end of 11 bytes is position 6, where "world" starts.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "world");
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(n, 0u) << "end of file reads nothing and succeeds";

  // Starts at 7 to show that the upper half of the size is really written as zero.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);
  LARGE_INTEGER size{}, distance{}, position{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 11);
  distance.QuadPart = 5;
  ASSERT_TRUE(SetFilePointerEx(h, distance, &position, FILE_BEGIN));
  EXPECT_EQ(position.QuadPart, 5);
  // The file ends wherever the file pointer stands, here at 5, which leaves "hello".
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_TRUE(FlushFileBuffers(h));

  // From position 5, six back would be -1, before the start of the file.
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u) << "a failed seek does not move";

  // The offset in the OVERLAPPED decides where the read starts, not the file pointer: three bytes
  // from 1 are "ell". Past the end such a read fails with ERROR_HANDLE_EOF, whereas the plain read
  // at the end above succeeded with zero bytes.
  OVERLAPPED at{};
  at.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buffer, 3, &n, &at));
  EXPECT_EQ(std::string(buffer, n), "ell");
  at.Offset = 100;
  EXPECT_FALSE(ReadFile(h, buffer, 3, &n, &at));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Win32FilesTest, DispositionsAndTheirErrors) {
  const std::u16string path = Path("f.txt");
  std::ofstream(folder_ / "f.txt") << "old contents";
  // The error is compared for opens that succeed as well, since that is how a caller learns
  // whether the file was already there.
  struct Case {
    DWORD disposition;
    bool opens;
    DWORD error;
    const char* contentsAfter;
  } cases[] = {
      {CREATE_NEW, false, ERROR_FILE_EXISTS, "old contents"},
      {OPEN_EXISTING, true, ERROR_SUCCESS, "old contents"},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old contents"},
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
  };
  for (const Case& c : cases) {
    // Written anew for each case, so no case sees what an earlier disposition left behind.
    std::ofstream(folder_ / "f.txt") << "old contents";
    HANDLE h = Open(path, GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition;
    // Read before CloseHandle, since a later call may replace the last error.
    EXPECT_EQ(GetLastError(), c.error) << c.disposition;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(Contents(folder_ / "f.txt"), c.contentsAfter) << c.disposition;
  }
  const std::u16string missing = Path("missing.txt");
  EXPECT_EQ(Open(missing, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // TRUNCATE_EXISTING never creates a file, so the name is still free for the OPEN_ALWAYS below,
  // which does create it and therefore reports success.
  EXPECT_EQ(Open(missing, GENERIC_WRITE, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE created = Open(missing, GENERIC_WRITE, 0, OPEN_ALWAYS);
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(created);
  // A missing parent folder gives ERROR_FILE_NOT_FOUND here, while CreateDirectoryW in
  // PathFunctions answers ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(Open(Path("no/such/folder.txt"), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open(tav::ToUtf16(folder_.string()), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "a folder is not a file";
  EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Win32FilesTest, AccessIsCheckedPerHandle) {
  const std::u16string path = Path("r.txt");
  std::ofstream(folder_ / "r.txt") << "x";
  HANDLE h = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts at 5 so that the check below proves a refused write resets the count to zero.
  DWORD n = 5;
  EXPECT_FALSE(WriteFile(h, "y", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(n, 0u);
  CloseHandle(h);
}

TEST_F(Win32FilesTest, SharingModesExcludeConflictingHandles) {
  const std::u16string path = Path("shared.txt");
  std::ofstream(folder_ / "shared.txt") << "keep";
  HANDLE reader = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // Two handles can coexist when each one's access is covered by the other's share mode: both read
  // and both share reading.
  HANDLE second = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(second, INVALID_HANDLE_VALUE) << "two readers sharing reads";
  // The open readers share reading only, so a writer is refused whatever it is willing to share
  // itself.
  EXPECT_EQ(Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Contents(folder_ / "shared.txt"), "keep") << "a refused CREATE_ALWAYS truncates nothing";
  // The conflict also runs the other way: this handle only wants to read, but it shares nothing
  // while two readers are already open.
  EXPECT_EQ(Open(path, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE) << "no sharing while others read";
  CloseHandle(second);
  CloseHandle(reader);
  HANDLE exclusive = Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(exclusive, INVALID_HANDLE_VALUE) << "closed handles no longer count";
  CloseHandle(exclusive);
}

TEST_F(Win32FilesTest, PathFunctions) {
  const std::u16string a = Path("a.txt"), b = Path("b.txt"), sub = Path("sub");
  std::ofstream(folder_ / "a.txt") << "alpha";
  std::ofstream(folder_ / "b.txt") << "beta";
  EXPECT_EQ(GetFileAttributesW(a.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(Path("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesW(sub.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The parent x does not exist, and only the last folder of a path is ever created.
  EXPECT_FALSE(CreateDirectoryW(Path("x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Without the replace flag an existing target stops the move and both files stay; the same move
  // with the flag succeeds next.
  EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Contents(folder_ / "b.txt"), "alpha");
  EXPECT_FALSE(fs::exists(folder_ / "a.txt"));

  // Emptying the target before reading the source would destroy the file here, hence the check of
  // its contents afterwards.
  EXPECT_FALSE(CopyFileW(b.c_str(), b.c_str(), FALSE)) << "copying onto itself";
  EXPECT_EQ(Contents(folder_ / "b.txt"), "alpha");
  // TRUE means fail if the target exists. The first copy works because a.txt was moved away above;
  // the second finds the file that the first one made.
  ASSERT_TRUE(CopyFileW(b.c_str(), a.c_str(), TRUE));
  EXPECT_FALSE(CopyFileW(b.c_str(), a.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Contents(folder_ / "a.txt"), "alpha");

  // A single entry, even an empty file, is enough to keep the folder from being removed.
  std::ofstream(folder_ / "sub" / "inner") << "";
  EXPECT_FALSE(RemoveDirectoryW(sub.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(DeleteFileW(Path("sub/inner").c_str()));
  EXPECT_FALSE(DeleteFileW(Path("sub/inner").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryW(sub.c_str()));
}

// UTF-8 has no form for an unpaired surrogate: such a name is refused rather than changed
// into the name of another file (the one with U+FFFD in the surrogate's place).
TEST_F(Win32FilesTest, NamesWithAnUnpairedSurrogateReachNoFile) {
  // The bytes EF BF BD are U+FFFD in UTF-8, so this is the very file that a lossy conversion of
  // the name below would reach. Its contents are checked at the end.
  std::ofstream(folder_ / "x\xEF\xBF\xBD") << "keep";
  std::ofstream(folder_ / "a.txt") << "alpha";
  // 0xD800 is the first half of a surrogate pair, and no second half follows it.
  const std::u16string lone = Path("x") + u'\xD800', a = Path("a.txt"), other = Path("other");
  char16_t name[MAX_PATH];
  // Each call is wrapped to answer true for success, because the functions signal failure
  // differently: FALSE, zero, or an invalid handle or attribute value.
  const struct {
    const char* what;
    std::function<bool()> call;
  } cases[] = {
      {"CreateFileW open", [&] { return Open(lone, GENERIC_READ, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE; }},
      {"CreateFileW create", [&] { return Open(lone, GENERIC_WRITE, 0, CREATE_ALWAYS) != INVALID_HANDLE_VALUE; }},
      {"DeleteFileW", [&] { return DeleteFileW(lone.c_str()) != FALSE; }},
      {"GetFileAttributesW", [&] { return GetFileAttributesW(lone.c_str()) != INVALID_FILE_ATTRIBUTES; }},
      {"CreateDirectoryW", [&] { return CreateDirectoryW(lone.c_str(), nullptr) != FALSE; }},
      {"RemoveDirectoryW", [&] { return RemoveDirectoryW(lone.c_str()) != FALSE; }},
      {"MoveFileExW from", [&] { return MoveFileExW(lone.c_str(), other.c_str(), 0) != FALSE; }},
      {"MoveFileExW to", [&] { return MoveFileExW(a.c_str(), lone.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE; }},
      {"CopyFileW from", [&] { return CopyFileW(lone.c_str(), other.c_str(), FALSE) != FALSE; }},
      {"CopyFileW to", [&] { return CopyFileW(a.c_str(), lone.c_str(), FALSE) != FALSE; }},
      {"GetTempFileNameW", [&] { return GetTempFileNameW(lone.c_str(), u"t", 0, name) != 0; }},
  };
  for (const auto& c : cases) {
    // Cleared first, so an error left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << c.what;
  }
  // Neither existing file was changed, and the calls with the bad name as source created no
  // target.
  EXPECT_EQ(Contents(folder_ / "x\xEF\xBF\xBD"), "keep");
  EXPECT_EQ(Contents(folder_ / "a.txt"), "alpha");
  EXPECT_FALSE(fs::exists(folder_ / "other"));

  const std::u16string pair = Path("x") + u"\U0001F600";  // a valid surrogate pair is a plain name
  HANDLE h = Open(pair, GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // U+1F600 takes two units in UTF-16 but the four bytes F0 9F 98 80 in UTF-8.
  EXPECT_TRUE(fs::exists(folder_ / "x\xF0\x9F\x98\x80"));
}

TEST_F(Win32FilesTest, CurrentAndFullPaths) {
  // The current folder belongs to the whole process, so it is put back at the end, before TearDown
  // removes the folder it points to.
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  // Read back from the system instead of taken from folder_, since the two can be spelled
  // differently when the path goes through a link.
  const std::u16string here = tav::ToUtf16(fs::current_path().string());
  char16_t buffer[MAX_PATH];
  // The size needed includes the final null, but the length returned on success does not: for
  // "/tmp" that would be 5 and 4.
  EXPECT_EQ(GetCurrentDirectoryW(2, buffer), here.size() + 1) << "a short buffer answers the size needed";
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), here.size());
  EXPECT_EQ(std::u16string(buffer), here);

  LPWSTR filePart = nullptr;
  // The dot is dropped, x is cancelled by the two dots and the double slash becomes one. This
  // works on the text alone, as no folder x exists. filePart points into buffer, at the last name.
  const DWORD n = GetFullPathNameW(u"./x/../y//z.txt", MAX_PATH, buffer, &filePart);
  EXPECT_EQ(std::u16string(buffer, n), here + u"/y/z.txt");
  ASSERT_NE(filePart, nullptr);
  EXPECT_EQ(std::u16string(filePart), u"z.txt");
  // Three steps up from a depth of two stop at the root.
  EXPECT_EQ(GetFullPathNameW(u"/a/b/../../..", MAX_PATH, buffer, nullptr), 1u);
  EXPECT_EQ(std::u16string(buffer), u"/");
  fs::current_path(previous);
}

// The temporary folder and names, under a TMPDIR of the test's own.
class Win32TempFilesTest : public Win32FilesTest {
 protected:
  void SetUp() override {
    // Comes first because TMPDIR is about to point at the folder it creates.
    Win32FilesTest::SetUp();
    const char* old = std::getenv("TMPDIR");
    hadTmpdir_ = old != nullptr;
    // Copied into a string, because the setenv below may invalidate the pointer from getenv. An
    // unset variable is remembered apart from an empty one, so TearDown can restore either.
    if (hadTmpdir_) oldTmpdir_ = old;
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpdir_)
      setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    Win32FilesTest::TearDown();
  }
  // The folder expected from GetTempPathW. It carries the user id, so users who share one
  // temporary folder get separate ones: id 1000 gives tavrelix-1000.
  fs::path Private() const { return folder_ / ("tavrelix-" + std::to_string(getuid())); }

  bool hadTmpdir_ = false;
  std::string oldTmpdir_;
};

TEST_F(Win32TempFilesTest, TempPathIsAPrivateFolderOfTheUser) {
  char16_t buffer[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, buffer);
  const std::u16string expected = tav::ToUtf16(Private().string()) + u"/";
  ASSERT_EQ(n, expected.size());
  EXPECT_EQ(std::u16string(buffer), expected);
  struct stat st;
  // lstat does not follow links, so a link to a folder would fail the next check.
  ASSERT_EQ(lstat(Private().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask keeps the permission bits only; 0700 gives access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(GetTempPathW(3, buffer), expected.size() + 1);

  chmod(Private().c_str(), 0755);
  ASSERT_EQ(GetTempPathW(MAX_PATH, buffer), expected.size());
  ASSERT_EQ(lstat(Private().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "an opened-up folder is made private again";
}

TEST_F(Win32TempFilesTest, TempPathRefusesAPlantedLink) {
  fs::create_directory(folder_ / "elsewhere");
  // Placed under the exact name that GetTempPathW uses, and before its first call in this test, so
  // the call finds a link where it would otherwise make its folder.
  fs::create_directory_symlink(folder_ / "elsewhere", Private());
  char16_t buffer[MAX_PATH];
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Win32TempFilesTest, TempFileIsCreatedPrivateAndNeverThroughALink) {
  char16_t folder[MAX_PATH], name[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  // The number 0 asks the function to choose a free number and create the file; the result is the
  // number it chose.
  const UINT first = GetTempFileNameW(folder, u"abcd", 0, name);
  ASSERT_NE(first, 0u);
  const std::string firstName = tav::ToUtf8(name);
  struct stat st;
  ASSERT_EQ(lstat(firstName.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);

  // Links planted at the next names (numbers follow the last one used), to files that must
  // never appear.
  std::vector<fs::path> targets;
  // Numbers have 16 bits and wrap: after 0xFFFE, k = 3 gives 1. They are written in hexadecimal
  // without leading zeros, so the link names must be built the same way to stand in the path of
  // the search.
  for (UINT k = 1; k <= 16; ++k) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", (first + k) & 0xFFFF);
    targets.push_back(folder_ / ("target" + std::to_string(k)));
    // The targets do not exist. Creating a file through one of these links would make its target
    // appear, which is what the check below looks for.
    fs::create_symlink(targets.back(), fs::path(tav::ToUtf8(folder)) / ("abc" + std::string(hex) + ".tmp"));
  }
  const UINT second = GetTempFileNameW(folder, u"abcd", 0, name);
  ASSERT_NE(second, 0u);
  // The masked difference stays right when the numbers wrap: from 0xFFF8 to 0x0009 is 17.
  EXPECT_GT((second - first) & 0xFFFF, 16u) << "the linked names were passed over";
  for (const fs::path& target : targets) EXPECT_FALSE(fs::exists(target)) << target;
  const std::string secondName = tav::ToUtf8(name);
  ASSERT_EQ(lstat(secondName.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << secondName;
  EXPECT_EQ(fs::path(secondName).filename().string().substr(0, 3), "abc") << "three prefix characters";
  EXPECT_EQ(fs::path(secondName).extension(), ".tmp");
}

TEST_F(Win32TempFilesTest, TempFileNameWithAGivenNumberOrAnOverlongFolder) {
  char16_t name[MAX_PATH];
  // A number other than zero is used as it is, so the call only builds a name, and the folder need
  // not exist.
  EXPECT_EQ(GetTempFileNameW(u"/some/folder", u"tv", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(std::u16string(name), u"/some/folder/tv1A2B.tmp");
  EXPECT_FALSE(fs::exists("/some/folder/tv1A2B.tmp")) << "a given number creates nothing";

  // The folder takes MAX_PATH - 9 units. A slash, the prefix, a single digit and ".tmp" take nine
  // more, which leaves no room for the final null.
  const std::u16string longFolder = u"/" + std::u16string(MAX_PATH - 10, u'd');
  EXPECT_EQ(GetTempFileNameW(longFolder.c_str(), u"abc", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(GetTempFileNameW(nullptr, u"", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
