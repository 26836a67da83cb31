// The settings as a late-bound client reaches them: names looked up, optional arguments
// left out, every call through IDispatch::Invoke.
#include <filesystem>
#include <string>
#include <vector>

#include "EngineClient.h"
#include "atl/atl.h"

namespace {

using namespace engine_test;
using ATL::CComBSTR;
using ATL::CComVariant;

// Calls member name of object with the arguments in their written order.
HRESULT Call(IDispatch* object, const OLECHAR* name, WORD kind, std::vector<CComVariant> args, CComVariant* result,
             EXCEPINFO* exception = nullptr) {
  // The name is looked up again on each call, so an unknown member ends here with the lookup's own
  // error and Invoke isn't reached.
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // IDispatch expects the last argument first: {keep, -1, true} is passed as {true, -1, keep}. The
  // copies are plain VARIANTs that share their strings with args, so they must not be cleared and
  // args has to outlive the Invoke.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // There are no named arguments. An optional argument is left out simply by a smaller count,
  // which works only for those at the end of the list.
  DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  CComVariant ignored;
  if (result) result->Clear();  // Invoke writes the result over whatever was there
  // When the caller wants no result, it lands in a local variant that frees whatever it was given.
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result ? result : &ignored, exception,
                        nullptr);
}

// The pointer is borrowed from the variant without a reference of its own. It stays valid only
// while that variant holds the object, and the caller must not release it.
IDispatch* Object(const CComVariant& value) {
  EXPECT_EQ(value.vt, VT_DISPATCH);
  return value.vt == VT_DISPATCH ? value.pdispVal : nullptr;
}

// Drives the engine as a scripting client would, with IDispatch as the only interface it asks for.
// The test goes from the engine to its manager and on to nodes and a clone, passing each call
// through Call and unpacking returned objects with Object. Those objects are owned by variants
// local to the test body, so they are gone before TearDown releases the engine and shuts COM down.
class SettingLateBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Engine, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&engine)),
              S_OK);
    // Init is called with an empty argument list, so its parameters must all be optional.
    ASSERT_EQ(Call(engine, u"Init", DISPATCH_METHOD, {}, nullptr), S_OK);
  }
  void TearDown() override {
    if (engine) engine->Release();
    CoUninitialize();
  }
  IDispatch* engine = nullptr;
};

TEST_F(SettingLateBoundTest, AClientReadsWritesSavesAndLoadsKeepOcrImage) {
  CComVariant managerValue;
  ASSERT_EQ(Call(engine, u"SettingManager", DISPATCH_PROPERTYGET, {}, &managerValue), S_OK);
  IDispatch* manager = Object(managerValue);
  ASSERT_TRUE(manager);
  const CComVariant keep(u"Kernel.OcrMgr.Images.KeepOcrImage");

  CComVariant value;
  ASSERT_EQ(Call(manager, u"GetSettingValue", DISPATCH_METHOD, {keep}, &value), S_OK);  // Index left out
  EXPECT_EQ(value.vt, VT_BOOL);
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);
  // The index can't be skipped here: arguments go by position and the value comes after it, so -1
  // is written out.
  ASSERT_EQ(Call(manager, u"SetSettingValue", DISPATCH_METHOD, {keep, CComVariant(-1), CComVariant(true)}, nullptr),
            S_OK);
  CComVariant nodeValue;
  ASSERT_EQ(Call(manager, u"Item", DISPATCH_PROPERTYGET, {keep}, &nodeValue), S_OK);
  IDispatch* node = Object(nodeValue);
  ASSERT_TRUE(node);
  ASSERT_EQ(Call(node, u"GetValue", DISPATCH_METHOD, {}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);
  ASSERT_EQ(Call(node, u"SymbolicValue", DISPATCH_PROPERTYGET, {}, &value), S_OK);
  EXPECT_EQ(std::u16string(value.bstrVal), u"true");
  ASSERT_EQ(Call(node, u"Type", DISPATCH_PROPERTYGET, {}, &value), S_OK);
  // The type arrives as a plain integer, since an enumeration has no variant type of its own.
  EXPECT_EQ(value.lVal, STS_BOOL);

  // Saved with Full and Append left out, changed, loaded back.
  const std::u16string file = tav::ToUtf16((g_folder / "late.tss").string());
  ASSERT_EQ(Call(manager, u"Save", DISPATCH_METHOD, {CComVariant(file.c_str())}, nullptr), S_OK);
  ASSERT_EQ(Call(node, u"SetValue", DISPATCH_METHOD, {CComVariant(-1), CComVariant(false)}, nullptr), S_OK);
  // The change was made through the node and is read through the manager, which shows that both
  // work on the same collection.
  ASSERT_EQ(Call(manager, u"GetSettingValue", DISPATCH_METHOD, {keep}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);
  ASSERT_EQ(Call(manager, u"Load", DISPATCH_METHOD, {CComVariant(file.c_str())}, nullptr), S_OK);
  ASSERT_EQ(Call(node, u"GetValue", DISPATCH_METHOD, {}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);

  // The engine's own save and load, late bound too.
  const std::u16string engineFile = tav::ToUtf16((g_folder / "late-engine.tss").string());
  ASSERT_EQ(Call(engine, u"SaveSettings", DISPATCH_METHOD, {CComVariant(engineFile.c_str())}, nullptr), S_OK);
  ASSERT_EQ(Call(engine, u"SetDefaults", DISPATCH_METHOD, {}, nullptr), S_OK);
  ASSERT_EQ(Call(node, u"GetValue", DISPATCH_METHOD, {}, &value), S_OK);
  // This confirms the reset, without which the true after LoadSettings would prove nothing.
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);
  ASSERT_EQ(Call(engine, u"LoadSettings", DISPATCH_METHOD, {CComVariant(engineFile.c_str())}, nullptr), S_OK);
  ASSERT_EQ(Call(node, u"GetValue", DISPATCH_METHOD, {}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);

  // Enumerated values with the names left out; a clone through its own IDispatch.
  CComVariant languageValue, values;
  ASSERT_EQ(Call(manager, u"Item", DISPATCH_PROPERTYGET, {CComVariant(u"Kernel.Spell.Language")}, &languageValue),
            S_OK);
  VARIANT out;
  VariantInit(&out);
  CComVariant byRef;
  // An out parameter of type VARIANT is passed late bound as a reference to a variant. The callee
  // fills out through pvarVal.
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &out;
  ASSERT_EQ(Call(Object(languageValue), u"GetEnumInfo", DISPATCH_METHOD, {byRef}, nullptr), S_OK);
  EXPECT_EQ(out.vt, VT_ARRAY | VT_INT);
  // out is a bare VARIANT without a destructor, so the array it received has to be freed by hand.
  VariantClear(&out);
  byRef.vt = VT_EMPTY;  // nothing of its own to free
  CComVariant cloneValue;
  ASSERT_EQ(Call(manager, u"Clone", DISPATCH_METHOD, {}, &cloneValue), S_OK);
  ASSERT_EQ(Call(Object(cloneValue), u"GetSettingValue", DISPATCH_METHOD, {keep}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);
  ASSERT_EQ(Call(manager, u"SetDefaults", DISPATCH_METHOD, {}, nullptr), S_OK);
  // The manager has just been reset, while the clone keeps the true it copied when it was made.
  ASSERT_EQ(Call(Object(cloneValue), u"GetSettingValue", DISPATCH_METHOD, {keep}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);

  // Failures carry the engine's code and text.
  EXPECT_EQ(Call(manager, u"GetSettingValue", DISPATCH_METHOD, {CComVariant(u"No.Such")}, &value), STSMN_NOTFOUND_ERR);
  // With an EXCEPINFO to fill, Invoke answers DISP_E_EXCEPTION and moves the real code to scode.
  // The call before passed none and got the code directly.
  EXCEPINFO exception{};
  EXPECT_EQ(Call(manager, u"GetSettingValue", DISPATCH_METHOD, {CComVariant(u"No.Such")}, &value, &exception),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, STSMN_NOTFOUND_ERR);
  EXPECT_EQ(std::u16string(exception.bstrDescription ? exception.bstrDescription : u""), u"Node not found.");
  // The caller owns the three strings of an EXCEPINFO. SysFreeString accepts null, so fields left
  // unset need no test.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
}

}  // namespace
