// The registry file: its text, its permissions, and files that are not complete.
#include <sys/stat.h>

#include "registry_fixture.h"

TEST_F(RegistryTest, FileIsReadableTextWithHeaderSectionsAndEnd) {
  HKEY key = Create(u"CLSID\\{AB}\\InprocServer32");
  ASSERT_EQ(Set(key, nullptr, REG_SZ, Text(u"/opt/lib/libX.so")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"ThreadingModel", REG_SZ, Text(u"Both")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Count", REG_DWORD, {0x2A, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Blob", REG_BINARY, {0xDE, 0xAD}), ERROR_SUCCESS);
  Create(u"100%\\odd]name");

  const std::string text = FileText();
  EXPECT_EQ(text.rfind("TAVRELIX REGISTRY 1\n", 0), 0u);
  EXPECT_NE(text.find("\n[HKCR\\CLSID\\{AB}\\InprocServer32]\n"
                      "@=\"/opt/lib/libX.so\"\n"
                      "\"ThreadingModel\"=\"Both\"\n"
                      "\"Count\"=dword:0000002a\n"
                      "\"Blob\"=hex:de,ad\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[HKCR\\100%25\\odd]name]\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 5), "\nEND\n");
  Reopen();
  Open(u"100%\\odd]name");
}

TEST_F(RegistryTest, HandWrittenFileIsRead) {
  WriteFile(
      "TAVRELIX REGISTRY 1\n"
      "; a comment\n"
      "\n"
      "[HKCR\\Hand\\Made]\n"
      "@=\"default \\\"quoted\\\" \\x01\"\n"
      "\"e\"=expand:\"%X%\"\n"
      "\"m\"=multi:\"a\",\"b\"\n"
      "\"q\"=qword:0000000100000002\n"
      "\"h\"=hex(5):01,02\r\n"
      "[HKCU\\Software\\Deep\\Key]\n"
      "END\n");
  HKEY key = Open(u"Hand\\Made");
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(Get(key, nullptr, type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text(u"default \"quoted\" \x01"));
  ASSERT_EQ(Get(key, u"e", type, data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  ASSERT_EQ(Get(key, u"m", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text(std::u16string(u"a\0b\0", 4)));
  ASSERT_EQ(Get(key, u"q", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, (std::vector<BYTE>{2, 0, 0, 0, 1, 0, 0, 0}));
  ASSERT_EQ(Get(key, u"h", type, data), ERROR_SUCCESS);
  EXPECT_EQ(type, 5u);
  Open(u"Software\\Deep", KEY_READ, HKEY_CURRENT_USER);  // parents of a section exist
}

TEST_F(RegistryTest, IncompleteOrForeignFileIsRefusedAndNeverOverwritten) {
  HKEY key = Create(u"Keep\\Me");
  ASSERT_EQ(Set(key, u"v", REG_SZ, Text(u"some text to cut")), ERROR_SUCCESS);
  const std::string good = FileText();
  const std::string cases[] = {
      good.substr(0, good.size() / 2),          // cut inside a line
      good.substr(0, good.size() - 4),          // cut before the end line
      good.substr(0, good.size() - 1),          // the end line without its newline
      "",                                        // emptied
      "TAVRELIX REGISTRY 2\nEND\n",              // a later format
      good.substr(0, 20) + "\"x\"=dword:1\nEND\n",  // a malformed line
      good + "[HKCR\\After]\n",                  // text after the end
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    WriteFile(text);
    HKEY out = nullptr;
    DWORD size = 0;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Keep", 0, KEY_READ, &out), ERROR_BADDB);
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
    EXPECT_EQ(Set(key, u"v", REG_SZ, Text(u"new")), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Keep"), ERROR_BADDB);
    EXPECT_EQ(FileText(), text);
  }
  // A repaired file is read again.
  WriteFile(good);
  Open(u"Keep\\Me");
}

// Key names that no API call can create or open: the file is damaged and loads nothing.
TEST_F(RegistryTest, KeyNamesTheApiCannotMakeAreADamagedFile) {
  const std::string cases[] = {
      "[HKCR\\Loop%00]\n",           // a NUL: would open as its parent
      "[HKCR\\A\\Loop%00\\B]\n",
      "[HKCR\\Back%5cslash]\n",      // a backslash inside one name
      "[HKCR\\Back%5Cslash]\n",
      "[HKCR\\Raw\x01Control]\n",   // control characters are written escaped
      "[HKCR\\Raw\tTab]\n",
      "[HKCR\\Raw\x7f]\n",
  };
  for (const std::string& section : cases) {
    SCOPED_TRACE(section);
    WriteFile("TAVRELIX REGISTRY 1\n[HKCR\\Good]\n" + section + "END\n");
    HKEY out = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Good", 0, KEY_READ, &out), ERROR_BADDB);
  }
  // Escaped control characters are names the API can make.
  WriteFile("TAVRELIX REGISTRY 1\n[HKCR\\Esc%01aped]\nEND\n");
  Open(u"Esc\x01" u"aped");
}

// A read of a registry that has no file yet leaves nothing behind, not even a lock file.
TEST_F(RegistryTest, ReadingCreatesNoFile) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  char16_t name[64];
  DWORD length = 64;
  EXPECT_EQ(RegEnumKeyExW(HKEY_CLASSES_ROOT, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  Create(u"Something");
  EXPECT_TRUE(std::filesystem::exists(path_ + ".lock"));
  Open(u"Something");  // a reader takes the writers' lock once it exists
}

TEST_F(RegistryTest, MissingFolderIsCreatedPrivateAndFileIsPrivate) {
  UseFile(dir_ + "/new/folder/registry");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/new"));  // reading creates nothing
  Create(u"Something");
  struct stat st{};
  ASSERT_EQ(stat((dir_ + "/new/folder").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the registry and its lock file are left in the folder.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/new/folder")) {
    ++files;
    EXPECT_TRUE(entry.path().filename() == "registry" || entry.path().filename() == "registry.lock")
        << entry.path();
  }
  EXPECT_EQ(files, 2u);
}

TEST_F(RegistryTest, XdgConfigHomeNamesTheDefaultFile) {
  unsetenv("TAVRELIX_REGISTRY");
  const char* saved = getenv("XDG_CONFIG_HOME");
  const std::string previous = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  Create(u"Default.Place");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/tavrelix/registry"));
  if (saved) {
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

// A batch applies its changes at once and writes the file once, at its end; reads inside it
// see them, and a nested batch writes with the outermost.
TEST_F(RegistryTest, ABatchWritesTheFileOnceAtItsEnd) {
  HKEY key = Create(u"Batched");
  struct stat before{}, during{}, after{};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  tav::BeginRegistryBatch();
  for (DWORD i = 0; i < 20; ++i) {
    const std::u16string name = u"v" + tav::ToUtf16(std::to_string(i));
    ASSERT_EQ(Set(key, name.c_str(), REG_DWORD, std::vector<BYTE>(4, static_cast<BYTE>(i))), ERROR_SUCCESS);
  }
  tav::BeginRegistryBatch();
  Create(u"Batched\\Inner");
  EXPECT_EQ(tav::EndRegistryBatch(), ERROR_SUCCESS);
  DWORD type = 0;
  std::vector<BYTE> data;
  EXPECT_EQ(Get(key, u"v19", type, data), ERROR_SUCCESS);  // seen inside the batch
  ASSERT_EQ(stat(path_.c_str(), &during), 0);
  EXPECT_EQ(during.st_ino, before.st_ino) << "nothing written yet";
  EXPECT_EQ(tav::EndRegistryBatch(), ERROR_SUCCESS);
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  Reopen();  // as another process reads it
  EXPECT_EQ(Get(Open(u"Batched"), u"v19", type, data), ERROR_SUCCESS);
  Open(u"Batched\\Inner");
}

class LargeRegistryTest : public RegistryTest {
 protected:
  // A file of over 256 KB: 100 keys "Large\K<k>" of 150 values each, set in one batch.
  void SetUp() override {
    RegistryTest::SetUp();
    tav::BeginRegistryBatch();
    for (int k = 0; k < 100; ++k) {
      HKEY key = Create((u"Large\\K" + tav::ToUtf16(std::to_string(k))).c_str());
      for (DWORD i = 0; i < 150; ++i) Set(key, (u"value" + tav::ToUtf16(std::to_string(i))).c_str(), REG_DWORD, Number(i));
    }
    ASSERT_EQ(tav::EndRegistryBatch(), ERROR_SUCCESS);
    ASSERT_GE(Stat().st_size, 256 * 1024);
  }
  struct stat Stat() const {
    struct stat st{};
    EXPECT_EQ(stat(path_.c_str(), &st), 0);
    return st;
  }
  static std::vector<BYTE> Number(DWORD n) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&n);
    return std::vector<BYTE>(bytes, bytes + sizeof n);
  }
  std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      char16_t name[64];
      DWORD chars = 64;
      if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return names;
      names.emplace_back(name, chars);
    }
  }
};

// Each change to a large file is appended to it as a patch of the keys it changed (the file
// is not replaced), which every reader applies over the tree before it: values set, changed
// in place and removed, keys made with their path and removed with their subkeys.
TEST_F(LargeRegistryTest, ChangesAreAppendedAsPatchesThatReadersApply) {
  const struct stat whole = Stat();
  HKEY keyed = Create(u"Small\\Keyed");
  ASSERT_EQ(Set(keyed, u"b", REG_SZ, Text(u"two")), ERROR_SUCCESS);
  ASSERT_EQ(Set(keyed, u"a", REG_SZ, Text(u"one")), ERROR_SUCCESS);
  ASSERT_EQ(Set(keyed, u"b", REG_SZ, Text(u"TWO")), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(Open(u"Large\\K3", KEY_ALL_ACCESS), u"value7"), ERROR_SUCCESS);
  Create(u"Gone\\Below");
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Gone"), ERROR_SUCCESS);
  Create(u"SMALL\\keyed\\Deeper");  // in another case: the keys on the path keep their names
  const struct stat patched = Stat();
  EXPECT_EQ(patched.st_ino, whole.st_ino);
  EXPECT_GT(patched.st_size, whole.st_size);
  const std::string text = FileText();
  const std::string last = "\nEND\nPATCH\n[HKCR\\Small\\Keyed\\Deeper]\nEND\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_NE(text.find("PATCH\n[-HKCR\\Gone]\nEND\n"), std::string::npos);

  Reopen();  // as another process reads it
  HKEY read = Open(u"Small\\Keyed");
  EXPECT_EQ(ValueNames(read), (std::vector<std::u16string>{u"b", u"a"}));
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(Get(read, u"b", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Text(u"TWO"));
  HKEY k3 = Open(u"Large\\K3");
  EXPECT_EQ(Get(k3, u"value7", type, data), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Get(k3, u"value8", type, data), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(k3).size(), 149u);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Gone", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  Open(u"Small\\Keyed\\Deeper");
  char16_t name[16];
  DWORD chars = 16;
  ASSERT_EQ(RegEnumKeyExW(HKEY_CLASSES_ROOT, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"Small");
}

// Patches add up to a quarter of the tree at most; then the whole file is written again.
TEST_F(LargeRegistryTest, TheWholeFileIsWrittenAgainOncePatchesOutgrowAQuarterOfIt) {
  const ino_t first = Stat().st_ino;
  HKEY key = Open(u"Large\\K0", KEY_ALL_ACCESS);
  int appended = 0;
  for (DWORD n = 1; Stat().st_ino == first; ++n) {
    ASSERT_EQ(Set(key, u"changing", REG_DWORD, Number(n)), ERROR_SUCCESS);
    ASSERT_LT(++appended, 200);
  }
  EXPECT_GT(appended, 10);
  EXPECT_EQ(FileText().find("PATCH"), std::string::npos);
  Reopen();
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(Get(Open(u"Large\\K0"), u"changing", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Number(static_cast<DWORD>(appended)));
}

// A patch cut short (its writer stopped while appending it) is left out: the file reads as it
// was before it, and the next change writes the whole file again.
TEST_F(LargeRegistryTest, APatchCutShortIsLeftOutAndTheNextChangeWritesTheWholeFile) {
  HKEY key = Open(u"Large\\K1", KEY_ALL_ACCESS);
  ASSERT_EQ(Set(key, u"x", REG_DWORD, Number(1)), ERROR_SUCCESS);
  const std::string before = FileText();
  ASSERT_EQ(Set(key, u"x", REG_DWORD, Number(2)), ERROR_SUCCESS);
  const std::string after = FileText();
  ASSERT_GT(after.size(), before.size());
  for (size_t cut : {before.size() + 3, (before.size() + after.size()) / 2, after.size() - 1}) {
    SCOPED_TRACE(cut);
    WriteFile(after.substr(0, cut));
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(Get(key, u"x", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, Number(1));
  }
  const ino_t cutFile = Stat().st_ino;
  ASSERT_EQ(Set(key, u"x", REG_DWORD, Number(3)), ERROR_SUCCESS);
  EXPECT_NE(Stat().st_ino, cutFile);
  EXPECT_EQ(FileText().find("PATCH"), std::string::npos);
  // Anything but a patch after the tree is still a damaged file.
  WriteFile(after + "[HKCR\\After]\n");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
}
