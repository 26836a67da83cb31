// The server as a client sees it: a registry file and a trace file of the
// test's own, the module loaded and registered through its DllRegisterServer,
// tracing on from the start.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Morlisk.h"
#include "Quenbase.h"
#include "Tavrelix.h"
#include "platform.h"

namespace server_test {

inline std::filesystem::path g_folder;
inline HMODULE g_module = nullptr;

inline std::filesystem::path TraceFile() { return g_folder / "trace.log"; }

// The trace file's text from byte offset on (TraceSize() before an action, then
// this).
inline size_t TraceSize() {
  std::error_code ignored;
  const auto size = std::filesystem::file_size(TraceFile(), ignored);
  return ignored ? 0 : static_cast<size_t>(size);
}
inline std::string TraceSince(size_t offset) {
  std::ifstream in(TraceFile(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return offset < text.size() ? text.substr(offset) : std::string();
}

template <class F>
F Export(const char* name) {
  return reinterpret_cast<F>(GetProcAddress(g_module, name));
}
inline HRESULT CallExport(const char* name) { return Export<HRESULT (*)()>(name)(); }

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrelix_server_XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    g_folder = pattern;
    setenv("TAVRELIX_REGISTRY", (g_folder / "registry").c_str(), 1);
    const auto ini = g_folder / "morlisk_log.ini";
    std::ofstream(ini) << "[Log]\nEnabled=1\nLevel=6\nFile=" << TraceFile().string() << "\n";
    // Failures here are not fatal: a fatal one would only skip the tests, which then pass.
    EXPECT_EQ(MorliskInit(ini.c_str()), 1);
    g_module = LoadLibraryW(tav::ToUtf16(TAVRELIX_MODULE).c_str());
    EXPECT_NE(g_module, nullptr);
    if (g_module) {
      EXPECT_EQ(CallExport("DllRegisterServer"), S_OK);
    }
  }
  void TearDown() override {
    // Unloaded here, while the test's threads still live: activation lets go of
    // it first.
    CoFreeUnusedLibraries();
    if (g_module) FreeLibrary(g_module);
    MorliskRelease();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
  }
};

inline ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// The calling thread's error information: GUID, source and description.
struct ErrorInfoFields {
  bool present = false;
  GUID guid = GUID_NULL;
  std::u16string source, description;
};
inline ErrorInfoFields TakeErrorInfo() {
  ErrorInfoFields fields;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return fields;
  fields.present = true;
  BSTR text = nullptr;
  info->GetGUID(&fields.guid);
  if (SUCCEEDED(info->GetSource(&text)) && text) fields.source = text;
  SysFreeString(text);
  text = nullptr;
  if (SUCCEEDED(info->GetDescription(&text)) && text) fields.description = text;
  SysFreeString(text);
  info->Release();
  return fields;
}

// The engine's own text for a code, as the server's error information must
// carry it.
inline std::u16string EngineText(HRESULT code) {
  char buffer[1024] = {};
  int size = sizeof buffer;
  kRecGetErrorUITextA(code, 0, 0, buffer, &size);
  return tav::ToUtf16(buffer);
}

}  // namespace server_test
