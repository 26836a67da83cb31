// What the engine tests share: a registry, a configuration folder and a trace file of their
// own, the server module registered, and the state of the hub and engine libraries.
#pragma once

#include <dlfcn.h>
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

namespace engine_test {

inline std::filesystem::path g_folder;

inline std::filesystem::path TraceFile() { return g_folder / "trace.log"; }
inline std::string Trace() {
  std::ifstream in(TraceFile(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The folder of the engine library, where the server looks for the hub.
inline std::string EngineFolder() {
  OLECHAR folder[520] = {};
  kRecGetDllPathW(folder, 520);
  return tav::ToUtf8(folder);
}
inline std::string HubPath() { return EngineFolder() + "libDuskmere.so"; }
inline bool HubLoaded() {
  void* handle = dlopen(HubPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}
inline bool EngineStarted() {
  int ms = 0;
  return kRecGetTimeOut(0, &ms) == quenbase::REC_OK;
}

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrelix_engine_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    g_folder = pattern;
    setenv("TAVRELIX_REGISTRY", (g_folder / "registry").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_folder / "config").c_str(), 1);
    const auto ini = g_folder / "morlisk_log.ini";
    std::ofstream(ini) << "[Log]\nEnabled=1\nLevel=6\nFile=" << TraceFile().string() << "\n";
    ASSERT_EQ(MorliskInit(ini.c_str()), 1);
    m_module = LoadLibraryW(tav::ToUtf16(TAVRELIX_MODULE).c_str());
    ASSERT_NE(m_module, nullptr);
    ASSERT_EQ(reinterpret_cast<HRESULT (*)()>(GetProcAddress(m_module, "DllRegisterServer"))(), S_OK);
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    if (m_module) FreeLibrary(m_module);
    MorliskRelease();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
  }

 private:
  HMODULE m_module = nullptr;
};
inline ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

inline HRESULT CreateEngine(IEngine** engine) {
  return CoCreateInstance(CLSID_Engine, nullptr, CLSCTX_INPROC_SERVER, IID_IEngine, reinterpret_cast<void**>(engine));
}
inline HRESULT InitEngine(IEngine* engine, const OLECHAR* company, const OLECHAR* product) {
  BSTR c = SysAllocString(company), p = SysAllocString(product);
  HRESULT hr = engine->Init(c, p);
  SysFreeString(c);
  SysFreeString(p);
  return hr;
}

// A COM object of the test's own that lives on its stack (its references are not counted).
// It answers for IUnknown, IDispatch and iid (Interface's own unless given); IDispatch's
// members answer E_NOTIMPL unless the test overrides Invoke.
template <class Interface>
struct StackObject : Interface {
  explicit StackObject(const IID& iid = IidOf<Interface>()) : iid(iid) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != iid) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<Interface*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  const IID iid;
};

}  // namespace engine_test
