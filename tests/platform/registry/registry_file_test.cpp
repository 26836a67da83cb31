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
