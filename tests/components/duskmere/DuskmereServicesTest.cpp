// The hub's parameter order and its component service with the module events it raises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Duskmere.h"

// Each test makes its own hub through this entry point, initialises it with a folder, uses the
// services it hands out and ends with Uninit. One test follows the order and removal of
// parameters, the other the events raised when a module is first used and when it is unloaded. The
// services obtained earlier can still be called after Uninit, and the tests use that to see the
// emptied state.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

namespace {

using DM::IP;

// The hub itself is requested here, with no class factory in between. The smart pointer keeps its
// own reference, so the first one is released before Init.
IP<DM::IDuskmere> NewHub(const OLECHAR* folder) {
  DM::IDuskmere* hub = nullptr;
  EXPECT_EQ(DllGetClassObject(DM::CLSID_Duskmere, DM::IID_IDuskmere, reinterpret_cast<void**>(&hub)), S_OK);
  IP<DM::IDuskmere> held(hub);
  if (hub) {
    hub->Release();
    EXPECT_EQ(held->Init(folder), S_OK);
  }
  return held;
}

TEST(HubParams, NamesKeepTheOrderOfTheirFirstAddition) {
  IP<DM::IDuskmere> hub = NewHub(u"/hub/");
  IP<DM::IParams> params;
  ASSERT_EQ(hub->GetParams(&params), S_OK);
  ASSERT_EQ(params->AddParam("zeta", LONG{1}), S_OK);
  ASSERT_EQ(params->AddParam("alpha", u"text"), S_OK);
  // The cast selects the window handle overload, which a bare nullptr would not identify.
  ASSERT_EQ(params->AddParam("mid", static_cast<HWND>(nullptr)), S_OK);
  ASSERT_EQ(params->SetParam("zeta", LONG{2}), S_OK);   // replaced in place
  ASSERT_EQ(params->SetParam("omega", LONG{3}), S_OK);  // added last
  ASSERT_EQ(params->RemoveParam("alpha"), S_OK);
  std::vector<std::string> names;
  LONG count = 0;
  ASSERT_EQ(params->GetParamCount(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    const char* name = nullptr;
    ASSERT_EQ(params->GetParamName(i, &name), S_OK);
    names.emplace_back(name);
  }
  // Four names were added and one removed, so three remain; "mid" moves up from index 2 to 1.
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "mid", "omega"}));
  // Valid indexes are 0 to 2. The preset text shows that a failed call sets the name to null.
  const char* name = "x";
  EXPECT_EQ(params->GetParamName(3, &name), E_INVALIDARG);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(params->GetParamName(-1, &name), E_INVALIDARG);
  EXPECT_EQ(params->GetParamCount(nullptr), E_POINTER);
  EXPECT_EQ(hub->Uninit(), S_OK);
  EXPECT_EQ(params->GetParamCount(&count), S_OK);
  EXPECT_EQ(count, 0);
}

// Records "event:mName" for every "DLMManager" event.
class ModuleWatcher final : public DM::_IDMEventHandler {
 public:
  std::vector<std::string> seen;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The comma expression clears the output before the error is returned.
    if (riid != IID_IUnknown && riid != IidOf<DM::_IDMEventHandler>()) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the stack
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // This count has to match the length of kEvents, since GetEventInfo indexes the array without a
  // check.
  STDMETHODIMP GetEventCount(int* count) override { return *count = 4, S_OK; }
  STDMETHODIMP GetEventInfo(int index, const char** sender, const char** event, void** row) override {
    static const char* const kEvents[] = {"LMStart", "LMReady", "UnloadModule", "LMFailed"};
    *sender = "DLMManager";
    *event = kEvents[index];
    *row = nullptr;
    return S_OK;
  }
  // The narrow text belongs to the value, so it is copied into seen while value still holds it. An
  // event without "mName" is recorded as "(none)".
  STDMETHODIMP OnEvent(IP<DM::_IDMEvent> event, const char* name, void*) override {
    IP<DM::ICVVar> value;
    const char* text = "(none)";
    if (SUCCEEDED(event->GetParam("mName", &value))) value->GetAsStringA(&text);
    seen.push_back(std::string(name) + ":" + text);
    return S_OK;
  }
};

TEST(HubComponents, ModulesReportLoadingOnFirstUseAndUnloadingAtUninit) {
  IP<DM::IDuskmere> hub = NewHub(u"/opt/engine/");
  IP<DM::IDMEventManager> events;
  ASSERT_EQ(hub->GetEventManager(&events), S_OK);
  // The watcher is destroyed before the hub when the test ends, so Uninit has to release the
  // handlers first.
  ModuleWatcher watcher;
  ASSERT_EQ(events->RegisterEventHandler("watcher", IP<DM::_IDMEventHandler>(&watcher)), S_OK);
  IP<DM::IDMDLMManager> components;
  ASSERT_EQ(hub->GetDLMManager(&components), S_OK);
  ASSERT_TRUE(components);

  EXPECT_EQ(components->IsLoaded("Corvane.dll"), S_FALSE);
  // The second creation finds the module loaded and must raise nothing, which leaves a single
  // LMStart and LMReady pair.
  for (int i = 0; i < 2; ++i) {
    DM::ICVVar* value = nullptr;
    ASSERT_EQ(components->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVar, reinterpret_cast<void**>(&value)), S_OK);
    EXPECT_EQ(value->SetAsLong(5), S_OK);
    value->Release();
  }
  EXPECT_EQ(components->IsLoaded("Corvane.dll"), S_OK);
  // The folder loses its trailing slash and is joined to the module name with a backslash.
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"LMStart:/opt/engine\\Corvane.dll",
                                                    "LMReady:/opt/engine\\Corvane.dll"}));
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(components->CreateInstance(GUID_NULL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);

  // Uninit reports the unloading before it lets the handlers go.
  watcher.seen.clear();
  EXPECT_EQ(hub->Uninit(), S_OK);
  // The list was cleared before Uninit, so it holds the unloading alone.
  EXPECT_EQ(watcher.seen, (std::vector<std::string>{"UnloadModule:/opt/engine\\Corvane.dll"}));
  EXPECT_EQ(components->IsLoaded("Corvane.dll"), S_FALSE);
}

}  // namespace
