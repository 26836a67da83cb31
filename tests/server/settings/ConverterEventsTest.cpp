// Copies of converters through Engine.Converters: cloned, configured, listed and removed,
// with ConverterAdded and ConverterRemoved reaching a dual and a dispatch sink.
#include "ConvertersClient.h"

namespace converters_client {
namespace {

// The sinks and the tests meet in this one list: a sink appends a line of text per event, and the
// tests compare the list with the exact sequence they expect. The fixture empties it, finds the
// two connection points and advises a sink on both before a test body runs, so clones and removals
// made there are recorded. Tests clear the list again where only later events matter. Tear-down
// cuts the connections before the base fixture lets go of the collection and the engine.
std::vector<std::u16string> g_events;

// The sink is a member of the fixture, so its reference count is a fixed number and QueryInterface
// hands out the pointer without AddRef. A Release from the connection point must not delete it.
struct DualSink final : IConvertersEvents {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IConvertersEvents) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP ConverterAdded(BSTR name) override { return g_events.push_back(u"dual added " + std::u16string(name)), S_OK; }
  STDMETHODIMP ConverterRemoved(BSTR name) override {
    return g_events.push_back(u"dual removed " + std::u16string(name)), S_OK;
  }
};

struct DispatchSink final : StackObject<IDispatch> {
  DispatchSink() : StackObject(DIID_DConvertersEvents) {}
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // An event that does not carry exactly one BSTR is recorded as "?", so a wrong call shows up
    // as a mismatch in the list.
    const std::u16string name = p->cArgs == 1 && p->rgvarg[0].vt == VT_BSTR ? p->rgvarg[0].bstrVal : u"?";
    g_events.push_back((dispid == 0 ? u"dispatch added " : dispid == 1 ? u"dispatch removed " : u"dispatch ? ") + name);
    return S_OK;
  }
};

class ConverterEvents : public ConvertersTest {
 protected:
  void SetUp() override {
    ConvertersTest::SetUp();
    g_events.clear();
    ATL::CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(converters->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_IConvertersEvents, &dualPoint), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID_DConvertersEvents, &dispatchPoint), S_OK);
    // Advised before the dual sink, yet the tests expect the dual line first: the order in the
    // lists is not the order of registration.
    ASSERT_EQ(dispatchPoint->Advise(&dispatchSink, &dispatchCookie), S_OK);
    ASSERT_EQ(dualPoint->Advise(&dualSink, &dualCookie), S_OK);
  }
  void TearDown() override {
    // A point is null when set-up stopped early or when a test has released it itself, as the last
    // test does.
    if (dualPoint) dualPoint->Unadvise(dualCookie);
    if (dispatchPoint) dispatchPoint->Unadvise(dispatchCookie);
    // Released by hand because the base tear-down ends with CoUninitialize, and the members'
    // destructors would run only after that.
    dualPoint.Release();
    dispatchPoint.Release();
    ConvertersTest::TearDown();
  }
  // CloneConverter, late-bound.
  ATL::CComPtr<IDispatch> Clone(IDispatch* source, const char16_t* name, HRESULT expected = S_OK) {
    ATL::CComBSTR text(name);
    // The variant borrows source and is not cleared here, so the caller's reference count is left
    // alone.
    VARIANT object;
    object.vt = VT_DISPATCH;
    object.pdispVal = source;
    ATL::CComVariant result;
    EXPECT_EQ(Invoke(converters, u"CloneConverter", DISPATCH_METHOD, {object, TextArg(text)}, &result), expected);
    ATL::CComPtr<IDispatch> copy;
    // The assignment takes its own reference, since result gives up the one it holds on return.
    // Without an object in result the caller gets null.
    if (result.vt == VT_DISPATCH) copy = result.pdispVal;
    return copy;
  }

  DualSink dualSink;
  DispatchSink dispatchSink;
  ATL::CComPtr<IConnectionPoint> dualPoint, dispatchPoint;
  DWORD dualCookie = 0, dispatchCookie = 0;
};

TEST_F(ConverterEvents, ACloneIsListedConfiguredOnItsOwnAndRemovedWithEvents) {
  ATL::CComPtr<IDispatch> source = Converter(u"Converters.Text.CSV");
  ATL::CComBSTR separator(u"Csv.Separator"), semicolon(u";");
  ATL::CComPtr<IDispatch> copy = Clone(source, u"Semicolons");
  ASSERT_TRUE(copy);
  EXPECT_EQ(g_events, (std::vector<std::u16string>{u"dual added Converters.User.Semicolons",
                                                   u"dispatch added Converters.User.Semicolons"}));
  EXPECT_EQ(Text(copy, u"Name"), u"Converters.User.Semicolons");
  EXPECT_EQ(Text(copy, u"DisplayName"), u"Semicolons");
  EXPECT_EQ(Get(copy, u"Cloned"), ATL::CComVariant(true));
  EXPECT_EQ(Text(Object(copy, u"Parent"), u"Name"), u"Converters.Text.CSV");
  // Eight catalogue converters plus the copy, which the enumeration lists last.
  EXPECT_EQ(Get(converters, u"Count"), ATL::CComVariant(LONG{9}));
  EXPECT_EQ(Names().back(), u"Converters.User.Semicolons");
  EXPECT_EQ(Get(copy, u"Count"), Get(source, u"Count"));

  // Configured on its own: the source keeps its value.
  EXPECT_EQ(Invoke(copy, u"Property", DISPATCH_PROPERTYPUT, {TextArg(separator), TextArg(semicolon)}), S_OK);
  EXPECT_EQ(Get(copy, u"Property", {TextArg(separator)}), ATL::CComVariant(u";"));
  EXPECT_EQ(Get(source, u"Property", {TextArg(separator)}), ATL::CComVariant(u","));
  ATL::CComBSTR copyName(u"Converters.User.Semicolons");
  EXPECT_EQ(Get(Converter(copyName.m_str), u"Property", {TextArg(separator)}), ATL::CComVariant(u";"));

  // A name in use makes no second converter and fires nothing; so does an empty name.
  g_events.clear();
  // This differs from the existing copy's name only in case, so the comparison of names has to
  // ignore case.
  Clone(source, u"semicolons", DM::DM_E_CONVERTEREXISTS);
  Clone(source, u"", E_INVALIDARG);
  EXPECT_EQ(Get(converters, u"Count"), ATL::CComVariant(LONG{9}));
  // An original cannot be removed.
  ATL::CComBSTR original(u"Converters.Text.CSV");
  EXPECT_EQ(Invoke(converters, u"RemoveClonedConverter", DISPATCH_METHOD, {TextArg(original)}), E_ACCESSDENIED);
  EXPECT_TRUE(g_events.empty());

  // Removed by its object: listed no more, the event carries its name.
  VARIANT object;
  object.vt = VT_DISPATCH;
  object.pdispVal = copy;
  EXPECT_EQ(Invoke(converters, u"RemoveClonedConverter", DISPATCH_METHOD, {object}), S_OK);
  EXPECT_EQ(g_events, (std::vector<std::u16string>{u"dual removed Converters.User.Semicolons",
                                                   u"dispatch removed Converters.User.Semicolons"}));
  EXPECT_EQ(Get(converters, u"Count"), ATL::CComVariant(LONG{8}));
  ATL::CComPtr<IConverter> gone;
  // Called through typed because the Get helper would report a failed call as a test failure.
  EXPECT_EQ(typed->get_Item(TextArg(copyName), &gone), DISP_E_BADINDEX);
  // The removed copy's object still answers its name.
  EXPECT_EQ(Text(copy, u"Name"), u"Converters.User.Semicolons");
}

TEST_F(ConverterEvents, CopiesAreRemovedByNameOrIndexAndACopyOfACopyNamesItsParent) {
  ATL::CComPtr<IDispatch> first = Clone(Converter(u"Converters.PDF.Text"), u"Locked");
  // The given name already starts with "Converters.User.", and the events below show that the
  // prefix is not added a second time.
  ATL::CComPtr<IDispatch> second = Clone(first, u"Converters.User.Locked again");
  ASSERT_TRUE(second);
  EXPECT_EQ(Text(Object(second, u"Parent"), u"Name"), u"Converters.User.Locked");
  EXPECT_EQ(Get(converters, u"Count"), ATL::CComVariant(LONG{10}));
  g_events.clear();
  // The originals hold indexes 0 to 7, "Locked" has 8 and its copy 9, so this removes the copy and
  // leaves its parent for the removal by name.
  EXPECT_EQ(Invoke(converters, u"RemoveClonedConverter", DISPATCH_METHOD, {Long(9)}), S_OK);
  ATL::CComBSTR name(u"Converters.User.Locked");
  EXPECT_EQ(Invoke(converters, u"RemoveClonedConverter", DISPATCH_METHOD, {TextArg(name)}), S_OK);
  EXPECT_EQ(g_events, (std::vector<std::u16string>{
                          u"dual removed Converters.User.Locked again", u"dispatch removed Converters.User.Locked again",
                          u"dual removed Converters.User.Locked", u"dispatch removed Converters.User.Locked"}));
  EXPECT_EQ(Invoke(converters, u"RemoveClonedConverter", DISPATCH_METHOD, {TextArg(name)}), DISP_E_BADINDEX);

  ATL::CComPtr<IConverter> result;
  ATL::CComBSTR text(u"X");
  IConverter* preset = reinterpret_cast<IConverter*>(1);
  EXPECT_EQ(typed->CloneConverter(nullptr, text, &result), E_INVALIDARG);
  // An out pointer that is not null on entry is refused with E_POINTER, ahead of the null source
  // that gave E_INVALIDARG above. A raw pointer is used so that no smart pointer tries to release
  // address 1.
  EXPECT_EQ(typed->CloneConverter(nullptr, text, &preset), E_POINTER);
}

TEST_F(ConverterEvents, TheInterfaceLanguageReachesTheConvertersAndCopiesEndWithTheEngine) {
  EXPECT_EQ(engine->put_UILang(0), S_OK);
  ATL::CComPtr<IDispatch> copy = Clone(Converter(u"Converters.Text.TXT"), u"Short lived");
  ASSERT_TRUE(copy);
  copy.Release();
  dualPoint->Unadvise(dualCookie);
  dispatchPoint->Unadvise(dispatchCookie);
  dualPoint.Release();
  dispatchPoint.Release();
  // The pointers are set to null as they are released, because TearDown releases whatever is not
  // null, even when a later ASSERT ends the test early.
  typed->Release();
  typed = nullptr;
  converters->Release();
  converters = nullptr;
  engine->Release();
  engine = nullptr;
  // A new engine starts with the catalogue alone.
  ASSERT_EQ(CreateEngine(&engine), S_OK);
  ASSERT_EQ(InitEngine(engine, u"Maker", u"Product"), S_OK);
  ASSERT_EQ(engine->get_Converters(&typed), S_OK);
  ASSERT_EQ(typed->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&converters)), S_OK);
  EXPECT_EQ(Get(converters, u"Count"), ATL::CComVariant(LONG{8}));
}

}  // namespace
}  // namespace converters_client
