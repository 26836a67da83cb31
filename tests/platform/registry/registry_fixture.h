// A registry file of the test's own in a fresh folder, named by TAVRELIX_REGISTRY.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform.h"

// Gives each test a registry file of its own in a new temporary folder and points
// TAVRELIX_REGISTRY at it before the test body runs. UseFile changes path_ and the variable
// together, so FileText and WriteFile work on the same file that the variable names. Create and
// Open record their handles in open_, and TearDown closes those before it removes the folder.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tav-registry-XXXXXX";
    // mkdtemp writes the final name over the X's, so folder has to be a writable array and not a
    // literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    UseFile(dir_ + "/registry");
  }

  void TearDown() override {
    for (HKEY key : open_) RegCloseKey(key);
    unsetenv("TAVRELIX_REGISTRY");
    std::filesystem::remove_all(dir_);
  }

  void UseFile(const std::string& path) {
    path_ = path;
    setenv("TAVRELIX_REGISTRY", path_.c_str(), 1);
  }

  // Reads the registry back from its file as a new process would: continues on a copy.
  void Reopen() {
    // The count goes up before it is used, giving registry.1, then registry.2. A repeated name
    // would make copy_file throw, because it does not overwrite by default.
    const std::string copy = dir_ + "/registry." + std::to_string(++copies_);
    std::filesystem::copy_file(path_, copy);
    UseFile(copy);
  }

  std::string FileText() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void WriteFile(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

  // Creates (or opens) a key below HKCR; closed at the end of the test.
  HKEY Create(const char16_t* path, HKEY parent = HKEY_CLASSES_ROOT) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    open_.push_back(key);
    return key;
  }

  HKEY Open(const char16_t* path, REGSAM access = KEY_READ, HKEY parent = HKEY_CLASSES_ROOT) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(parent, path, 0, access, &key), ERROR_SUCCESS);
    open_.push_back(key);
    return key;
  }

  static LONG Set(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
  }

  // Sizes are in bytes and come from the view's length, so embedded NULs are kept: "hello" gives
  // 12 bytes with its terminator and 10 without.
  static std::vector<BYTE> Text(std::u16string_view text, bool terminated = true) {
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    std::vector<BYTE> data(bytes, bytes + text.size() * sizeof(char16_t));
    if (terminated) data.insert(data.end(), {0, 0});
    return data;
  }

  static LONG Get(HKEY key, const char16_t* name, DWORD& type, std::vector<BYTE>& data) {
    DWORD size = 0;
    LONG error = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (error != ERROR_SUCCESS) return error;
    // The filler makes bytes that the second call leaves unwritten show up when data is compared.
    data.assign(size, 0xCC);
    return RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
  }

  std::string dir_;
  std::string path_;
  int copies_ = 0;
  std::vector<HKEY> open_;
};
