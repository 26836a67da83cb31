// Class activation through a registry file of the test's own and a hand-written server.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "test_server.h"

namespace {

// Classes that activation is expected to refuse. SetUp writes nothing at all for CLSID_Unknown;
// the others get entries that fail at different steps, from a missing InprocServer32 key to a
// module that loads but does not know the class.
constexpr CLSID CLSID_Unknown = tav::MakeGuid("6A1C00FF-7E57-4A11-9C0D-0000000000FF");
constexpr CLSID CLSID_MissingModule = tav::MakeGuid("6A1C0010-7E57-4A11-9C0D-000000000010");
constexpr CLSID CLSID_RelativeModule = tav::MakeGuid("6A1C0011-7E57-4A11-9C0D-000000000011");
constexpr CLSID CLSID_NoExport = tav::MakeGuid("6A1C0012-7E57-4A11-9C0D-000000000012");
constexpr CLSID CLSID_NoInproc = tav::MakeGuid("6A1C0013-7E57-4A11-9C0D-000000000013");
constexpr CLSID CLSID_NotInModule = tav::MakeGuid("6A1C0014-7E57-4A11-9C0D-000000000014");

std::u16string Wide(const char* text) { return tav::ToUtf16(text); }

// StringFromGUID2 writes the braced form, so the same text serves both as the key name under CLSID
// and as the value that a ProgID's CLSID key holds.
std::u16string GuidText(REFCLSID clsid) {
  OLECHAR text[TAV_GUID_STRING_CHARS];
  StringFromGUID2(clsid, text, TAV_GUID_STRING_CHARS);
  return text;
}

// A failed ASSERT leaves only this function: the caller goes on with its next entry, but the test
// is already marked as failed.
void SetDefault(const std::u16string& subKey, const std::u16string& text) {
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), REG_SZ, text.c_str(), 0), ERROR_SUCCESS);
}

void RegisterServer(REFCLSID clsid, const std::u16string& module) {
  SetDefault(u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32", module);
}

// RTLD_NOLOAD yields a handle only when the module is already in the process. A successful probe
// still takes a reference, so it has to be closed again, or the probe itself would keep the server
// loaded.
bool ServerLoaded() {
  void* handle = dlopen(TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// The value starts at 0, which neither test class answers, so a call that fails without writing
// cannot be taken for 42 or 7.
LONG ValueOf(ITestValue* object) {
  LONG value = 0;
  EXPECT_EQ(object->GetValue(&value), S_OK);
  return value;
}

// An outer object that aggregates whatever it is given and counts its references.
struct Outer : IUnknown {
  // Only IUnknown is answered here, which makes the outer object the identity of the pair. Other
  // requests go to the inner unknown, and what it hands out counts on this object again.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++count; }
  // Reaching zero deletes nothing, because the object lives on the test's stack; the count is
  // there to be compared.
  STDMETHODIMP_(ULONG) Release() override { return --count; }
  // Null until an aggregated creation fills it. It then owns the one reference to the inner
  // object, which the test must release itself.
  IUnknown* inner = nullptr;
  std::atomic<ULONG> count{1};
};

class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char folder[] = "/tmp/tav-activation-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    // This must come before the first registry write. With a new folder for each test, entries
    // written by one test are not seen by the next.
    setenv("TAVRELIX_REGISTRY", (dir_ + "/registry").c_str(), 1);
    const std::u16string server = Wide(TEST_SERVER);
    RegisterServer(CLSID_TestValue, server);
    // Together these entries form a chain: Tav.TestValue has only a CurVer, which names
    // Tav.TestValue.1, whose CLSID key leads to the class. The ProgID entry is the way back from
    // the class to its name.
    SetDefault(u"CLSID\\" + GuidText(CLSID_TestValue) + u"\\ProgID", u"Tav.TestValue.1");
    SetDefault(u"Tav.TestValue.1\\CLSID", GuidText(CLSID_TestValue));
    SetDefault(u"Tav.TestValue\\CurVer", u"Tav.TestValue.1");
    // This class gets a module but no ProgID, which the ProgIDFromCLSID failure check below
    // depends on.
    RegisterServer(CLSID_TestPlain, server);
    RegisterServer(CLSID_MissingModule, Wide((dir_ + "/libMissing.so").c_str()));
    // The path has no leading slash; creation from it is expected to fail with CO_E_DLLNOTFOUND,
    // just as for an absolute path to a file that is not there.
    RegisterServer(CLSID_RelativeModule, u"bin/libactivation_test_server.so");
    RegisterServer(CLSID_NoExport, Wide(NO_EXPORT_MODULE));
    // The module is the real server and loads normally, but its DllGetClassObject compares against
    // two other CLSIDs and so refuses this one.
    RegisterServer(CLSID_NotInModule, server);
    // The class has a key but no InprocServer32 below it, a different state from having no key,
    // though both are expected to give REGDB_E_CLASSNOTREG.
    SetDefault(u"CLSID\\" + GuidText(CLSID_NoInproc) + u"\\ProgID", u"Tav.NoInproc");
    // The two names point at each other, so a lookup that followed CurVer without a limit would
    // never return.
    SetDefault(u"Tav.Loop.A\\CurVer", u"Tav.Loop.B");
    SetDefault(u"Tav.Loop.B\\CurVer", u"Tav.Loop.A");
    SetDefault(u"Tav.BadClsid\\CLSID", u"not a guid");
  }

  void TearDown() override {
    // The server can leave the process only if the test has released its objects, since
    // DllCanUnloadNow answers S_FALSE while any of them lives.
    CoFreeUnusedLibraries();
    unsetenv("TAVRELIX_REGISTRY");
    std::filesystem::remove_all(dir_);
  }

  std::string dir_;
};

}  // namespace

TEST_F(ActivationTest, CreatesByClsidAndByProgIdThroughCurVer) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Tav.TestValue", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestValue);
  // The lower-case spelling shows that case does not matter, and the name with its version is
  // found without a CurVer step.
  ASSERT_EQ(CLSIDFromProgID(u"tav.testvalue.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestValue);

  // Both classes live in one module, so the different answers, 42 and 7, show that the CLSID
  // selected the right class object.
  ITestValue* value = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&value)), S_OK);
  EXPECT_EQ(ValueOf(value), 42);
  ITestValue* plain = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestPlain, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&plain)), S_OK);
  EXPECT_EQ(ValueOf(plain), 7);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_TestPlain, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&factory)), S_OK);
  factory->Release();

  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestValue, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Tav.TestValue.1");
  // The string comes from the COM task allocator and belongs to the caller; it is freed only after
  // the comparison has copied it.
  CoTaskMemFree(progId);
  value->Release();
  plain->Release();
}

// A registered text longer than a path is read whole (the first read's buffer is a path's).
TEST_F(ActivationTest, TextsLongerThanAPathAreReadWhole) {
  const CLSID clsid = tav::MakeGuid("6A1C0020-7E57-4A11-9C0D-000000000020");
  // This makes 304 characters. It is stored only as a value, since a key could not have so long a
  // name.
  const std::u16string longName = u"Tav." + std::u16string(300, u'x');
  SetDefault(u"CLSID\\" + GuidText(clsid) + u"\\ProgID", longName);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), longName);
  CoTaskMemFree(progId);
}

TEST_F(ActivationTest, FailuresGiveTheirCodesAndClearTheOutPointer) {
  const struct {
    const char* what;
    CLSID clsid;
    DWORD context;
    IID iid;
    HRESULT expected;
  } cases[] = {
      {"unknown class", CLSID_Unknown, CLSCTX_INPROC_SERVER, IidOf<ITestValue>(), REGDB_E_CLASSNOTREG},
      {"no InprocServer32", CLSID_NoInproc, CLSCTX_INPROC_SERVER, IidOf<ITestValue>(), REGDB_E_CLASSNOTREG},
      {"out-of-process only", CLSID_TestValue, CLSCTX_LOCAL_SERVER, IidOf<ITestValue>(), REGDB_E_CLASSNOTREG},
      {"module missing", CLSID_MissingModule, CLSCTX_INPROC_SERVER, IidOf<ITestValue>(), CO_E_DLLNOTFOUND},
      {"relative module path", CLSID_RelativeModule, CLSCTX_INPROC_SERVER, IidOf<ITestValue>(), CO_E_DLLNOTFOUND},
      {"no DllGetClassObject", CLSID_NoExport, CLSCTX_INPROC_SERVER, IidOf<ITestValue>(), CO_E_ERRORINDLL},
      {"class unknown to its module", CLSID_NotInModule, CLSCTX_INPROC_SERVER, IidOf<ITestValue>(),
       CLASS_E_CLASSNOTAVAILABLE},
      {"interface not offered", CLSID_TestValue, CLSCTX_INPROC_SERVER, IID_IDispatch, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    // A non-null start value makes the check below meaningful: null can then come only from the
    // failing call clearing the pointer.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, c.iid, &object), c.expected) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
  }
  void* object = nullptr;
  EXPECT_EQ(CoGetClassObject(CLSID_NotInModule, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  // The two functions report a null out pointer differently: E_INVALIDARG here, E_POINTER from
  // CoCreateInstance.
  EXPECT_EQ(CoGetClassObject(CLSID_TestValue, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(CoCreateInstance(CLSID_TestValue, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);

  // Starting from a real class shows that the failed lookup resets the result to CLSID_NULL.
  CLSID clsid = CLSID_TestValue;
  EXPECT_EQ(CLSIDFromProgID(u"Tav.Nobody", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(clsid, CLSID_NULL);
  EXPECT_EQ(CLSIDFromProgID(u"Tav.Loop.A", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"Tav.BadClsid", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
  // Names no key can have are unknown ProgIDs, not an unreadable registry.
  EXPECT_EQ(CLSIDFromProgID(std::u16string(300, u'P').c_str(), &clsid), CO_E_CLASSSTRING);
  // A high surrogate with no low one after it is not valid UTF-16, so the name has no UTF-8 form.
  const char16_t loneSurrogate[] = {u'P', 0xD800, 0};
  EXPECT_EQ(CLSIDFromProgID(loneSurrogate, &clsid), CO_E_CLASSSTRING);
  // Here the name asked for is a valid key and the impossible one turns up only in its CurVer, so
  // the second step of the lookup has to give the same code.
  SetDefault(u"Tav.LongCurVer\\CurVer", std::u16string(300, u'V'));
  EXPECT_EQ(CLSIDFromProgID(u"Tav.LongCurVer", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
  LPOLESTR progId = reinterpret_cast<LPOLESTR>(0x1);
  EXPECT_EQ(ProgIDFromCLSID(CLSID_TestPlain, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
}

TEST_F(ActivationTest, AggregationIsPassedThroughToTheClassObject) {
  Outer outer;
  void* object = nullptr;
  // The server refuses for two reasons: Plain takes no outer object at all, while Value takes one
  // only when the first interface asked for is IUnknown.
  EXPECT_EQ(CoCreateInstance(CLSID_TestPlain, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_TestValue, &outer, CLSCTX_INPROC_SERVER, IidOf<ITestValue>(), &object),
            CLASS_E_NOAGGREGATION);
  // The pointer received is the inner unknown, which has its own count; the outer count stays at
  // 1.
  ASSERT_EQ(CoCreateInstance(CLSID_TestValue, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  // The inner object's interface counts on the outer object.
  ITestValue* value = nullptr;
  // The outer object forwards the request to the inner unknown, which hands out ITestValue and
  // calls AddRef on it. That call comes back to the outer object and takes its count from 1 to 2.
  ASSERT_EQ(outer.QueryInterface(IID_PPV_ARGS(&value)), S_OK);
  EXPECT_EQ(outer.count, 2u);
  EXPECT_EQ(ValueOf(value), 42);
  value->Release();
  EXPECT_EQ(outer.count, 1u);
  // This is the inner object's last reference, so it is deleted here and its module lock goes with
  // it.
  outer.inner->Release();
}

TEST_F(ActivationTest, UnusedModuleIsFreedOnceItsLastObjectIsGone) {
  // Tests share one process, so a server left over from an earlier one is dropped before the
  // starting state is checked.
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ServerLoaded());
  ITestValue* first = nullptr;
  ITestValue* second = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestValue, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&first)), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_TestPlain, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&second)), S_OK);
  EXPECT_TRUE(ServerLoaded());

  // The server's lock count goes from 2 to 1, so it still answers S_FALSE and the module has to
  // stay.
  first->Release();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ServerLoaded());  // an object is still alive
  EXPECT_EQ(ValueOf(second), 7);
  second->Release();
  // A delay of 0 asks for the unused module to be unloaded at once instead of after a waiting
  // time.
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_FALSE(ServerLoaded());

  // A later creation loads it again.
  ASSERT_EQ(CoCreateInstance(CLSID_TestValue, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&first)), S_OK);
  EXPECT_EQ(ValueOf(first), 42);
  first->Release();
}

TEST_F(ActivationTest, CreationsAndFreeingOnSeveralThreadsAtOnce) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Thread 0 only frees modules, threads 1 and 3 create Value and thread 2 creates Plain, which
    // makes 150 creations competing with 50 attempts to unload. The index is captured by value
    // because the loop goes on changing it.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (t == 0) {
          CoFreeUnusedLibraries();
          continue;
        }
        ITestValue* value = nullptr;
        if (CoCreateInstance(t % 2 ? CLSID_TestValue : CLSID_TestPlain, nullptr, CLSCTX_INPROC_SERVER,
                             IID_PPV_ARGS(&value)) != S_OK) {
          ++failures;
          continue;
        }
        LONG result = 0;
        // The call runs code inside the server module, so it would crash if the module had been
        // unloaded under a live object.
        value->GetValue(&result);
        value->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

TEST_F(ActivationTest, UnreadableRegistryIsReportedAsSuch) {
  // The new content breaks off inside a key name and replaces what SetUp wrote. Reading it as an
  // empty registry would give REGDB_E_CLASSNOTREG or CO_E_CLASSSTRING, so the codes below tell the
  // two cases apart. The temporary stream is closed at the end of the statement, before the first
  // lookup.
  std::ofstream(dir_ + "/registry", std::ios::trunc) << "TAVRELIX REGISTRY 1\n[HKCR\\CLSID";
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestValue, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_READREGDB);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Tav.TestValue", &clsid), REGDB_E_READREGDB);
  LPOLESTR progId = nullptr;
  EXPECT_EQ(ProgIDFromCLSID(CLSID_TestValue, &progId), REGDB_E_READREGDB);
}
