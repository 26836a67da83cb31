// Modules, the DllMain mechanism and module resources, over the test modules built beside
// this test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform.h"

namespace {

namespace fs = std::filesystem;

// Checks loading, DllMain calls, handle lookups and embedded resources against shared libraries
// that sit next to the test executable. OutputFolder takes its folder from the executable's own
// path and ModulePath builds names on it, so the working directory plays no part. DllMain calls
// are seen through a log file: the fixture names it in an environment variable, the module appends
// a line per call and Log reads it back. Loaded modules are state of the whole process, so a test
// that loads one must free it, or later checks that it is not loaded would fail.
std::string OutputFolder() {
  char16_t path[4096];
  const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
  return fs::path(tav::ToUtf8(std::u16string(path, n))).parent_path().string();
}

std::u16string ModulePath(const std::string& name) { return tav::ToUtf16(OutputFolder() + "/" + name); }

// Uses %p, the format the test modules log with, so the text can be compared with the log's lines.
std::string HandleText(HMODULE module) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", static_cast<void*>(module));
  return text;
}

// Points the test modules' DllMain log at a file of the test's own.
class Win32DllMainTest : public ::testing::Test {
 protected:
  // The process id keeps test runs in parallel apart. The old file must go first because the
  // modules open the log for appending, and the variable must be set before a load because
  // LogDllMain writes nothing without it.
  void SetUp() override {
    log_ = fs::temp_directory_path() / ("tav-dllmain-" + std::to_string(getpid()) + ".log");
    fs::remove(log_);
    setenv("TAV_TEST_DLLMAIN_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TAV_TEST_DLLMAIN_LOG");
    fs::remove(log_);
  }
  // Reads the file afresh on each call, so lines appended since the last call show up. A file that
  // was never created gives an empty string.
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path log_;
};

// Follows the reference count through two loads and two frees: attach runs on the first load and
// detach on the second free.
TEST_F(Win32DllMainTest, LoadingByDllNameRunsAttachAndFreeingRunsDetach) {
  const std::u16string path = ModulePath("Win32TestModule.dll");
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_EQ(Log(), "attach " + HandleText(module) + "\n") << "DllMain gets the module's own handle";

  // Takes a second reference. The GetModuleHandleW lookups after it take none, which is why two
  // FreeLibrary calls are enough at the end.
  HMODULE again = LoadLibraryW(path.c_str());
  EXPECT_EQ(again, module) << "the same module gives the same handle";
  EXPECT_EQ(GetModuleHandleW(u"Win32TestModule.dll"), module);
  EXPECT_EQ(GetModuleHandleW(tav::ToUtf16(OutputFolder() + "/libWin32TestModule.so").c_str()), module);

  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "Win32TestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  HMODULE byAddress = nullptr;
  // The address travels in the name parameter. Without the unchanged-refcount flag this call would
  // add a reference, and the last FreeLibrary below would not detach.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(answer), &byAddress));
  EXPECT_EQ(byAddress, module);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // Passing the name straight to dlsym would not do, because dlsym on a library's handle searches
  // the library's dependencies too.
  EXPECT_EQ(GetProcAddress(module, "LoadLibraryExW"), nullptr) << "a dependency's export is not the module's";

  char16_t name[4096];
  const DWORD n = GetModuleFileNameW(module, name, 4096);
  // The module was loaded under a .dll name, yet it reports the lib*.so file that was really
  // opened.
  EXPECT_EQ(std::u16string(name, n), ModulePath("libWin32TestModule.so"));

  ASSERT_TRUE(FreeLibrary(again));
  EXPECT_EQ(Log().find("detach"), std::string::npos) << "still loaded once";
  ASSERT_TRUE(FreeLibrary(module));
  // The module is gone by now; its handle is only printed as a number here, not used.
  EXPECT_EQ(Log(), "attach " + HandleText(module) + "\ndetach " + HandleText(module) + "\n");
  EXPECT_EQ(GetModuleHandleW(u"Win32TestModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Win32DllMainTest, AFalseAttachFailsTheLoadAndUnloads) {
  const std::u16string path = ModulePath("Win32RefusingModule.dll");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  const std::string log = Log();
  // rfind from position 0 can match only at the start, so this asks whether the log begins with an
  // attach. The load returned null, so there is no handle to compare the full line with.
  EXPECT_EQ(log.rfind("attach ", 0), 0u) << log;
  EXPECT_NE(log.find("detach "), std::string::npos) << "unloaded after the refusal: " << log;
  EXPECT_EQ(GetModuleHandleW(u"Win32RefusingModule.dll"), nullptr);
  EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, 0), nullptr) << "refused again on the next load";
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
}

TEST(Win32Modules, NamesThatCannotBeLoaded) {
  const struct {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"Win32TestModule.dll", ERROR_MOD_NOT_FOUND},  // relative: refused
      {u"./Win32TestModule.dll", ERROR_MOD_NOT_FOUND},
      {u"/nonexistent/Thing.dll", ERROR_MOD_NOT_FOUND},
      {u"/tmp/\xDC00.dll", ERROR_MOD_NOT_FOUND},  // an unpaired surrogate names no file
  };
  // The cases share one expected code, so the last error is cleared each time; otherwise a value
  // left by the case before could pass.
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(c.name, nullptr, 0), nullptr) << tav::ToUtf8(c.name);
    EXPECT_EQ(GetLastError(), c.error) << tav::ToUtf8(c.name);
  }
  const std::u16string notALibrary = ModulePath("../CMakeCache.txt");
  EXPECT_EQ(LoadLibraryExW(notALibrary.c_str(), nullptr, 0), nullptr);
  // The same path loads in other tests, so it is the flag that makes this call fail.
  EXPECT_EQ(LoadLibraryExW(ModulePath("Win32TestModule.dll").c_str(), nullptr, 0x2), nullptr) << "unsupported flag";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Win32Modules, ExecutableAndAddressLookups) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  HMODULE fromAddress = nullptr;
  // OutputFolder is compiled into the test executable, so its address must lead back to the
  // executable's handle.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&OutputFolder), &fromAddress));
  EXPECT_EQ(fromAddress, self);

  HMODULE platform = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCWSTR>(&LoadLibraryExW), &platform));
  EXPECT_NE(platform, self);
  EXPECT_EQ(tav::ModuleFromAddress(reinterpret_cast<const void*>(&GetProcAddress)), platform);
  EXPECT_EQ(GetModuleHandleW(u"libtavplatform.so"), platform);
  EXPECT_TRUE(FreeLibrary(platform)) << "drops the reference GetModuleHandleExW took";

  // Starts as a non-null value, so the null check below proves that the failed lookup overwrote
  // it.
  HMODULE none = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(16), &none));
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(GetModuleHandleExW(0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Win32Modules, ModuleFileNameTruncation) {
  char16_t full[4096];
  const DWORD n = GetModuleFileNameW(nullptr, full, 4096);
  ASSERT_GT(n, 5u);
  EXPECT_EQ(full[0], u'/');
  char16_t small[5];
  SetLastError(0);
  // Five units hold four characters and the terminator: a path "/home/x" is cut to "/hom". The
  // result is then the buffer size, 5, not the 4 characters written.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(small), std::u16string(full, 4)) << "truncated and terminated";
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(16), full, 4096), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// The test module embeds a type library (TYPELIB 1), a registry script (REGISTRY 101) and
// a string table; the test executable embeds nothing.
class Win32ResourcesTest : public ::testing::Test {
 protected:
  // If the load fails, GoogleTest skips the test body but still runs TearDown, which then passes
  // null to FreeLibrary; that call just returns false.
  void SetUp() override {
    module_ = LoadLibraryW(ModulePath("Win32TestModule.dll").c_str());
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { FreeLibrary(module_); }
  HMODULE module_ = nullptr;
};

TEST_F(Win32ResourcesTest, FindLoadLockAndSize) {
  HRSRC info = FindResourceW(module_, MAKEINTRESOURCEW(1), u"TYPELIB");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(SizeofResource(module_, info), 8u);
  const void* data = LockResource(LoadResource(module_, info));
  ASSERT_NE(data, nullptr);
  // The data has a zero byte inside, so it is compared by length and not as a string.
  EXPECT_EQ(std::memcmp(data, "TLB\0\x01\x02\xff\xfe", 8), 0);

  EXPECT_NE(FindResourceW(module_, u"#101", u"registry"), nullptr) << "names as text, types ignoring case";
  // The lookups from here on fail one level further out each time, each with its own error: an
  // unknown name in a known type, an unknown type, then a module without resources.
  EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(2), u"TYPELIB"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(1), u"BITMAP"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), u"TYPELIB"), nullptr) << "the executable has none";
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  EXPECT_EQ(SizeofResource(module_, reinterpret_cast<HRSRC>(1000)), 0u);
}

TEST_F(Win32ResourcesTest, ReadModuleResourceByPath) {
  const std::string path = OutputFolder() + "/libWin32TestModule.so";
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(tav::ReadModuleResource(path.c_str(), u"REGISTRY", 101, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "HKCR\n{\n  NoRemove CLSID\n}\n");
  // The vector still holds the registry script from the call above, so finding it empty shows that
  // a failed read clears it.
  EXPECT_FALSE(tav::ReadModuleResource(path.c_str(), u"REGISTRY", 999, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(tav::ReadModuleResource("/nonexistent/libX.so", u"TYPELIB", 1, bytes));
}

// Does not use the resource fixture, because that would hold the module loaded and hide whether
// the call unloads it.
TEST(Win32ReadModuleResource, LoadsAnUnloadedModuleForTheCall) {
  const std::string path = OutputFolder() + "/libWin32TestModule.so";
  ASSERT_EQ(GetModuleHandleW(u"Win32TestModule.dll"), nullptr);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(tav::ReadModuleResource(path.c_str(), u"TYPELIB", 1, bytes));
  EXPECT_EQ(bytes.size(), 8u);
  EXPECT_EQ(GetModuleHandleW(u"Win32TestModule.dll"), nullptr) << "unloaded again";
}

TEST_F(Win32ResourcesTest, LoadString) {
  char16_t buffer[64];
  EXPECT_EQ(LoadStringW(module_, 100, buffer, 64), 20);
  EXPECT_EQ(std::u16string(buffer), u"Tavrelix test module");
  EXPECT_EQ(LoadStringW(module_, 101, buffer, 64), 17);
  EXPECT_EQ(std::u16string(buffer), u"Line one\nLine two");
  // Counts UTF-16 units, not characters: six units up to and including the space, and two for the
  // emoji's surrogate pair, make 8.
  EXPECT_EQ(LoadStringW(module_, 102, buffer, 64), 8);
  EXPECT_EQ(std::u16string(buffer), u"Gr\u00FC\u00DFe \U0001F600");

  EXPECT_EQ(LoadStringW(module_, 100, buffer, 9), 8) << "truncated to the buffer";
  EXPECT_EQ(std::u16string(buffer), u"Tavrelix");
  // With a buffer size of 0, LoadStringW stores a pointer to the module's own text in place of
  // copying it. That text need not be terminated, so the string is built from the returned length.
  const char16_t* direct = nullptr;
  EXPECT_EQ(LoadStringW(module_, 100, reinterpret_cast<LPWSTR>(&direct), 0), 20);
  EXPECT_EQ(std::u16string(direct, 20), u"Tavrelix test module");

  // A non-zero first unit shows that a missing string still writes a terminator.
  buffer[0] = u'x';
  EXPECT_EQ(LoadStringW(module_, 555, buffer, 64), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(LoadStringW(module_, 100, nullptr, 64), 0);
}

}  // namespace
