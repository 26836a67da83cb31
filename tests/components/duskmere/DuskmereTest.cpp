// The hub: its class-object entry, the environment's parameters and its event manager.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Duskmere.h"

// Exercises the hub through its exported entry point: environments come out of DllGetClassObject,
// and the fixtures ask a fresh one for its parameters or its event manager. For events, a test
// registers a handler under a key, creates and raises an event, then reads what the handler
// recorded. Handlers live on the stack and Release does not delete them, so their registrations
// have to be dropped before they go out of scope. The last two tests fix how releasing a handler
// behaves while its own delivery is still running.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

namespace {

using DM::IP;

IP<DM::IDuskmere> NewHub() {
  DM::IDuskmere* hub = nullptr;
  EXPECT_EQ(DllGetClassObject(DM::CLSID_Duskmere, DM::IID_IDuskmere, reinterpret_cast<void**>(&hub)), S_OK);
  IP<DM::IDuskmere> held(hub);
  // The entry returns a pointer that already carries a reference and the smart pointer takes its
  // own, so the first is given up here. The null check matters because a failed EXPECT does not
  // end the function.
  if (hub) hub->Release();
  return held;
}

TEST(DuskmereEntry, HandsOutEnvironmentsAndRefusesOtherClasses) {
  IP<DM::IDuskmere> a = NewHub(), b = NewHub();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());  // every call makes a new environment

  // Starts non-null so that the refused call has to be seen clearing it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(GUID_NULL, DM::IID_IDuskmere, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(DllGetClassObject(DM::CLSID_Duskmere, DM::IID_IDuskmere, nullptr), E_POINTER);

  IClassFactory* factory = nullptr;
  // The requested interface decides what the entry returns: the same class id gives an environment
  // for IID_IDuskmere and a factory for IID_IClassFactory.
  ASSERT_EQ(DllGetClassObject(DM::CLSID_Duskmere, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // A non-null outer object asks for aggregation, which is refused; the same call with null
  // succeeds and leaves a counted pointer to release by hand.
  EXPECT_EQ(factory->CreateInstance(a.get(), DM::IID_IDuskmere, &p), CLASS_E_NOAGGREGATION);
  ASSERT_EQ(factory->CreateInstance(nullptr, DM::IID_IDuskmere, &p), S_OK);
  static_cast<DM::IDuskmere*>(p)->Release();
  factory->Release();
}

class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hub = NewHub();
    ASSERT_EQ(hub->GetParams(&params), S_OK);
  }
  IP<DM::IDuskmere> hub;
  IP<DM::IParams> params;
};

TEST_F(ParamsTest, EachKindReadsBackAsWritten) {
  HWND window = reinterpret_cast<HWND>(0x1234);
  // The argument's type picks the overload and with it the kind stored, which is why the number is
  // written LONG{32} and the object is cast to IUnknown*.
  ASSERT_EQ(params->AddParam("cwfpf", LONG{32}), S_OK);
  ASSERT_EQ(params->AddParam("uappname", u"Reader"), S_OK);
  ASSERT_EQ(params->AddParam("uapphwnd", window), S_OK);
  ASSERT_EQ(params->AddParam("wfdoc", static_cast<IUnknown*>(hub.get())), S_OK);

  LONG number = 0;
  EXPECT_EQ(params->GetParam("cwfpf", &number), S_OK);
  EXPECT_EQ(number, 32);
  BSTR text = nullptr;
  ASSERT_EQ(params->GetParam("uappname", &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Reader");
  // The text comes back as a BSTR owned by the caller, just as the object below comes back with a
  // reference to release.
  SysFreeString(text);
  HWND handle = nullptr;
  EXPECT_EQ(params->GetParam("uapphwnd", &handle), S_OK);
  EXPECT_EQ(handle, window);
  IUnknown* object = nullptr;
  ASSERT_EQ(params->GetParam("wfdoc", &object), S_OK);
  EXPECT_EQ(object, static_cast<IUnknown*>(hub.get()));
  object->Release();
  bool flag = false;
  // GetBool converts: the 32 stored as a number reads as true.
  EXPECT_EQ(params->GetBool("cwfpf", &flag), S_OK);
  EXPECT_TRUE(flag);
  params->RemoveParam("wfdoc");  // the set would otherwise hold its own environment
}

TEST_F(ParamsTest, AddRefusesNamesInUseSetReplacesLookupsFailByName) {
  ASSERT_EQ(params->AddParam("uilang", LONG{0}), S_OK);
  EXPECT_EQ(params->AddParam("uilang", LONG{7}), DM::DM_E_ALREADYEXISTS);
  EXPECT_EQ(params->SetParam("uilang", LONG{7}), S_OK);
  EXPECT_EQ(params->SetParam("crsid", LONG{3}), S_OK);  // set adds a missing name
  LONG value = 0;
  EXPECT_EQ(params->GetParam("uilang", &value), S_OK);
  EXPECT_EQ(value, 7);

  EXPECT_EQ(params->GetParam("missing", &value), DM::DM_E_PARAMNOTFOUND);
  BSTR text = nullptr;
  // Asking for text where a number is stored fails and leaves the pointer null, so there is
  // nothing to free.
  EXPECT_EQ(params->GetParam("uilang", &text), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(params->AddParam("", LONG{1}), E_INVALIDARG);
  // The cast names the overload; a bare nullptr would fit several of them.
  EXPECT_EQ(params->GetParam("uilang", static_cast<LONG*>(nullptr)), E_POINTER);
}

// A handler with one row; each delivery runs onEvent.
class TestHandler final : public DM::_IDMEventHandler {
 public:
  TestHandler(std::string sender, std::string event) : m_sender(std::move(sender)), m_event(std::move(event)) {}
  std::function<void(DM::_IDMEvent*)> onEvent;
  std::atomic<int> deliveries{0};
  // Starts at one for the stack object itself, so a count of one means that the hub holds no
  // reference.
  std::atomic<LONG> refs{1};
  std::string lastName;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IidOf<DM::_IDMEventHandler>()) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }  // lives on the stack
  STDMETHODIMP GetEventCount(int* count) override { return *count = 1, S_OK; }
  // Lends out pointers into the handler's own strings and gives the handler's address as the row,
  // which OnEvent expects to get back. The index is ignored because there is one row.
  STDMETHODIMP GetEventInfo(int, const char** sender, const char** event, void** row) override {
    *sender = m_sender.c_str();
    *event = m_event.c_str();
    *row = this;
    return S_OK;
  }
  STDMETHODIMP OnEvent(IP<DM::_IDMEvent> event, const char* name, void* row) override {
    EXPECT_EQ(row, this);
    lastName = name;
    // Counted before the callback runs, so the callback already sees its own delivery included.
    ++deliveries;
    if (onEvent) onEvent(event.get());
    return S_OK;
  }
  // Overwrites the names the hub was given, to show that it copied them.
  void ScribbleNames() { m_sender.assign(m_sender.size(), '#'), m_event.assign(m_event.size(), '#'); }

 private:
  std::string m_sender, m_event;
};

class EventManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hub = NewHub();
    ASSERT_EQ(hub->GetEventManager(&events), S_OK);
  }
  // A failed ASSERT in here leaves this helper only; the calling test goes on.
  void Raise(const char* sender, const char* name) {
    IP<DM::_IDMEvent> event;
    ASSERT_EQ(events->CreateEvent(sender, name, &event), S_OK);
    ASSERT_EQ(events->RaiseEvent(event), S_OK);
  }
  IP<DM::IDuskmere> hub;
  IP<DM::IDMEventManager> events;
};

TEST_F(EventManagerTest, DeliversToMatchingRowsOnTheRaisingThreadWithCopiedNames) {
  TestHandler load("DocMan", "EndLoad"), prog("WFProc", "WFProg");
  ASSERT_EQ(events->RegisterEventHandler("load", IP<DM::_IDMEventHandler>(&load)), S_OK);
  ASSERT_EQ(events->RegisterEventHandler("prog", IP<DM::_IDMEventHandler>(&prog)), S_OK);
  EXPECT_EQ(events->RegisterEventHandler("load", IP<DM::_IDMEventHandler>(&prog)), DM::DM_E_ALREADYEXISTS);
  // The overwrite keeps the length, so a pointer kept from GetEventInfo would now read "#######"
  // and the EndLoad raise below would not match.
  load.ScribbleNames();
  std::thread::id deliveredOn;
  load.onEvent = [&](DM::_IDMEvent*) { deliveredOn = std::this_thread::get_id(); };

  Raise("DocMan", "EndLoad");
  Raise("DocMan", "WFProg");  // sender and event must both match
  EXPECT_EQ(load.deliveries, 1);
  EXPECT_EQ(load.lastName, "EndLoad");
  EXPECT_EQ(prog.deliveries, 0);
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());

  EXPECT_EQ(events->IsRegistered("load"), S_OK);
  EXPECT_EQ(events->ReleaseEventHandler("load"), S_OK);
  EXPECT_EQ(events->IsRegistered("load"), S_FALSE);
  EXPECT_EQ(events->ReleaseEventHandler("load"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  Raise("DocMan", "EndLoad");
  EXPECT_EQ(load.deliveries, 1);
  EXPECT_EQ(load.refs, 1);  // the hub dropped its reference
  hub->Uninit();            // drops the remaining registration
  EXPECT_EQ(prog.refs, 1);
}

TEST_F(EventManagerTest, HandlersWriteValuesTheRaiserReadsBack) {
  TestHandler check("DocMan", "ZoneCheckCallback");
  check.onEvent = [](DM::_IDMEvent* event) {
    IP<DM::ICVVar> word, opinion;
    const OLECHAR* text = nullptr;
    ASSERT_EQ(event->GetParam("CheckWord", &word), S_OK);
    ASSERT_EQ(word->GetAsString(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"tree");
    EXPECT_EQ(event->GetParam("CheckOpinion", &opinion), DM::DM_E_PARAMNOTFOUND);
    // A plain read of a missing value fails, while asking for it for writing creates it. Delivery
    // has ended when RaiseEvent returns, so the raiser can read the answer straight away.
    ASSERT_EQ(event->GetParamForWrite("CheckOpinion", &opinion), S_OK);
    opinion->SetAsLong(2);
  };
  ASSERT_EQ(events->RegisterEventHandler("check", IP<DM::_IDMEventHandler>(&check)), S_OK);

  IP<DM::_IDMEvent> event;
  IP<DM::ICVVar> word, opinion;
  ASSERT_EQ(events->CreateEvent("DocMan", "ZoneCheckCallback", &event), S_OK);
  ASSERT_EQ(event->GetParamForWrite("CheckWord", &word), S_OK);
  word->SetAsString(u"tree");
  ASSERT_EQ(events->RaiseEvent(event), S_OK);
  ASSERT_EQ(event->GetParam("CheckOpinion", &opinion), S_OK);
  LONG value = 0;
  EXPECT_EQ(opinion->GetAsLong(&value), S_OK);
  EXPECT_EQ(value, 2);
  events->ReleaseEventHandler("check");
}

TEST_F(EventManagerTest, ReleaseWaitsForADeliveryRunningOnAnotherThread) {
  TestHandler handler("WFProc", "WFProg");
  std::promise<void> entered, proceed;
  std::shared_future<void> proceedSignal = proceed.get_future().share();
  std::atomic<bool> finished{false};
  handler.onEvent = [&](DM::_IDMEvent*) {
    entered.set_value();
    proceedSignal.wait();
    // Gives the release on the main thread time to start while this delivery is still running. If
    // it did not wait, finished would still be false when checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  };
  ASSERT_EQ(events->RegisterEventHandler("wf", IP<DM::_IDMEventHandler>(&handler)), S_OK);
  std::thread raiser([&] { Raise("WFProc", "WFProg"); });
  // Without this wait the release could come before the raise, and the handler would never run.
  entered.get_future().wait();
  // Has to come before the release, which blocks until the handler returns; the other way round
  // both threads would wait forever.
  proceed.set_value();
  EXPECT_EQ(events->ReleaseEventHandler("wf"), S_OK);
  EXPECT_TRUE(finished);  // release returned only after the delivery did
  raiser.join();
  EXPECT_EQ(handler.refs, 1);
}

TEST_F(EventManagerTest, ReleaseFromInsideItsOwnDeliveryReturnsAtOnce) {
  TestHandler handler("DocMan", "EndCloseDoc");
  // Here the release runs on the delivering thread, where waiting for the delivery to end would
  // mean waiting for itself. The second raise then finds no row, so the count stays at one.
  handler.onEvent = [&](DM::_IDMEvent*) { EXPECT_EQ(events->ReleaseEventHandler("doc"), S_OK); };
  ASSERT_EQ(events->RegisterEventHandler("doc", IP<DM::_IDMEventHandler>(&handler)), S_OK);
  Raise("DocMan", "EndCloseDoc");
  Raise("DocMan", "EndCloseDoc");
  EXPECT_EQ(handler.deliveries, 1);
  EXPECT_EQ(handler.refs, 1);
}

}  // namespace
