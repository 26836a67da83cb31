// The hub's smart pointer and the hub event-handler class, over the real hub.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HubEventHandler.h"

// Declared by hand so that SetUp can ask for the hub directly, without a registered class.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

namespace {

// Two interfaces without methods that differ only in their IDs, so that an object can answer one
// and refuse the other.
struct ITestA : IUnknown {};
struct ITestB : IUnknown {};
}  // namespace
TAV_INTERFACE_ID(ITestA, "0D5B3C11-1111-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(ITestB, "0D5B3C12-1111-4C7E-9D0B-2E61A4C7F301");

namespace {

// Answers IUnknown and ITestA; lives on the stack, its count observed by the tests.
struct CountedA final : ITestA {
  // Counts only what others hold, starting from 0; Release never deletes, as the object is a local
  // of the test.
  LONG refs = 0;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IidOf<ITestA>()) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
};

TEST(HubPtr, RawPointerIsResolvedOrKeptRaw) {
  CountedA object;
  DM::IP<ITestA> a;
  // The cast picks the assignment from an untyped pointer, which has to query for ITestA. The
  // query succeeds, so the typed pointer is set, the raw one stays null, and just one reference
  // remains.
  a = static_cast<IUnknown*>(&object);
  EXPECT_EQ(a.get(), &object);
  EXPECT_EQ(a.raw(), nullptr);
  EXPECT_EQ(object.refs, 1);

  DM::IP<ITestB> b;
  // When the query fails, the pointer keeps the object as raw and still owns a reference to it:
  // one from a and one from b make 2.
  b = static_cast<IUnknown*>(&object);  // the object lacks ITestB
  EXPECT_EQ(b.get(), nullptr);
  EXPECT_EQ(b.raw(), &object);
  EXPECT_EQ(object.refs, 2);
  // A failed retry must not lose the raw pointer, as the next line checks.
  EXPECT_EQ(b.resolve(), E_NOINTERFACE);
  EXPECT_EQ(b.raw(), &object);

  IUnknown* unknown = nullptr;  // query on a raw-only pointer asks the raw pointer
  EXPECT_EQ(b.query(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, &object);
  // query hands out a reference of its own; without this Release the final count would be 1.
  unknown->Release();

  b.clear();
  a.clear();
  EXPECT_EQ(object.refs, 0);
}

TEST(HubPtr, EmptyPointerCopiesAndSelfAssignment) {
  DM::IP<ITestA> empty;
  void* p = nullptr;
  // With neither a typed nor a raw pointer to ask, both calls answer E_FAIL.
  EXPECT_EQ(empty.resolve(), E_FAIL);
  EXPECT_EQ(empty.query(IID_IUnknown, &p), E_FAIL);

  CountedA object;
  {
    // Both pointers live in an inner scope so that their destructors have run before the last
    // check. One reference each gives 2.
    DM::IP<ITestA> a(&object);
    DM::IP<ITestA> copy(a);
    EXPECT_EQ(object.refs, 2);
    a = a;
    EXPECT_EQ(object.refs, 2);
    // Assigning an empty pointer gives up the reference held: 2 becomes 1.
    copy = empty;
    EXPECT_EQ(object.refs, 1);
    // Here a holds the only reference, so the new one has to be taken before the old one is
    // released (1, 2, 1); the other order would pass through 0 and destroy an ordinary heap
    // object.
    a = static_cast<IUnknown*>(&object);  // reassigning the object it holds keeps it alive
    EXPECT_EQ(object.refs, 1);
  }
  EXPECT_EQ(object.refs, 0);
}

// An owner of a hub event handler: its members record what they read from the events.
class Owner {
 public:
  explicit Owner(std::string tag) : m_tag(std::move(tag)) {}
  long OnPageState(DM::IP<DM::_IDMEvent> event, const char*) {
    DM::IP<DM::ICVVar> index, word;
    // A parameter that cannot be read leaves its default, so a missing index is recorded as -1 and
    // a missing word as nothing after the colon.
    LONG value = -1;
    const OLECHAR* text = u"";
    if (SUCCEEDED(event->GetParam("Index", &index))) index->GetAsLong(&value);
    if (SUCCEEDED(event->GetParam("Word", &word))) word->GetAsString(&text);
    // Each 16-bit unit is narrowed to one char, which is enough for the ASCII words used here.
    // Index 3 and word "tree" give "3:tree".
    seen.push_back(std::to_string(value) + ":" + std::string(text, text + std::char_traits<char16_t>::length(text)));
    return 0;
  }
  long OnEndLoad(DM::IP<DM::_IDMEvent>, const char* name) {
    seen.push_back(name);
    return 0;
  }
  static const CHubEventRow<Owner> kRows[];
  static const CHubEventRow<Owner> kNoRows[];
  std::vector<std::string> seen;

 private:
  std::string m_tag;
};

// The row order matters, since a row's position is the index GetEventInfo takes: PageStateChanged
// is 0 and EndLoad is 1. The all-null row ends the table and is not counted.
const CHubEventRow<Owner> Owner::kRows[] = {
    {"DocMan", "PageStateChanged", &Owner::OnPageState, 0, 0, 0},
    {"DocMan", "EndLoad", &Owner::OnEndLoad, 0, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0, 0},
};
// Only the closing row, so a handler over this table reports 0 events.
const CHubEventRow<Owner> Owner::kNoRows[] = {{nullptr, nullptr, nullptr, 0, 0, 0}};

// A handler registered in a hub, found again through the rows the hub was given.
class HubEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    DM::IDuskmere* root = nullptr;
    ASSERT_EQ(DllGetClassObject(DM::CLSID_Duskmere, DM::IID_IDuskmere, reinterpret_cast<void**>(&root)), S_OK);
    // The smart pointer takes its own reference, so the one returned through root is released on
    // the next line.
    hub = DM::IP<DM::IDuskmere>(root);
    root->Release();
    ASSERT_EQ(hub->GetEventManager(&events), S_OK);
  }
  // Runs before the fixture's members are destroyed, so the hub is shut down while hub and events
  // still hold their references.
  void TearDown() override { hub->Uninit(); }
  // Builds an event with both values OnPageState reads. EndLoad events get them too, though
  // OnEndLoad records only the name.
  DM::IP<DM::_IDMEvent> Event(const char* name, LONG index, const OLECHAR* word) {
    DM::IP<DM::_IDMEvent> event;
    DM::IP<DM::ICVVar> value;
    EXPECT_EQ(events->CreateEvent("DocMan", name, &event), S_OK);
    event->GetParamForWrite("Index", &value);
    value->SetAsLong(index);
    event->GetParamForWrite("Word", &value);
    value->SetAsString(word);
    return event;
  }
  DM::IP<DM::IDuskmere> hub;
  DM::IP<DM::IDMEventManager> events;
};

TEST_F(HubEvents, TwoHandlersReceiveOneEventsValuesUntilReleased) {
  // The handlers call into these locals, so both names are unregistered before the test returns.
  Owner first("first"), second("second");
  ASSERT_EQ(CHubEventHandler<Owner>::Register(hub.get(), "EHN_First", &first, Owner::kRows), S_OK);
  ASSERT_EQ(CHubEventHandler<Owner>::Register(hub.get(), "EHN_Second", &second, Owner::kRows), S_OK);

  DM::IP<DM::_IDMEvent> event = Event("PageStateChanged", 3, u"tree");
  // The records are compared as soon as the raising calls return, so the hub has to deliver an
  // event within RaiseEvent.
  ASSERT_EQ(events->RaiseEvent(event), S_OK);
  ASSERT_EQ(events->RaiseEvent(Event("EndLoad", 0, u"")), S_OK);
  EXPECT_EQ(first.seen, (std::vector<std::string>{"3:tree", "EndLoad"}));
  EXPECT_EQ(second.seen, first.seen);

  ASSERT_EQ(CHubEventHandler<Owner>::Unregister(hub.get(), "EHN_First"), S_OK);
  ASSERT_EQ(events->RaiseEvent(Event("PageStateChanged", 4, u"leaf")), S_OK);
  // The first owner stays at its two entries while the second gains a third, so releasing one name
  // leaves the other handler connected.
  EXPECT_EQ(first.seen.size(), 2u);
  EXPECT_EQ(second.seen.back(), "4:leaf");
  // A name can be released only once; the second attempt reports the Win32 "not found" error as an
  // HRESULT.
  EXPECT_EQ(CHubEventHandler<Owner>::Unregister(hub.get(), "EHN_First"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  EXPECT_EQ(CHubEventHandler<Owner>::Unregister(hub.get(), "EHN_Second"), S_OK);
}

TEST_F(HubEvents, RegistrationWithoutHubFailsAndLeavesNoHandler) {
  Owner owner("none");
  EXPECT_EQ(CHubEventHandler<Owner>::Register(nullptr, "EHN_None", &owner, Owner::kRows), E_FAIL);
  EXPECT_EQ(CHubEventHandler<Owner>::Unregister(nullptr, "EHN_None"), E_FAIL);
  // A second registration under a name in use is refused; its handler is freed (no leak).
  ASSERT_EQ(CHubEventHandler<Owner>::Register(hub.get(), "EHN_Once", &owner, Owner::kRows), S_OK);
  EXPECT_EQ(CHubEventHandler<Owner>::Register(hub.get(), "EHN_Once", &owner, Owner::kRows), DM::DM_E_ALREADYEXISTS);
}

// A hub stand-in that keeps the handler registered with it, so the tests can call the
// handler as the hub does.
struct CapturingHub final : DM::IDuskmere, DM::IDMEventManager {
  // Owns a reference to the handler, so pointers taken from it with get() are good only until it
  // is replaced or cleared.
  DM::IP<DM::_IDMEventHandler> handler;
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Init(const OLECHAR*) override { return S_OK; }
  STDMETHODIMP Uninit() override { return S_OK; }
  STDMETHODIMP GetEventManager(DM::IP<DM::IDMEventManager>* manager) override {
    *manager = DM::IP<DM::IDMEventManager>(this);
    return S_OK;
  }
  STDMETHODIMP GetDLMManager(DM::IP<DM::IDMDLMManager>*) override { return E_NOTIMPL; }
  STDMETHODIMP GetParams(DM::IP<DM::IParams>*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateEvent(const char*, const char*, DM::IP<DM::_IDMEvent>*) override { return E_NOTIMPL; }
  STDMETHODIMP RaiseEvent(DM::IP<DM::_IDMEvent>) override { return E_NOTIMPL; }
  STDMETHODIMP IsRegistered(const char*) override { return S_FALSE; }
  // Ignores the name and keeps one handler; a second registration replaces the first.
  STDMETHODIMP RegisterEventHandler(const char*, DM::IP<DM::_IDMEventHandler> h) override {
    handler = h;
    return S_OK;
  }
  STDMETHODIMP ReleaseEventHandler(const char*) override {
    handler.clear();
    return S_OK;
  }
};

TEST(HubEventHandler, RowsAreCountedAndHandedOutByIndex) {
  Owner owner("rows");
  CapturingHub hub;
  ASSERT_EQ(CHubEventHandler<Owner>::Register(&hub, "EHN_Rows", &owner, Owner::kRows), S_OK);
  // Borrowed without a reference; it must not be used after the "EHN_Empty" registration below
  // replaces the handler.
  DM::_IDMEventHandler* handler = hub.handler.get();
  int count = -1;
  EXPECT_EQ(handler->GetEventCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  const char *sender = nullptr, *event = nullptr;
  void* row = nullptr;
  ASSERT_EQ(handler->GetEventInfo(1, &sender, &event, &row), S_OK);
  EXPECT_STREQ(sender, "DocMan");
  EXPECT_STREQ(event, "EndLoad");
  // The value handed out for a row is the address of the static row itself, the same kind of
  // pointer that OnEvent is later given.
  EXPECT_EQ(row, &Owner::kRows[1]);
  // Two rows make 0 and 1 the valid indexes; 2 would be the closing row, and a negative index is
  // refused as well.
  for (int bad : {2, -1}) EXPECT_EQ(handler->GetEventInfo(bad, &sender, &event, &row), E_INVALIDARG) << bad;
  EXPECT_EQ(handler->GetEventInfo(0, nullptr, &event, &row), E_POINTER);

  void* p = nullptr;
  EXPECT_EQ(handler->QueryInterface(IID_IDispatch, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(handler->QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, handler);
  // Gives back the reference that the successful query added.
  handler->Release();

  ASSERT_EQ(CHubEventHandler<Owner>::Register(&hub, "EHN_Empty", &owner, Owner::kNoRows), S_OK);
  EXPECT_EQ(hub.handler->GetEventCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  CHubEventHandler<Owner>::Unregister(&hub, "EHN_Empty");  // frees the handler
}

TEST(HubEventHandler, OnEventCallsTheRowsMemberAndReleasesTheEvent) {
  Owner owner("calls");
  CapturingHub hub;
  ASSERT_EQ(CHubEventHandler<Owner>::Register(&hub, "EHN_Calls", &owner, Owner::kRows), S_OK);
  CountedA eventObject;  // stands in for the hub's event: only its count matters here
  DM::IP<DM::_IDMEvent> event;
  // CountedA answers only IUnknown and ITestA, so this assignment holds it as raw with one
  // reference. Copies of the pointer passed by value still move the count.
  event = static_cast<IUnknown*>(&eventObject);  // held raw: it is no _IDMEvent
  ASSERT_EQ(eventObject.refs, 1);

  EXPECT_EQ(hub.handler->OnEvent(event, "EndLoad", nullptr), S_OK);  // a null row calls nothing
  EXPECT_TRUE(owner.seen.empty());
  // Row 1 is used because OnEndLoad ignores its event; OnPageState would call GetParam through an
  // interface this object lacks. The const_cast is needed because a row travels through the hub's
  // interface as a plain void pointer.
  EXPECT_EQ(hub.handler->OnEvent(event, "EndLoad", const_cast<CHubEventRow<Owner>*>(&Owner::kRows[1])), S_OK);
  EXPECT_EQ(owner.seen, std::vector<std::string>{"EndLoad"});
  EXPECT_EQ(eventObject.refs, 1);  // every copy made for the calls was released
  hub.handler.clear();
}

}  // namespace
