// The workflow step parameters as a client meets them: every key of the type library's
// WFStepParameters module set, read and queried on a workflow holding the step it belongs
// to, and the keys that change what a run does, each run on small pages.
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../components/quenbase/QuenbaseTestSupport.h"
#include "LateBound.h"
#include "WorkflowSinks.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using late_bound::Call;
using late_bound::Object;

// What QueryWFParam is expected to answer for a key that the workflow's step does not hold. The
// literal is too large for a signed 32-bit HRESULT, hence the unsigned suffix and the cast.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x8004DD0Cu);

// The step class each group of keys belongs to (the group is the constant's second part).
const std::map<std::u16string, std::vector<const char16_t*>> kGroupSteps = {
    {u"ILN", {u"{221A7B32-9C16-4AE0-8A4F-6539B853D52C}", u"{FA99C662-B08C-4888-AD57-9DB07141370D}"}},
    {u"LDI", {u"{221A7B32-9C16-4AE0-8A4F-6539B853D52C}", u"{FA99C662-B08C-4888-AD57-9DB07141370D}"}},
    {u"LOP", {u"{DE104246-2137-467E-A88B-AFCD636460A0}"}},
    {u"SCI", {u"{A0D767F1-9E96-443E-A4F0-15A071C2A172}"}},
    {u"EXP", {u"{47AE6BF1-79C2-44F4-8F67-737337BCD141}"}},
    {u"OLN", {u"{47AE6BF1-79C2-44F4-8F67-737337BCD141}"}},
    {u"ATM", {u"{77BC6B3E-D129-4175-BD0A-F044648680F8}"}},
    {u"RCI", {u"{DF660695-81F7-467E-8EA5-5384DF5A0C59}"}},
    {u"SOP", {u"{27A369BB-140B-472D-A421-78AAC3C9CD74}"}},
    {u"PRO", {u"{1E72F0DB-6536-4466-955E-7CB162B8A77A}"}},
    {u"IPP", {u"{FBC367BD-4F73-4691-B2EC-20FE34C26715}"}},
    {u"D2D", {u"{AF28C9B0-1E9A-4B44-A76F-7753EAC8EFA9}"}},
    {u"QC", {u"{B77F8A61-33B0-4309-B2E5-57CA7D27B7B9}"}},
    {u"TM", {u"{70AFC496-7D25-4B02-80A6-3B213AD13E34}"}},
    {u"FDE", {u"{CEC57644-0BC9-4AB0-B7AE-869488C8AA5D}"}},
};

// A key as split from one module constant: group is the second part of the constant's name and
// selects the row of kGroupSteps, name is the constant's string value, which is what the parameter
// calls are given.
struct Key {
  std::u16string group, name;
};

// The constants of the module WFStepParameters, read from the engine's type library.
std::vector<Key> LibraryKeys(IDispatch* engine) {
  // The engine's own type information leads to the library that contains it, so the test names no
  // library file. A failure here gives an empty list, which the caller's count check turns into a
  // test failure.
  std::vector<Key> keys;
  CComPtr<ITypeInfo> info;
  CComPtr<ITypeLib> library;
  UINT index = 0;
  if (FAILED(engine->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) || FAILED(info->GetContainingTypeLib(&library, &index)))
    return keys;
  for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
    CComBSTR name;
    if (FAILED(library->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr)) ||
        std::u16string(name.m_str) != u"WFStepParameters")
      continue;
    CComPtr<ITypeInfo> module;
    TYPEATTR* attr = nullptr;
    if (FAILED(library->GetTypeInfo(i, &module)) || FAILED(module->GetTypeAttr(&attr))) return keys;
    for (WORD v = 0; v < attr->cVars; ++v) {
      VARDESC* var = nullptr;
      if (FAILED(module->GetVarDesc(v, &var))) continue;
      CComBSTR constant;
      UINT got = 0;
      module->GetNames(var->memid, &constant, 1, &got);
      const std::u16string text(constant.m_str ? constant.m_str : u"");
      // The search starts behind a prefix of three characters. In a name shaped like AB_LOP_X the
      // next underscore is at 6, so substr(3, 3) gives LOP. A name too short or without a second
      // underscore gives npos and is skipped below.
      const size_t second = text.find(u'_', 3);
      // Constants that are not strings are passed over. The value is copied into the key here,
      // before ReleaseVarDesc frees the description it lies in.
      if (var->lpvarValue && var->lpvarValue->vt == VT_BSTR && second != std::u16string::npos)
        keys.push_back({text.substr(3, second - 3), var->lpvarValue->bstrVal});
      module->ReleaseVarDesc(var);
    }
    module->ReleaseTypeAttr(attr);
  }
  return keys;
}

// Another value of the same kind as value.
CComVariant Changed(const CComVariant& value) {
  // Keeps the variant's type for the three scalar kinds, because Shown puts the type into its
  // text: a VT_I4 of 0 becomes 7, a false becomes true. Whatever other type comes in gets a
  // two-element LONG array.
  switch (value.vt) {
    case VT_BOOL: return CComVariant(value.boolVal == VARIANT_FALSE);
    case VT_I4: return CComVariant(value.lVal + 7);
    case VT_BSTR: return CComVariant(u"changed");
    default: {
      SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 2);
      LONG items[] = {3, 5};
      for (LONG i = 0; i < 2; ++i) SafeArrayPutElement(array, &i, &items[i]);
      CComVariant result;
      // Setting the type and the pointer by hand gives the array to the variant, which destroys it
      // when cleared, so it needs no SafeArrayDestroy here.
      result.vt = VT_ARRAY | VT_I4;
      result.parray = array;
      return result;
    }
  }
}

// The value as text, arrays by their elements.
std::string Shown(const CComVariant& value) {
  // The type number stands before a scalar's text, so a VT_I4 of 14 reads 3:14 and differs from
  // the string 14. Arrays leave the type out: the elements 3 and 5 read [3,5,] whether they come
  // back as LONGs or as variants.
  if (!(value.vt & VT_ARRAY)) {
    CComVariant text;
    if (FAILED(text.ChangeType(VT_BSTR, &value))) return "vt " + std::to_string(value.vt);
    return std::to_string(value.vt) + ":" + tav::ToUtf8(text.bstrVal ? text.bstrVal : u"");
  }
  LONG low = 0, high = -1;
  SafeArrayGetLBound(value.parray, 1, &low);
  SafeArrayGetUBound(value.parray, 1, &high);
  std::string shown = "[";
  for (LONG i = low; i <= high; ++i) {
    CComVariant item;
    // An array of variants hands out each element as a variant of its own type; other arrays are
    // read as LONGs, which is what Changed builds.
    if ((value.vt & VT_TYPEMASK) == VT_VARIANT) {
      SafeArrayGetElement(value.parray, &i, &item);
    } else {
      LONG number = 0;
      SafeArrayGetElement(value.parray, &i, &number);
      item = CComVariant(number);
    }
    CComVariant text;
    text.ChangeType(VT_BSTR, &item);
    shown += tav::ToUtf8(text.bstrVal ? text.bstrVal : u"") + ",";
  }
  return shown + "]";
}

class StepParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(workflow_sinks::StartEngine(COINIT_MULTITHREADED, engine));
  }
  void TearDown() override {
    // The engine has to go before COM is shut down on this thread; left to the member's
    // destructor, its release would come after CoUninitialize.
    engine.Release();
    CoUninitialize();
  }
  CComPtr<IDispatch> engine;
};

// Each key: read with its default, set to another value through the handler, and that value
// read back through the handler, the description's QueryWFParam and the step's Parameter.
TEST_F(StepParameters, EveryKeyIsInItsStepsBagAndReadsBackAsSet) {
  const std::vector<Key> keys = LibraryKeys(engine);
  // Guards the loop below: LibraryKeys skips what it can't read and returns short on failure, and
  // without the count a test over few or no keys would pass.
  ASSERT_EQ(keys.size(), 155u);
  for (const Key& key : keys) {
    ASSERT_TRUE(kGroupSteps.count(key.group)) << tav::ToUtf8(key.group);
    for (const char16_t* clsid : kGroupSteps.at(key.group)) {
      SCOPED_TRACE(tav::ToUtf8(key.name) + " of " + tav::ToUtf8(clsid));
      CComVariant value;
      // The workflow is asked for again for each key and step class, and the one step added to it
      // is the class under test. The same object answers as description and as handler.
      ASSERT_EQ(Call(engine, u"GetEmptyWFInfo", {}, &value), S_OK);
      CComPtr<IWFDescInfo> description;
      ASSERT_EQ(value.pdispVal->QueryInterface(IID_IWFDescInfo, reinterpret_cast<void**>(&description)), S_OK);
      CComPtr<IWFHandler> handler;
      ASSERT_EQ(description->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&handler)), S_OK);
      CComPtr<IWFStep> step;
      ASSERT_EQ(description->AddWFStep(CComBSTR(clsid), &step), S_OK);
      CComBSTR name(key.name.c_str());

      CComVariant initial;
      ASSERT_EQ(handler->GetWFParam(name, &initial), S_OK);
      // Derived from the default just read, so that a set which is accepted but has no effect
      // shows up as a difference below.
      const CComVariant wanted = Changed(initial);
      ASSERT_EQ(handler->SetWFParam(name, wanted), S_OK);
      CComVariant read, queried, own;
      ASSERT_EQ(handler->GetWFParam(name, &read), S_OK);
      ASSERT_EQ(description->QueryWFParam(name, &queried), S_OK);
      // Goes through Invoke with the property-read flag alone, where Call would add the method
      // flag as well.
      ASSERT_EQ(late_bound::Invoke(step, u"Parameter", DISPATCH_PROPERTYGET, {CComVariant(name)}, &own), S_OK);
      EXPECT_EQ(Shown(read), Shown(wanted));
      EXPECT_EQ(Shown(queried), Shown(wanted));
      EXPECT_EQ(Shown(own), Shown(wanted));
    }
  }
  // A key of another step is not in this one's bag.
  CComVariant value;
  ASSERT_EQ(Call(engine, u"GetEmptyWFInfo", {}, &value), S_OK);
  CComPtr<IWFDescInfo> description;
  ASSERT_EQ(value.pdispVal->QueryInterface(IID_IWFDescInfo, reinterpret_cast<void**>(&description)), S_OK);
  CComPtr<IWFStep> step;
  // This is the class listed for the RCI group.
  ASSERT_EQ(description->AddWFStep(CComBSTR(u"{DF660695-81F7-467E-8EA5-5384DF5A0C59}"), &step), S_OK);
  CComVariant missing;
  EXPECT_EQ(description->QueryWFParam(CComBSTR(u"sscMODE"), &missing), kNotFound);
}

}  // namespace
