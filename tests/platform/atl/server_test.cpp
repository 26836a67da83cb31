// A server module built on the class library registers itself in the program's private
// registry and is created through class activation by CLSID and by ProgID.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "AtlTestServer.h"
#include "test_interfaces.h"

using namespace ATL;

namespace {

// Loads the test server, lets it register itself and then uses it as a client would: by CLSID and
// by ProgID, directly and through IDispatch, aggregated, and from a second process. Registration
// happens once for the suite and the tests build on it, so the test that unregisters has to run
// after the others. Entry points are reached by loading the module for a single call, whereas
// objects come from COM activation, which does its own loading.
typedef HRESULT(STDAPICALLTYPE* ServerEntry)();

// Loads the server module and calls one of its entry points.
HRESULT CallServer(const char* entry) {
  // A named object keeps the converted path alive until the module has been loaded.
  CA2W path(ATL_TEST_SERVER);
  HMODULE module = LoadLibraryExW(path, nullptr, 0);
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  auto function = reinterpret_cast<ServerEntry>(GetProcAddress(module, entry));
  // An entry point that is not exported gives E_FAIL, which differs from the results the tests
  // expect.
  HRESULT hr = function ? function() : E_FAIL;
  // Gives back only the reference taken above. A module that COM still holds stays loaded with its
  // object counts, which is what lets the unload test query it this way.
  FreeLibrary(module);
  return hr;
}

// The server's DllGetClassObject, called directly.
HRESULT DllGetClassObjectOfServer(REFCLSID clsid, void** ppv) {
  CA2W path(ATL_TEST_SERVER);
  HMODULE module = LoadLibraryExW(path, nullptr, 0);
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  auto function = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  // The module reference is dropped before returning, so a factory obtained here would be usable
  // only while something else kept the module loaded. The one caller asks for a class the server
  // does not have.
  HRESULT hr = function ? function(clsid, IID_IClassFactory, ppv) : E_FAIL;
  FreeLibrary(module);
  return hr;
}

// Reads a string under HKEY_CLASSES_ROOT, the default value when name is null. A failed read gives
// the text <missing>, so that an absent value can be told from an empty one; DllSurrogate below is
// expected to exist and be empty.
std::u16string DefaultValue(const char16_t* path, const char16_t* name = nullptr) {
  char16_t buffer[1024] = {};
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CLASSES_ROOT, path, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return u"<missing>";
  return buffer;
}

bool KeyExists(const char16_t* path) {
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &hkey) != ERROR_SUCCESS) return false;
  RegCloseKey(hkey);
  return true;
}

// A macro rather than a constant, so the compiler can join it to a following literal such as the
// InprocServer32 suffix.
#define COUNTER_KEY u"CLSID\\{5B1E0A01-0000-4000-8000-00000000D101}"
#define APPID_KEY u"AppID\\{5B1E0A01-0000-4000-8000-00000000D200}"

class Server : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(CallServer("DllRegisterServer"), S_OK); }
  // Lets COM unload the server once no test holds an object from it.
  static void TearDownTestSuite() { CoFreeUnusedLibraries(); }
};

TEST_F(Server, RegistersItsScriptsAndTypeLibrary) {
  // Converted from the same path that CallServer loads, since the server is expected to register
  // its own location.
  const std::u16string module = std::u16string(CA2W(ATL_TEST_SERVER));
  struct {
    const char16_t* key;
    const char16_t* name;
    std::u16string expected;
  } values[] = {
      {APPID_KEY, nullptr, u"AtlTestServer"},
      {APPID_KEY, u"DllSurrogate", u""},
      {u"AppID\\AtlTestServer.DLL", u"AppID", u"{5B1E0A01-0000-4000-8000-00000000D200}"},
      {u"AtlTest.Counter\\CurVer", nullptr, u"AtlTest.Counter.1"},
      {u"AtlTest.Counter.1\\CLSID", nullptr, u"{5B1E0A01-0000-4000-8000-00000000D101}"},
      {COUNTER_KEY, nullptr, u"AtlCounter Class"},
      {COUNTER_KEY u"\\InprocServer32", nullptr, module},
      {COUNTER_KEY u"\\InprocServer32", u"ThreadingModel", u"Both"},
      {COUNTER_KEY, u"AppID", u"{5B1E0A01-0000-4000-8000-00000000D200}"},
      {COUNTER_KEY u"\\TypeLib", nullptr, u"{5B1E0A01-0000-4000-8000-00000000D000}"},
      {u"AtlTest.Greeter.1\\CLSID", nullptr, u"{5B1E0A01-0000-4000-8000-00000000D102}"},
  };
  // Each row is checked even if an earlier one fails, with the key named in the trace.
  for (const auto& v : values) {
    SCOPED_TRACE(tav::ToUtf8(v.key));
    EXPECT_EQ(DefaultValue(v.key, v.name), v.expected);
  }
  // Programmable is a bare marker key, so only its existence is checked.
  EXPECT_TRUE(KeyExists(COUNTER_KEY u"\\Programmable"));
  EXPECT_TRUE(KeyExists(u"TypeLib\\{5B1E0A01-0000-4000-8000-00000000D000}"));
}

TEST_F(Server, CreatesClassesByClsidAndProgId) {
  CComPtr<IAtlCounter> byClsid;
  ASSERT_EQ(byClsid.CoCreateInstance(CLSID_AtlCounter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  CLSID clsid{};
  // This ProgID carries no version number; the versioned one is AtlTest.Counter.1.
  ASSERT_EQ(CLSIDFromProgID(u"AtlTest.Counter", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_AtlCounter);
  CComPtr<IAtlCounter> byProgId;
  ASSERT_EQ(byProgId.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  EXPECT_NE(byClsid.p, byProgId.p);  // an ordinary factory makes a new object each time

  LONG total = 0;
  // A new counter starts at 0, so adding 3 two times gives 6.
  EXPECT_EQ(byClsid->Add(3, 2, &total), S_OK);
  EXPECT_EQ(total, 6);

  // Starts as a non-null value so that the null check below proves the callee cleared it. The same
  // trick is used for the other refused calls.
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObjectOfServer(IID_Unused, &pv), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(pv, nullptr);
}

TEST_F(Server, SingletonClassGivesEveryClientTheSameObject) {
  CComPtr<IAtlGreeter> first, second;
  ASSERT_EQ(first.CoCreateInstance(CLSID_AtlGreeter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  ASSERT_EQ(second.CoCreateInstance(CLSID_AtlGreeter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  EXPECT_EQ(first.p, second.p);
  CComBSTR text;
  EXPECT_EQ(first->Greet(CComBSTR(u"you"), &text), S_OK);
  EXPECT_EQ(text, CComBSTR(u"Hello, you"));

  // Any non-null outer object will do here, because the shared object must refuse to become part
  // of another one.
  CComPtr<IUnknown> outer = first.p;
  IUnknown* inner = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_AtlGreeter, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&inner)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(inner, nullptr);
}

TEST_F(Server, AggregatableClassAcceptsAnOuterAskingForIUnknownOnly) {
  // Declared first and therefore released last: an aggregated object refers to its outer without
  // holding a reference, so the outer has to outlive it.
  CComPtr<IAtlGreeter> outer;
  ASSERT_EQ(outer.CoCreateInstance(CLSID_AtlGreeter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  CComPtr<IUnknown> inner;
  // Aggregation must ask for IUnknown, since the outer needs the inner object's own IUnknown to
  // control its lifetime.
  ASSERT_EQ(CoCreateInstance(CLSID_AtlCounter, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&inner)),
            S_OK);
  CComPtr<IAtlCounter> counter;
  // Asked of the inner object's own IUnknown, which answers from the counter's map. The pointer
  // obtained here passes later queries on to the outer.
  ASSERT_EQ(inner->QueryInterface(&counter), S_OK);
  CComPtr<IAtlGreeter> viaCounter;
  ASSERT_EQ(counter->QueryInterface(&viaCounter), S_OK);  // the contained object asks its outer
  EXPECT_EQ(viaCounter.p, outer.p);

  IAtlCounter* refused = reinterpret_cast<IAtlCounter*>(1);
  // The same class and outer as above, so the requested interface alone causes the refusal.
  EXPECT_EQ(CoCreateInstance(CLSID_AtlCounter, outer, CLSCTX_INPROC_SERVER, IID_IAtlCounter,
                             reinterpret_cast<void**>(&refused)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);
}

TEST_F(Server, DispatchAnswersNamesAndInvokesThroughTheTypeLibrary) {
  CComPtr<IDispatch> counter;
  ASSERT_EQ(counter.CoCreateInstance(CLSID_AtlCounter, nullptr, CLSCTX_INPROC_SERVER), S_OK);

  UINT count = 0;
  EXPECT_EQ(counter->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  CComPtr<ITypeInfo> info;
  EXPECT_EQ(counter->GetTypeInfo(0, 0, &info), S_OK);
  ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
  // There is one type description, at index 0, so index 1 is already out of range.
  EXPECT_EQ(counter->GetTypeInfo(1, 0, &none), DISP_E_BADINDEX);
  EXPECT_EQ(none, nullptr);

  // The casts are needed because GetIDsOfNames takes pointers to non-const text.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Add"), const_cast<LPOLESTR>(u"Count"),
                      const_cast<LPOLESTR>(u"Nothing")};
  DISPID ids[3] = {};
  ASSERT_EQ(counter->GetIDsOfNames(IID_NULL, names, 1, 0, ids), S_OK);
  // The ids 2 for Add and 1 for Count are the ones passed to Invoke below.
  EXPECT_EQ(ids[0], 2);
  ASSERT_EQ(counter->GetIDsOfNames(IID_NULL, names + 1, 1, 0, ids + 1), S_OK);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(counter->GetIDsOfNames(IID_NULL, names + 2, 1, 0, ids + 2), DISP_E_UNKNOWNNAME);

  // Count = 10, then Add(5) with the optional times left out, then read Count back.
  CComVariant ten(10);
  // A property put has to pass its new value as an argument named DISPID_PROPERTYPUT, hence one
  // argument and one named argument.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS putParams = {&ten, &put, 1, 1};
  EXPECT_EQ(counter->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr), S_OK);
  CComVariant five(5), result;
  DISPPARAMS addParams = {&five, nullptr, 1, 0};
  EXPECT_EQ(counter->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &addParams, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  // 10 + 5 * 1 = 15, so the omitted times was filled in as 1.
  EXPECT_EQ(result.lVal, 15);
  DISPPARAMS noArgs = {nullptr, nullptr, 0, 0};
  // Without clearing, the 15 left by Add would satisfy the next check even if the read stored
  // nothing.
  result.Clear();
  EXPECT_EQ(counter->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &noArgs, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal, 15);

  // The interface argument of Invoke is reserved and must be IID_NULL; the id and flags are valid
  // here, so it alone causes the error.
  EXPECT_EQ(counter->Invoke(1, IidOf<ITestA>(), 0, DISPATCH_PROPERTYGET, &noArgs, &result, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(counter->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &noArgs, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

TEST_F(Server, ErrorsCarryTheClassProgIdAndInterface) {
  CComPtr<IAtlCounter> counter;
  ASSERT_EQ(counter.CoCreateInstance(CLSID_AtlCounter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  EXPECT_EQ(counter->put_Count(-1), E_INVALIDARG);
  CComPtr<IErrorInfo> error;
  // Error information belongs to the thread and is removed by reading it, so it is fetched right
  // after the failed call.
  ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
  CComBSTR source, description;
  GUID guid{};
  error->GetSource(&source);
  error->GetDescription(&description);
  error->GetGUID(&guid);
  EXPECT_EQ(source, CComBSTR(u"AtlTest.Counter.1"));
  EXPECT_EQ(description, CComBSTR(u"Count must not be negative"));
  EXPECT_EQ(guid, IID_IAtlCounter);

  CComQIPtr<ISupportErrorInfo> support(counter);
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IAtlCounter), S_OK);
  // The class reports rich errors for IAtlCounter alone, and the answer for another interface is
  // S_FALSE rather than a failure code.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(Server, ClassInformationNamesTheCoclassAndItsDefaultSource) {
  CComPtr<IAtlCounter> counter;
  ASSERT_EQ(counter.CoCreateInstance(CLSID_AtlCounter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  CComQIPtr<IProvideClassInfo2> classInfo(counter);
  ASSERT_TRUE(classInfo);
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(classInfo->GetClassInfo(&info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, CLSID_AtlCounter);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  // The attributes belong to the type information and must be handed back to it, after their last
  // use.
  info->ReleaseTypeAttr(attr);

  GUID source{};
  EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, DIID_DAtlCounterEvents);
  // 7 is not a GUID kind the class knows. source still holds the events id from the call above, so
  // the next check shows that a refused call resets it.
  EXPECT_EQ(classInfo->GetGUID(7, &source), E_INVALIDARG);
  EXPECT_EQ(source, GUID_NULL);
  EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
}

TEST_F(Server, ModuleCanUnloadOnlyWithoutLiveObjects) {
  // Holds only if earlier tests have released every object they created.
  EXPECT_EQ(CallServer("DllCanUnloadNow"), S_OK);
  {
    // The inner block releases the counter before the module is asked again.
    CComPtr<IAtlCounter> counter;
    ASSERT_EQ(counter.CoCreateInstance(CLSID_AtlCounter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    EXPECT_EQ(CallServer("DllCanUnloadNow"), S_FALSE);
  }
  EXPECT_EQ(CallServer("DllCanUnloadNow"), S_OK);
  {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_AtlGreeter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(CallServer("DllCanUnloadNow"), S_FALSE);  // a client holds the class object
  }
  EXPECT_EQ(CallServer("DllCanUnloadNow"), S_OK);
}

// A client process registered by another one makes a call and exits: the type
// information its module holds is released at exit, after the type-library cache's
// own statics would be gone.
TEST_F(Server, AnotherProcessCallsTheServerAndExitsCleanly) {
  const int status = std::system(ATL_EXIT_CLIENT);
  // The exit code has a meaning only if the process ended normally, so this is asserted first.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs last in the suite: unregistration removes what registration wrote.
TEST_F(Server, ZUnregistersEverythingItRegistered) {
  ASSERT_EQ(CallServer("DllUnregisterServer"), S_OK);
  // Covers both ProgID forms of the counter, the class keys, both AppID keys and the type library.
  for (const char16_t* key : {COUNTER_KEY, u"AtlTest.Counter", u"AtlTest.Counter.1", u"AtlTest.Greeter",
                              u"CLSID\\{5B1E0A01-0000-4000-8000-00000000D102}", APPID_KEY,
                              u"AppID\\AtlTestServer.DLL", u"TypeLib\\{5B1E0A01-0000-4000-8000-00000000D000}"}) {
    EXPECT_FALSE(KeyExists(key)) << tav::ToUtf8(key);
  }
  // These parent keys are shared with other classes and must survive.
  EXPECT_TRUE(KeyExists(u"CLSID"));  // NoRemove
  EXPECT_TRUE(KeyExists(u"AppID"));
  CComPtr<IAtlCounter> counter;
  // With its CLSID key gone, the class can no longer be found for activation.
  EXPECT_EQ(counter.CoCreateInstance(CLSID_AtlCounter, nullptr, CLSCTX_INPROC_SERVER), REGDB_E_CLASSNOTREG);
  // The second round ends with unregistration, so the suite leaves the server unregistered.
  ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);  // registering again works
  ASSERT_EQ(CallServer("DllUnregisterServer"), S_OK);
}

}  // namespace
