// The settings extension's store: round trips, persistence per company and product,
// argument errors and the file it writes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Brellham.h"

// Every test runs against its own temporary folder, which SetUp publishes through XDG_CONFIG_HOME,
// and drives the static CBrellham calls from there. The selected store is process-wide state, so
// after the first test each one calls Initialize before it stores or reads. Switching to another
// name pair and back makes values come from the file. One test also starts writer processes, which
// inherit the folder through environ.
extern char** environ;

namespace {

class BrellhamTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and is
  // copied into m_folder only afterwards. A failed assertion here keeps the test body from
  // running.
  void SetUp() override {
    char pattern[] = "/tmp/brellham_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_folder = pattern;
    ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // The caller owns the returned BSTR and has to release it with VariantClear.
  static VARIANT Text(const OLECHAR* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
  }
  static std::u16string Read(const char* key) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(CBrellham::Get(0, key, true, &v), S_OK);
    std::u16string text = v.vt == VT_BSTR ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"<none>";
    VariantClear(&v);
    return text;
  }
  // The text is freed as soon as Set returns, whether or not it succeeded, so a later Read can't
  // depend on this VARIANT.
  static HRESULT Store(const char* key, const OLECHAR* text) {
    VARIANT v = Text(text);
    HRESULT hr = CBrellham::Set(0, key, v);
    VariantClear(&v);
    return hr;
  }

  std::string m_folder;
};

// Kept first: the store is process-wide and stays selected once initialised.
TEST_F(BrellhamTest, CallsBeforeInitializeAreRefused) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(CBrellham::Get(0, "Key", false, &v), E_UNEXPECTED);
  EXPECT_EQ(Store("Key", u"x"), E_UNEXPECTED);
  EXPECT_EQ(CBrellham::StorePath(), "");
}

TEST_F(BrellhamTest, ValuesPersistPerCompanyAndProduct) {
  ASSERT_EQ(CBrellham::Initialize(u"Maker", u"Product"), S_OK);
  EXPECT_EQ(CBrellham::StorePath(), m_folder + "/Maker/Product/brellham.ini");
  ASSERT_EQ(Store("App.Folder", u"/data/in"), S_OK);
  ASSERT_EQ(Store("App.Folder", u"/data/\u00e9t\u00e9"), S_OK);  // replaced, non-ASCII kept
  // A backslash, a line feed and a carriage return must come back as they were, seven characters
  // in and seven out.
  ASSERT_EQ(Store("Multi", u"a\\b\nc\rd"), S_OK);

  ASSERT_EQ(CBrellham::Initialize(u"Maker", u"Other"), S_OK);
  VARIANT v;
  VariantInit(&v);
  // The flag decides how a missing key is told: false gives S_FALSE with an empty VARIANT, true
  // gives a failure code.
  EXPECT_EQ(CBrellham::Get(0, "App.Folder", false, &v), S_FALSE);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(CBrellham::Get(0, "App.Folder", true, &v), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));

  ASSERT_EQ(CBrellham::Initialize(u"Maker", u"Product"), S_OK);  // read back from the file
  EXPECT_EQ(Read("App.Folder"), u"/data/\u00e9t\u00e9");
  EXPECT_EQ(Read("Multi"), u"a\\b\nc\rd");

  struct stat info{};
  ASSERT_EQ(::stat(CBrellham::StorePath().c_str(), &info), 0);
  // The mask drops the file type bits, leaving read and write for the owner and nothing for group
  // or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder + "/Maker/Product"),
                          std::filesystem::directory_iterator()),
            1);  // no leftover temporary file
}

TEST_F(BrellhamTest, NamesStayInsideTheConfigurationFolder) {
  // The slash becomes an underscore and a leading dot gets one in front, so "../.." turns into
  // ".._.." and then "_.._..", a single folder name. A null product becomes "default".
  ASSERT_EQ(CBrellham::Initialize(u"../..", nullptr), S_OK);
  EXPECT_EQ(CBrellham::StorePath(), m_folder + "/_.._../default/brellham.ini");
  ASSERT_EQ(CBrellham::Initialize(u"a/b", u".hidden"), S_OK);
  EXPECT_EQ(CBrellham::StorePath(), m_folder + "/a_b/_.hidden/brellham.ini");
}

TEST_F(BrellhamTest, ANameWithALoneSurrogateNamesNoFolder) {
  ASSERT_EQ(CBrellham::Initialize(u"Maker", u"Product"), S_OK);
  // 0xD800 opens a pair that u'B' can't complete, so the name has no valid UTF-8 form.
  const char16_t lone[] = {u'A', 0xD800, u'B', 0};
  EXPECT_EQ(CBrellham::Initialize(lone, u"Product"), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  EXPECT_EQ(CBrellham::Initialize(u"Maker", lone), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  EXPECT_EQ(CBrellham::StorePath(), m_folder + "/Maker/Product/brellham.ini");  // still the last good one
  // The two units combine to U+1F600, which is the four bytes F0 9F 98 80 in the expected path.
  const char16_t pair[] = {u'A', 0xD83D, 0xDE00, 0};  // a whole surrogate pair is a character
  ASSERT_EQ(CBrellham::Initialize(pair, nullptr), S_OK);
  EXPECT_EQ(CBrellham::StorePath(), m_folder + "/A\xF0\x9F\x98\x80/default/brellham.ini");
}

// Processes writing distinct keys at once: each write merges with what the others wrote.
TEST_F(BrellhamTest, WritersInSeveralProcessesLoseNothing) {
  constexpr int kWriters = 4, kKeys = 50;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    // The strings are named variables because argv needs writable pointers that stay valid until
    // posix_spawn returns.
    std::string prefix = "W" + std::to_string(w) + ".", count = std::to_string(kKeys);
    char* argv[] = {const_cast<char*>(BRELLHAM_WRITER), prefix.data(), count.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, BRELLHAM_WRITER, nullptr, nullptr, argv, environ), 0);
    writers.push_back(pid);
  }
  // All writers must have ended before the keys are read. The exit code means something only after
  // a normal exit: 2 is a failed start, 3 a failed Set.
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ASSERT_EQ(CBrellham::Initialize(u"Maker", u"Shared"), S_OK);
  ASSERT_EQ(Store("Mine", u"too"), S_OK);  // a writer that opened before them keeps theirs
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "W" + std::to_string(w) + "." + std::to_string(k);
      // The writers store integers, but reading gives text: "W2.7" holds u"7".
      EXPECT_EQ(Read(key.c_str()), tav::ToUtf16(std::to_string(k))) << key;
    }
  }
}

TEST_F(BrellhamTest, ValuesAreStoredAsText) {
  ASSERT_EQ(CBrellham::Initialize(u"Maker", u"Product"), S_OK);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 42;
  ASSERT_EQ(CBrellham::Set(0, "Number", number), S_OK);
  EXPECT_EQ(Read("Number"), u"42");

  VARIANT object;
  VariantInit(&object);
  object.vt = VT_UNKNOWN;
  object.punkVal = nullptr;
  EXPECT_TRUE(FAILED(CBrellham::Set(0, "Object", object)));
}

TEST_F(BrellhamTest, BadArgumentsAreRefused) {
  ASSERT_EQ(CBrellham::Initialize(u"Maker", u"Product"), S_OK);
  VARIANT v = Text(u"x");
  struct Case {
    // Each row breaks one rule: the scope is not 0, or the key is null, empty, contains '=' or a
    // line feed, or begins with '#'. Set and Get must refuse the same ones.
    int scope;
    const char* key;
  } cases[] = {{1, "Key"}, {-1, "Key"}, {0, nullptr}, {0, ""}, {0, "a=b"}, {0, "a\nb"}, {0, "#comment"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key ? c.key : "(null)");
    EXPECT_EQ(CBrellham::Set(c.scope, c.key, v), E_INVALIDARG);
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(CBrellham::Get(c.scope, c.key, false, &out), E_INVALIDARG);
  }
  EXPECT_EQ(CBrellham::Get(0, "Key", false, nullptr), E_POINTER);
  VariantClear(&v);
}

}  // namespace
