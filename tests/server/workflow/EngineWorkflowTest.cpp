// The engine's workflow handlers as a late-bound client reaches them: made through
// Engine.GetEmptyWFInfo and Engine.GetWFFileInfo, every call through IDispatch::Invoke.
#include <filesystem>
#include <string>
#include <vector>

#include "LateBound.h"

namespace {

using namespace engine_test;
using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;

// The codes are written as unsigned literals and cast because HRESULT is signed. The tests meet
// them in two places: as the return value of an early-bound call, and in EXCEPINFO's scode after a
// late-bound one.
constexpr HRESULT kCreationError = static_cast<HRESULT>(0x8004DD06u);
constexpr HRESULT kInactive = static_cast<HRESULT>(0x8004DD07u);
constexpr HRESULT kInvalid = static_cast<HRESULT>(0x8004DD09u);
constexpr HRESULT kNoDocument = static_cast<HRESULT>(0x8004DD0Au);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x8004DD0Cu);

// Invokes a member by name. A caller that passes its own exception record must free its three
// strings; without one, the details go to a local record that is freed here.
HRESULT Call(IDispatch* object, const OLECHAR* name, WORD kind, std::vector<CComVariant> args,
             CComVariant* result = nullptr, EXCEPINFO* exception = nullptr) {
  EXCEPINFO ignored{};
  HRESULT hr = late_bound::Invoke(object, name, kind, std::move(args), result, exception ? exception : &ignored);
  if (!exception) {
    // SysFreeString accepts null, so this also holds after a call that succeeded and filled in
    // nothing.
    SysFreeString(ignored.bstrSource);
    SysFreeString(ignored.bstrDescription);
    SysFreeString(ignored.bstrHelpFile);
  }
  return hr;
}
// Suits calls that are expected to succeed: a failure inside the method comes back only as
// DISP_E_EXCEPTION, and the scode is dropped with the local record.
HRESULT Method(IDispatch* object, const OLECHAR* name, std::vector<CComVariant> args, CComVariant* result = nullptr) {
  return Call(object, name, DISPATCH_METHOD, std::move(args), result);
}

// Builds a zero-based string array and hands it over in a variant. An empty list gives an array of
// no elements, not an empty variant.
CComVariant StringArray(const std::vector<std::u16string>& texts) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    BSTR text = SysAllocString(texts[static_cast<size_t>(i)].c_str());
    SafeArrayPutElement(array, &i, text);
    // SafeArrayPutElement stores its own copy of the string, so this one is freed on each round.
    SysFreeString(text);
  }
  CComVariant value;
  value.vt = VT_ARRAY | VT_BSTR;
  // The array is attached without a copy; from here the variant owns it and destroys it when
  // cleared.
  value.parray = array;
  return value;
}

class EngineWorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK is demanded, not just success: S_FALSE would mean that COM was already initialised on
    // this thread, for instance by a test that did not uninitialise it.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Engine, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&engine)),
              S_OK);
    ASSERT_EQ(Method(engine, u"Init", {}), S_OK);
    handler = NewHandler();
    ASSERT_TRUE(handler);
  }
  void TearDown() override {
    // The fixture's members are destroyed only after TearDown returns, so both pointers are
    // released by hand while COM is still initialised.
    handler.Release();
    engine.Release();
    CoUninitialize();
  }

  // A new engine handler's IWFHandler face, reached from the IWFDescInfo the engine hands out.
  CComPtr<IDispatch> NewHandler() {
    CComVariant info;
    EXPECT_EQ(Method(engine, u"GetEmptyWFInfo", {}, &info), S_OK);
    CComPtr<IDispatch> face;
    // With any other result the face stays null, which is why callers check the returned pointer
    // before using it.
    if (info.vt == VT_DISPATCH && info.pdispVal)
      info.pdispVal->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&face));
    return face;
  }

  std::u16string Temp(const char* name) {
    // Named for this process: other test processes of this program run at the same time.
    return tav::ToUtf16((std::filesystem::path(::testing::TempDir()) / (std::to_string(getpid()) + "-" + name)).string());
  }

  CComPtr<IDispatch> engine;
  CComPtr<IDispatch> handler;
};

TEST_F(EngineWorkflowTest, EachCallMakesAHandlerOfItsOwnThatRefusesInstantWorkflows) {
  // Both handlers are alive when their pointers are compared, so a difference cannot be hidden by
  // an address being used again.
  CComPtr<IDispatch> other = NewHandler();
  ASSERT_TRUE(other);
  EXPECT_NE(other.p, handler.p);
  CComVariant running;
  ASSERT_EQ(Call(handler, u"Running", DISPATCH_PROPERTYGET, {}, &running), S_OK);
  EXPECT_EQ(running.vt, VT_BOOL);
  EXPECT_EQ(running.boolVal, VARIANT_FALSE);

  struct Case {
    const char16_t* method;
    std::vector<CComVariant> args;
    HRESULT expected;
  };
  // All rows run on the same handler, and none leaves a workflow behind for the next. The paired
  // rows show that arguments are checked before state: StartWorkflow with 0 or 5 is E_INVALIDARG,
  // while 4 passes that check and fails for want of a document.
  const std::vector<Case> cases = {
      {u"CreateWF", {CComVariant(5L)}, kCreationError},
      {u"CreateWF", {CComVariant(0L)}, E_INVALIDARG},
      {u"CreateWF", {CComVariant(19L)}, E_INVALIDARG},
      {u"CreateWF", {CComVariant(0x20000005L)}, E_INVALIDARG},
      {u"FinalizeWF", {}, kCreationError},
      {u"AddPagesByState", {CComVariant(0L), CComVariant(0L)}, kInvalid},
      {u"AddPageByIndex", {CComVariant(0L)}, kInvalid},
      {u"AddWFInput", {CComVariant(u"x.tif")}, kInvalid},
      {u"AddWFOutput", {CComVariant(u"x.txt"), CComVariant(u"Converters.Text.TXT")}, kInvalid},
      {u"AddWFOutput", {CComVariant(u"")}, E_INVALIDARG},
      {u"StopWorkflow", {}, kInactive},
      {u"PauseWorkflow", {}, kInactive},
      {u"UIStepIntervention", {CComVariant(0L), CComVariant(6L)}, E_INVALIDARG},
      {u"UIStepIntervention", {CComVariant(0L), CComVariant(1L)}, kInactive},
      {u"StartWorkflow", {CComVariant(true), CComVariant(0L)}, E_INVALIDARG},
      {u"StartWorkflow", {CComVariant(true), CComVariant(5L)}, E_INVALIDARG},
      {u"StartWorkflow", {CComVariant(true), CComVariant(4L)}, kNoDocument},  // the run needs a document
      {u"LoadWF", {CComVariant(u"")}, E_INVALIDARG},
      {u"SaveWF", {CComVariant(u"")}, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    EXCEPINFO exception{};
    std::vector<CComVariant> args = c.args;
    // Invoke reports a method's failure as DISP_E_EXCEPTION; the method's own code is in the scode
    // compared below.
    EXPECT_EQ(Call(handler, c.method, DISPATCH_METHOD, args, nullptr, &exception), DISP_E_EXCEPTION)
        << tav::ToUtf8(c.method);
    EXPECT_EQ(exception.scode, c.expected) << tav::ToUtf8(c.method);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
  }

  // The error information carries the engine's text for the workflow code.
  CComPtr<IWFHandler> early;
  // The same handler is now called through its vtable, where the failure code is the return value
  // itself.
  ASSERT_EQ(handler->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&early)), S_OK);
  EXPECT_EQ(early->CreateWF(5, nullptr, nullptr), kCreationError);
  CComPtr<IErrorInfo> info;
  // GetErrorInfo takes the thread's current error object and clears it, so it has to follow the
  // failing call before another COM call can replace the record.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  CComBSTR text;
  info->GetDescription(&text);
  EXPECT_EQ(std::u16string(text ? text.m_str : u""), u"Workflow creation error.");
  CComPtr<IUnknown> enumerator;
  EXPECT_EQ(early->get__NewEnum(&enumerator), E_NOTIMPL);
  CComPtr<IWFDescInfo> description;
  ASSERT_EQ(early->get_WFDescInfo(&description), S_OK);
  EXPECT_EQ(description->get__NewEnum(&enumerator), E_NOTIMPL);
  CComPtr<IUnknown> document;
  EXPECT_EQ(early->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&document)), S_OK);
  CComPtr<IWFProcInfo> procInfo;
  ASSERT_EQ(early->get_WFProcInfo(&procInfo), S_OK);
  LONG index = 0;
  EXPECT_EQ(procInfo->QueryNewDocPage(0, &index), kNoDocument);
  // The start value differs from the expected one, so the check also proves that the call wrote
  // the state.
  WFEXEC_STATE state = WFES_UNKNOWN;
  EXPECT_EQ(procInfo->get_WFExecState(&state), S_OK);
  EXPECT_EQ(state, WFES_INACTIVE);  // a description, no run
}

TEST_F(EngineWorkflowTest, TemporaryParametersReadBackAsVariantsOfTheirTypes) {
  struct Case {
    CComVariant in;
    VARTYPE type;
    // Holds the expected boolVal or lVal, whichever the type selects; VARIANT_TRUE is -1 here.
    LONG number;
  };
  CComVariant i2(static_cast<short>(-5));
  // This is 2^32 + 1, and only the low 32 bits survive the change to VT_I4, giving 1. In the same
  // way 0x80000001 keeps its bits and reads back as -2147483647, while the short -5 is widened
  // with its sign.
  CComVariant i8(static_cast<LONGLONG>(4294967297LL));
  CComVariant ui4(0x80000001u);
  CComVariant one;
  // The fields are set by hand because the bool constructor would store VARIANT_TRUE, not 1.
  one.vt = VT_BOOL;
  one.boolVal = 1;  // only VARIANT_TRUE is true
  const std::vector<Case> cases = {
      {i2, VT_I4, -5}, {i8, VT_I4, 1}, {ui4, VT_I4, static_cast<LONG>(0x80000001u)},
      {one, VT_BOOL, VARIANT_FALSE}, {CComVariant(true), VT_BOOL, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    // Every round uses the same name, so each set must replace both the value and the type left by
    // the one before.
    ASSERT_EQ(Method(handler, u"SetTempParam", {CComVariant(u"value"), c.in}), S_OK);
    CComVariant out;
    ASSERT_EQ(Method(handler, u"GetTempParam", {CComVariant(u"value")}, &out), S_OK);
    EXPECT_EQ(out.vt, c.type);
    EXPECT_EQ(c.type == VT_BOOL ? out.boolVal : out.lVal, c.number);
  }
  ASSERT_EQ(Method(handler, u"SetTempParam", {CComVariant(u"real"), CComVariant(2.5f)}), S_OK);
  CComVariant real;
  ASSERT_EQ(Method(handler, u"GetTempParam", {CComVariant(u"real")}, &real), S_OK);
  EXPECT_EQ(real.vt, VT_R8);
  // A float is read back as a double; 2.5 is exact in both, so plain equality holds.
  EXPECT_EQ(real.dblVal, 2.5);

  ASSERT_EQ(Method(handler, u"SetTempParam", {CComVariant(u"names"), StringArray({u"a", u"bb", u"ccc"})}), S_OK);
  CComVariant names;
  ASSERT_EQ(Method(handler, u"GetTempParam", {CComVariant(u"names")}, &names), S_OK);
  ASSERT_EQ(names.vt, VT_ARRAY | VT_BSTR);
  BSTR second = nullptr;
  // Index 1 of a zero-based array is the second string. SafeArrayGetElement returns a copy of it,
  // which the test has to free.
  LONG at = 1;
  ASSERT_EQ(SafeArrayGetElement(names.parray, &at, &second), S_OK);
  EXPECT_EQ(std::u16string(second), u"bb");
  SysFreeString(second);

  ASSERT_EQ(Method(handler, u"SetTempParam", {CComVariant(u"none"), StringArray({})}), S_OK);
  CComVariant none;
  ASSERT_EQ(Method(handler, u"GetTempParam", {CComVariant(u"none")}, &none), S_OK);
  EXPECT_EQ(none.vt, VT_EMPTY);  // an empty vector reads back as nothing

  CComPtr<IWFHandler> early;
  ASSERT_EQ(handler->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&early)), S_OK);
  // The array has one element, itself an empty variant. Unlike the string array above, an array of
  // variants is refused; wrapped owns it and frees it.
  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  CComVariant wrapped;
  wrapped.vt = VT_ARRAY | VT_VARIANT;
  wrapped.parray = variants;
  CComBSTR name(u"bad");
  EXPECT_EQ(early->SetTempParam(name, wrapped, VARIANT_FALSE), E_INVALIDARG);
  EXPECT_EQ(early->SetTempParam(name, CComVariant(), VARIANT_FALSE), E_INVALIDARG);  // VT_EMPTY
  EXPECT_EQ(early->SetTempParam(nullptr, CComVariant(1L), VARIANT_FALSE), E_INVALIDARG);
  CComVariant out;
  // The refused calls must have stored nothing under this name.
  EXPECT_EQ(early->GetTempParam(name, &out), kNotFound);
  EXPECT_EQ(early->ClearTempParams(), S_OK);
  CComBSTR value(u"value");
  // The loop above left a value under this name, so not finding it shows that ClearTempParams
  // removed it.
  EXPECT_EQ(early->GetTempParam(value, &out), kNotFound);
}

TEST_F(EngineWorkflowTest, ANewDescriptionIsSavedAndReadBackThroughTheEngine) {
  CComPtr<IWFHandler> early;
  ASSERT_EQ(handler->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&early)), S_OK);
  CComBSTR name(u"srcReRec");
  CComVariant value;
  EXPECT_EQ(early->GetWFParam(name, &value), kNotFound);  // an empty description has no steps
  // Setting a workflow parameter does not create it, whereas SetTempParam accepts a name it has
  // not seen before.
  EXPECT_EQ(early->SetWFParam(name, CComVariant(true)), kNotFound);
  CComPtr<IWFDescInfo> info;
  ASSERT_EQ(early->get_WFDescInfo(&info), S_OK);
  EXPECT_EQ(info->QueryWFParam(name, &value), kNotFound);

  CComBSTR file(Temp("empty.twf").c_str());
  ASSERT_EQ(early->SaveWF(file), S_OK);
  CComVariant loaded;
  // The file is read through the engine, not the handler that saved it, so the description has to
  // come from disk.
  ASSERT_EQ(Method(engine, u"GetWFFileInfo", {CComVariant(file)}, &loaded), S_OK);
  ASSERT_EQ(loaded.vt, VT_DISPATCH);
  ASSERT_TRUE(loaded.pdispVal);
  CComVariant missing;
  EXCEPINFO exception{};
  EXPECT_EQ(Call(engine, u"GetWFFileInfo", DISPATCH_METHOD, {CComVariant(Temp("absent.twf").c_str())}, &missing,
                 &exception),
            DISP_E_EXCEPTION);
  EXPECT_TRUE(FAILED(exception.scode));
  EXPECT_EQ(missing.vt, VT_EMPTY);  // the face only on success
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);

  CComVariant option;
  ASSERT_EQ(Call(handler, u"WFHOption", DISPATCH_PROPERTYPUT, {CComVariant(24L)}), S_OK);
  ASSERT_EQ(Call(handler, u"WFHOption", DISPATCH_PROPERTYGET, {}, &option), S_OK);
  EXPECT_EQ(option.lVal, 24);
  ASSERT_EQ(Call(handler, u"WindowHandle", DISPATCH_PROPERTYPUT, {CComVariant(77L)}), S_OK);
  // The handle is put late bound as a 32-bit LONG and read early bound at pointer width, so both
  // routes must reach the same stored value.
  LONG_PTR window = 0;
  ASSERT_EQ(early->get_WindowHandle(&window), S_OK);
  EXPECT_EQ(window, 77);
}

}  // namespace
