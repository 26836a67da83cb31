// Init with the hub missing from the engine library's folder, then with a library there
// that lacks the hub's entry, then with the hub itself. The tests run with a copy of the
// engine library in a folder of their own (LD_LIBRARY_PATH), where they place the hub.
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

}  // namespace
