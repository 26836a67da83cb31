// The server module through the registry and class activation, as a client uses
// it.
#include <string>
#include <thread>
#include <vector>

#include "ServerFixture.h"

using namespace server_test;

namespace {

constexpr CLSID kUnknownClass = tav::MakeGuid("5B0D1E2A-3C4F-4A6B-8D7E-9F0A1B2C3D4E");
const std::u16string kEngineKey = u"CLSID\\{839267A9-694B-466D-AF5A-AD0053F6EA4E}";
const std::u16string kImageInfoKey = u"CLSID\\{07EC36CE-59F0-4C54-A32B-2CA546461AF1}";
const std::u16string kAppIdKey = u"AppID\\{7FC6FFFF-BA8F-40B7-8909-A247E58145FB}";

// Any failure to open the key counts as absent, not just a missing key.
bool KeyExists(const std::u16string& key) {
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return false;
  RegCloseKey(hkey);
  return true;
}

// A text value (the default one for a null name); "<missing>" when it cannot be
// read.
std::u16string Text(const std::u16string& key, const char16_t* name = nullptr) {
  char16_t buffer[1024] = {};
  // The size is in bytes, not in characters, as the registry functions expect.
  DWORD size = sizeof buffer;
  // The filter accepts string values alone, so a value of another type also reads as "<missing>".
  // That text differs from an empty value, which DllSurrogate is expected to have.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return u"<missing>";
  return buffer;
}

struct ExpectedValue {
  std::u16string key;
  const char16_t* name;
  std::u16string text;
};

// The expected values under HKEY_CLASSES_ROOT. The module path comes from TAVRELIX_MODULE, the
// same one the fixture loads, and the two classes differ in threading model: Both for the engine,
// Apartment for the image info.
std::vector<ExpectedValue> ScriptValues() {
  const std::u16string module = tav::ToUtf16(TAVRELIX_MODULE);
  const std::u16string appId = u"{7FC6FFFF-BA8F-40B7-8909-A247E58145FB}";
  const std::u16string libId = u"{DCDC23E2-2268-4235-8E21-BD2DE128C88D}";
  return {
      {kAppIdKey, nullptr, u"Tavrelix"},
      {kAppIdKey, u"DllSurrogate", u""},
      {u"AppID\\Tavrelix.DLL", u"AppID", appId},
      {u"Tavrelix.Engine.19", nullptr, u"Tavrelix Engine Object"},
      {u"Tavrelix.Engine.19\\CLSID", nullptr, u"{839267A9-694B-466D-AF5A-AD0053F6EA4E}"},
      {u"Tavrelix.Engine", nullptr, u"Tavrelix Engine Object"},
      {u"Tavrelix.Engine\\CLSID", nullptr, u"{839267A9-694B-466D-AF5A-AD0053F6EA4E}"},
      {u"Tavrelix.Engine\\CurVer", nullptr, u"Tavrelix.Engine.19"},
      {kEngineKey, nullptr, u"Tavrelix Engine Object"},
      {kEngineKey, u"AppID", appId},
      {kEngineKey + u"\\ProgID", nullptr, u"Tavrelix.Engine.19"},
      {kEngineKey + u"\\VersionIndependentProgID", nullptr, u"Tavrelix.Engine"},
      {kEngineKey + u"\\InprocServer32", nullptr, module},
      {kEngineKey + u"\\InprocServer32", u"ThreadingModel", u"Both"},
      {kEngineKey + u"\\TypeLib", nullptr, libId},
      {u"Tavrelix.ImageInfo.19", nullptr, u"Tavrelix ImageInfo Object"},
      {u"Tavrelix.ImageInfo.19\\CLSID", nullptr, u"{07EC36CE-59F0-4C54-A32B-2CA546461AF1}"},
      {u"Tavrelix.ImageInfo", nullptr, u"Tavrelix ImageInfo Object"},
      {u"Tavrelix.ImageInfo\\CurVer", nullptr, u"Tavrelix.ImageInfo.19"},
      {kImageInfoKey, nullptr, u"Tavrelix ImageInfo Object"},
      {kImageInfoKey, u"AppID", appId},
      {kImageInfoKey + u"\\ProgID", nullptr, u"Tavrelix.ImageInfo.19"},
      {kImageInfoKey + u"\\VersionIndependentProgID", nullptr, u"Tavrelix.ImageInfo"},
      {kImageInfoKey + u"\\InprocServer32", nullptr, module},
      {kImageInfoKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {kImageInfoKey + u"\\TypeLib", nullptr, libId},
  };
}

// Keys the scripts write that unregistration removes (the AppID and CLSID
// parents stay).
const std::vector<std::u16string> kScriptKeys = {
    kAppIdKey,  u"AppID\\Tavrelix.DLL",   u"Tavrelix.Engine.19", u"Tavrelix.Engine",
    kEngineKey, u"Tavrelix.ImageInfo.19", u"Tavrelix.ImageInfo", kImageInfoKey,
};

// The interface asked for follows from the pointer's type unless the caller names another, so the
// cast to void** matches what is returned.
template <class T>
HRESULT Create(REFCLSID clsid, T** out, IUnknown* outer = nullptr, REFIID iid = IidOf<T>()) {
  return CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(out));
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes behind each match, so overlapping matches are not counted: "aa" occurs once
  // in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace

TEST(Registration, WritesTheScriptsAndUnregistrationRemovesThem) {
  // Reads what the fixture's registration wrote, before this test changes anything.
  for (const auto& v : ScriptValues())
    EXPECT_EQ(Text(v.key, v.name), v.text) << tav::ToUtf8(v.key) << " " << (v.name ? tav::ToUtf8(v.name) : "@");
  EXPECT_TRUE(KeyExists(kEngineKey + u"\\Programmable"));

  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  for (const auto& key : kScriptKeys) EXPECT_FALSE(KeyExists(key)) << tav::ToUtf8(key);
  EXPECT_TRUE(KeyExists(u"AppID"));
  EXPECT_TRUE(KeyExists(u"CLSID"));
  ITypeLib* lib = nullptr;
  // The type library registration has to be gone too, not just the script keys.
  EXPECT_NE(LoadRegTypeLib(LIBID_Tavrelix, 9, 0, 0, &lib), S_OK);
  if (lib) lib->Release();

  // Registering again restores everything (and leaves the server registered for
  // the rest).
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  for (const auto& v : ScriptValues()) EXPECT_EQ(Text(v.key, v.name), v.text) << tav::ToUtf8(v.key);
}

TEST(Registration, RegistersTheTypeLibrary) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadRegTypeLib(LIBID_Tavrelix, 9, 0, 0, &lib), S_OK);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IImageInfo, &info), S_OK);
  if (info) info->Release();
  info = nullptr;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IEngine, &info), S_OK);
  if (info) info->Release();
  lib->Release();
}

TEST(Registration, FailsWithTheFirstFailingResultWhenTheRegistryCannotBeWritten) {
  // A registry file below a plain file can never be created.
  const auto blocker = g_folder / "blocker";
  std::ofstream(blocker) << "x";
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = getenv("TAVRELIX_REGISTRY");
  setenv("TAVRELIX_REGISTRY", (blocker / "registry").c_str(), 1);
  const HRESULT hr = CallExport("DllRegisterServer");
  // Restored before the checks, so the tests that follow find the real registry file whatever the
  // result was.
  setenv("TAVRELIX_REGISTRY", saved.c_str(), 1);
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  // The facility shows that a Win32 error code was wrapped into the HRESULT instead of being
  // replaced by a general failure.
  EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32) << std::hex << hr;
}

TEST(ClassObjects, AnUnknownClassIsNotAvailable) {
  // Starts non-null so that the check below proves the failing call cleared the output.
  IClassFactory* factory = reinterpret_cast<IClassFactory*>(1);
  auto getClassObject = Export<LPFNGETCLASSOBJECT>("DllGetClassObject");
  EXPECT_EQ(getClassObject(kUnknownClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  ASSERT_EQ(getClassObject(CLSID_Engine, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  factory->Release();
}

TEST(Engine, IsOneObjectPerProcessThatDiesWithItsLastClient) {
  const size_t start = TraceSize();
  IEngine* first = nullptr;
  IEngine* second = nullptr;
  ASSERT_EQ(Create(CLSID_Engine, &first), S_OK);
  ASSERT_EQ(Create(CLSID_Engine, &second), S_OK);
  // Both creations hand out the same pointer, yet each holds its own reference, so two releases
  // are needed.
  EXPECT_EQ(first, second);
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_FALSE);

  first->Release();
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_FALSE) << "a client still holds the engine";
  // The destructor must not have run after the first release, since the second client still holds
  // the object.
  EXPECT_EQ(Count(TraceSince(start), "CEngine.~CEngine Return 0"), 0u);
  second->Release();
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);
  // A snapshot of the first life. The later counts start from the same offset, so they expect 2
  // for two engines.
  const std::string firstLife = TraceSince(start);
  EXPECT_EQ(Count(firstLife, "CEngine.CEngine Return 0"), 1u);
  EXPECT_EQ(Count(firstLife, "CEngine.FinalConstruct Return 0"), 1u);
  EXPECT_EQ(Count(firstLife, "S102 CEngine.FinalRelease"), 1u);
  EXPECT_EQ(Count(firstLife, "CEngine.~CEngine Return 0"), 1u);

  // A new creation makes a new engine.
  IUnknown* third = nullptr;
  ASSERT_EQ(Create(CLSID_Engine, &third), S_OK);
  EXPECT_EQ(Count(TraceSince(start), "CEngine.CEngine Return 0"), 2u);
  third->Release();
  EXPECT_EQ(Count(TraceSince(start), "CEngine.~CEngine Return 0"), 2u);
}

TEST(Engine, CreationsAndLastReleasesOnManyThreadsStayBalanced) {
  const size_t start = TraceSize();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) {
        IEngine* a = nullptr;
        IEngine* b = nullptr;
        // While a is held the engine cannot die, so b must be the same object. If the first
        // creation fails, b stays null, which is why the releases below are guarded.
        if (Create(CLSID_Engine, &a) != S_OK || Create(CLSID_Engine, &b) != S_OK || a != b) ADD_FAILURE();
        if (a) a->Release();
        if (b) b->Release();
      }
    });
  for (auto& thread : threads) thread.join();
  const std::string lines = TraceSince(start);
  // How many engines are made depends on how the threads interleave. The test therefore asks for
  // at least one and for as many destructions as constructions.
  const size_t made = Count(lines, "CEngine.CEngine Return 0");
  EXPECT_GE(made, 1u);
  EXPECT_EQ(Count(lines, "CEngine.~CEngine Return 0"), made);
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);
}

TEST(Engine, RefusesAggregationAndImageInfoAcceptsIt) {
  // A minimal outer object for aggregation: it answers for IUnknown itself and passes other
  // interfaces to the inner object, so inner must be set before it is asked for one. It lives on
  // the stack, hence the constant reference counts.
  struct Outer : IUnknown {
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
      }
      return inner->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    IUnknown* inner = nullptr;
  } outer;

  IUnknown* engine = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(Create(CLSID_Engine, &engine, &outer), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(engine, nullptr);

  // Under aggregation COM lets a creator ask for IUnknown alone. The type of outer.inner makes
  // Create do so, and the result is the inner object's own IUnknown.
  ASSERT_EQ(Create(CLSID_ImageInfo, &outer.inner, &outer), S_OK);
  IImageInfo* info = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IImageInfo, reinterpret_cast<void**>(&info)), S_OK);
  IUnknown* identity = nullptr;
  // Asked through one of its interfaces, the inner object must pass the query to the outer one, or
  // a client would see two identities.
  ASSERT_EQ(info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "the aggregated object answers for its outer object";
  LONG width = 0;
  EXPECT_EQ(info->get_Width(&width), S_OK);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_FALSE);
  // The references behind info and identity were counted on the outer object, whose counts are
  // constants. The one held in outer.inner is what keeps the inner object alive.
  outer.inner->Release();
  EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);
}

TEST(ErrorInformation, CarriesTheInterfaceTheProgIdAndTheEngineText) {
  IImageInfo* info = nullptr;
  ASSERT_EQ(Create(CLSID_ImageInfo, &info), S_OK);
  // Removes older error information, so what is read below belongs to the failing call.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(info->get_Height(nullptr), E_POINTER);
  ErrorInfoFields fields = TakeErrorInfo();
  ASSERT_TRUE(fields.present);
  EXPECT_EQ(fields.guid, IID_IImageInfo);
  EXPECT_EQ(fields.source, u"Tavrelix.ImageInfo.19");
  EXPECT_EQ(fields.description, EngineText(E_POINTER));

  // A success sets nothing.
  LONG height = 0;
  EXPECT_EQ(info->get_Height(&height), S_OK);
  // TakeErrorInfo cleared the previous error when it read it, so anything present here would come
  // from the successful call.
  EXPECT_FALSE(TakeErrorInfo().present);

  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(info->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IImageInfo), S_OK);
  // Support is reported for the object's own interface alone: IDispatch and the other class's
  // interface get S_FALSE.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IEngine), S_FALSE);
  support->Release();
  info->Release();

  IEngine* engine = nullptr;
  ASSERT_EQ(Create(CLSID_Engine, &engine), S_OK);
  BSTR text = nullptr;
  // The engine was created but not initialized, so the call fails, and its error information must
  // name the engine's interface and ProgID.
  EXPECT_EQ(engine->SaveSettings(text), TAVR_E_ENGINEINITFAILED);
  fields = TakeErrorInfo();
  ASSERT_TRUE(fields.present);
  EXPECT_EQ(fields.guid, IID_IEngine);
  EXPECT_EQ(fields.source, u"Tavrelix.Engine.19");
  EXPECT_EQ(fields.description, EngineText(TAVR_E_ENGINEINITFAILED));
  engine->Release();
}

TEST(Tracing, ANullOutputWritesEntryErrorRecordAndExit) {
  IImageInfo* info = nullptr;
  ASSERT_EQ(Create(CLSID_ImageInfo, &info), S_OK);
  // Taken after the creation, and the text is read before the release, so construction and
  // destruction lines stay out of the counts.
  const size_t start = TraceSize();
  EXPECT_EQ(info->get_Width(nullptr), E_POINTER);
  const std::string lines = TraceSince(start);
  info->Release();

  const size_t entry = lines.find("L6 [0]-> ImageInfo.get_Width( Width=0x0 ); (ImageInfo:");
  const size_t record = lines.find("S101 ImageInfo.get_Width: invalid parameter! (ImageInfo:");
  const size_t exit = lines.find("L6 [0]<  ImageInfo.get_Width Return 0x80004003 (ImageInfo:");
  ASSERT_NE(entry, std::string::npos) << lines;
  ASSERT_NE(record, std::string::npos) << lines;
  ASSERT_NE(exit, std::string::npos) << lines;
  // Finding the lines is not enough: the error record has to lie between entry and exit.
  EXPECT_LT(entry, record);
  EXPECT_LT(record, exit);
  EXPECT_EQ(Count(lines, "S101 "), 1u);
  // One newline per line: the entry, the record and the exit, with nothing else written.
  EXPECT_EQ(Count(lines, "\n"), 3u) << lines;
}

TEST(Tracing, TheModuleRecordsItsLoad) {
  // Reads from the start of the file because the module was loaded in the environment's SetUp,
  // before any test could note an offset.
  EXPECT_NE(TraceSince(0).find("S102 Tavrelix has been loaded. (DllExports:"), std::string::npos);
}

TEST(Tracing, ConstructionWritesAnEmptyArgumentListAndItsResult) {
  const size_t start = TraceSize();
  IImageInfo* info = nullptr;
  ASSERT_EQ(Create(CLSID_ImageInfo, &info), S_OK);
  info->Release();
  // Read after the release, so the text covers the destructor as well.
  const std::string lines = TraceSince(start);
  // The two spaces are what the entry format leaves when there is no argument text between them.
  EXPECT_NE(lines.find("[0]-> CImageInfo.CImageInfo(  );"), std::string::npos) << lines;
  EXPECT_NE(lines.find("S102 CImageInfo.CImageInfo Return 0"), std::string::npos) << lines;
  EXPECT_NE(lines.find("S102 CImageInfo.~CImageInfo Return 0"), std::string::npos) << lines;
}
