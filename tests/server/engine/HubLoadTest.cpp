// Init with the hub missing from the engine library's folder, then with a library there
// that lacks the hub's entry, then with the hub itself; and with a hub whose steps fail. The
// tests run with a copy of the engine library in a folder of their own (LD_LIBRARY_PATH),
// where they place the hub.
#include <filesystem>

#include "EngineClient.h"

namespace {

using namespace engine_test;

// Puts a copy of source at the hub's place, as a new file (never rewriting one that may be
// mapped); a null source removes it.
void PlaceHub(const char* source) {
  const std::filesystem::path target = HubPath();
  std::filesystem::remove(target);
  if (!source) return;
  const std::filesystem::path temp = target.string() + ".new";
  std::filesystem::copy_file(source, temp, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(temp, target);
}

TEST(HubLoading, MissingHubAndMissingEntryFailUntilTheHubIsThere) {
  ASSERT_NE(EngineFolder(), std::filesystem::path(REAL_HUB).parent_path().string() + "/")
      << "the engine library must be the test's own copy";
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  IEngine* engine = nullptr;
  ASSERT_EQ(CreateEngine(&engine), S_OK);

  PlaceHub(nullptr);
  EXPECT_EQ(InitEngine(engine, u"Maker", u"Product"), static_cast<HRESULT>(0x8004C408u));
  EXPECT_NE(Trace().find("Engine.Init: Loading of Duskmere.dll has been failed! path="), std::string::npos);

  PlaceHub(NO_ENTRY_HUB);
  EXPECT_EQ(InitEngine(engine, u"Maker", u"Product"), static_cast<HRESULT>(0x8004C409u));
  EXPECT_NE(Trace().find("Engine.Init: EXFN_DLLGETCLASSOBJECT isn't found in Duskmere.dll!"), std::string::npos);
  EXPECT_FALSE(HubLoaded());
  EXPECT_FALSE(EngineStarted());

  PlaceHub(REAL_HUB);
  EXPECT_EQ(InitEngine(engine, u"Maker", u"Product"), S_OK);
  EXPECT_TRUE(HubLoaded());
  engine->Release();
  EXPECT_FALSE(HubLoaded());
  PlaceHub(nullptr);
  CoUninitialize();
}

TEST(HubLoading, AFailingHubStepUnwindsTheHubAndStartsNoEngine) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  ASSERT_FALSE(HubLoaded());
  PlaceHub(STUB_HUB);
  // Held by the test, the stub stays loaded across the engine's unloading and keeps its counts.
  void* stub = dlopen(HubPath().c_str(), RTLD_NOW);
  ASSERT_NE(stub, nullptr);
  auto reset = reinterpret_cast<void (*)(const char*)>(dlsym(stub, "StubHubReset"));
  auto added = reinterpret_cast<const char* (*)()>(dlsym(stub, "StubHubAdded"));
  auto uninits = reinterpret_cast<int (*)()>(dlsym(stub, "StubHubUninits"));
  auto live = reinterpret_cast<int (*)()>(dlsym(stub, "StubHubLive"));
  ASSERT_TRUE(reset && added && uninits && live);
  const HRESULT kStubFailure = static_cast<HRESULT>(0x80040A01u);

  struct Case {
    const char* failAt;
    const char* record;
    const char* added;
    int uninits;  // the hub object is stopped once it was made
  } cases[] = {
      {"Create", "Engine.Init: Creating of Duskmere has been failed! ", "", 0},
      {"Init", "Engine.Init: IDuskmere.Init has been failed! ", "", 1},
      {"GetParams", "Engine.Init: IDuskmere.GetParams has been failed! ", "", 1},
      {"cwfpf", "Engine.Init: IParams.AddParam(DMPROP_COMMON_WFPROP_FLAGS) has been failed! ", "", 1},
      {"uilang", "Engine.Init: IParams.AddParam(DMPROP_UILANG) has been failed! ", "cwfpf,uappname,uappver,", 1},
      {"uapphwnd", "Engine.Init: IParams.AddParam(DMPROP_USRAPP_HWND) has been failed! ",
       "cwfpf,uappname,uappver,uilang,crsid,", 1},
  };
  IEngine* engine = nullptr;
  ASSERT_EQ(CreateEngine(&engine), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    reset(c.failAt);
    const size_t before = Trace().size();
    EXPECT_EQ(InitEngine(engine, u"Maker", u"Product"), kStubFailure);
    EXPECT_NE(Trace().find(c.record, before), std::string::npos);
    EXPECT_STREQ(added(), c.added);
    EXPECT_EQ(uninits(), c.uninits);
    EXPECT_EQ(live(), 0);  // the hub object and its parameter set are released
    EXPECT_FALSE(EngineStarted());
  }

  // A hub without an event manager: Init still succeeds, without module-state events.
  reset("");
  EXPECT_EQ(InitEngine(engine, u"Maker", u"Product"), S_OK);
  EXPECT_NE(Trace().find("Engine.RegisterEvents: REGISTER_EVENT_HANDLER failed! HRESULT = "), std::string::npos);
  EXPECT_STREQ(added(), "cwfpf,uappname,uappver,uilang,crsid,uapphwnd,");
  EXPECT_TRUE(EngineStarted());
  engine->Release();
  EXPECT_EQ(uninits(), 1);
  EXPECT_EQ(live(), 0);
  EXPECT_FALSE(EngineStarted());

  dlclose(stub);
  PlaceHub(nullptr);
  CoUninitialize();
}

}  // namespace
