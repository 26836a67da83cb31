// A late-bound client reads and edits workflow descriptions: an engine handler's workflow
// built step by step, saved and read back through Engine.GetWFFileInfo, its cover sheet
// decoded; and a document's runs with the information tags they report.
#include <leptonica/allheaders.h>

#include <ZXing/ReadBarcode.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../../components/quenbase/QuenbaseTestSupport.h"
#include "WorkflowSinks.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using late_bound::Call;
using late_bound::Object;
using late_bound::Put;

// The codes have the top bit set and do not fit a signed 32-bit literal, hence the unsigned
// literals and casts. The tests compare exact codes where a client can tell failures apart, and
// use FAILED where only the failure counts.
constexpr HRESULT kInvalid = static_cast<HRESULT>(0x8004DD09u);
constexpr HRESULT kItemNotFound = static_cast<HRESULT>(0x8004DD0Bu);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x8004DD0Cu);
constexpr HRESULT kNotAvailable = static_cast<HRESULT>(0x8004DD2Fu);
constexpr HRESULT kOpenError = static_cast<HRESULT>(0x8004C601u);
// The first two are classes of steps, the third a class of objects. They are not interchangeable:
// AddWFObject refuses a step's class, and QueryStepSupport answers false for the object's.
const char16_t* const kLoadImage = u"{221A7B32-9C16-4AE0-8A4F-6539B853D52C}";
const char16_t* const kRecognize = u"{DF660695-81F7-467E-8EA5-5384DF5A0C59}";
const char16_t* const kFilePages = u"{A394A48D-F362-44FE-BDA3-113D53F835CB}";
const char16_t* const kManager = u"{41BADD14-45D2-43B7-B573-901F7C636CE7}";

// The process id goes in front of the whole name, so "no/such/folder/x.twf" becomes a path whose
// first folder carries the id as well. The function creates nothing, so such a folder stays
// absent.
std::u16string File(const std::string& name) {
  return tav::ToUtf16((engine_test::g_folder / (std::to_string(getpid()) + "-" + name)).string());
}

CComVariant Long(LONG value) { return CComVariant(value); }

// A value of another type is reported and read as an empty text, so the caller's own comparison
// still runs. A null BSTR counts as empty text, as is usual in COM.
std::u16string Text(const CComVariant& value) {
  EXPECT_EQ(value.vt, VT_BSTR);
  return value.vt == VT_BSTR && value.bstrVal ? std::u16string(value.bstrVal) : std::u16string();
}

// A property of an object, itself an object.
CComPtr<IDispatch> Child(IDispatch* object, const OLECHAR* name, std::vector<CComVariant> args = {}) {
  CComVariant value;
  // The failure is only recorded, since a function with a result cannot use ASSERT. Callers that
  // go on to use the object test the pointer themselves.
  EXPECT_EQ(Call(object, name, std::move(args), &value), S_OK) << tav::ToUtf8(name);
  return Object(value);
}

// The items of a collection through its enumerator.
std::vector<CComPtr<IDispatch>> Enumerate(IDispatch* collection) {
  CComVariant value;
  std::vector<CComPtr<IDispatch>> items;
  EXPECT_EQ(Call(collection, u"_NewEnum", {}, &value), S_OK);
  CComPtr<IEnumVARIANT> enumerator;
  if (value.vt == VT_UNKNOWN && value.punkVal)
    value.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator));
  EXPECT_TRUE(enumerator);
  CComVariant item;
  ULONG fetched = 0;
  // Asks for one item at a time until the enumerator reports anything but a full fetch. The item
  // is cleared in each round because Next writes over the variant without releasing what it held.
  while (enumerator && enumerator->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    items.push_back(Object(item));
    item.Clear();
  }
  return items;
}

// The parameters of a step or object as names and values.
std::vector<std::pair<std::u16string, CComVariant>> Parameters(IDispatch* item) {
  CComVariant value;
  std::vector<std::pair<std::u16string, CComVariant>> parameters;
  EXPECT_EQ(Call(item, u"Parameters", {}, &value), S_OK);
  EXPECT_EQ(value.vt, VT_ARRAY | VT_RECORD);
  if (value.vt != (VT_ARRAY | VT_RECORD)) return parameters;
  WFPARAMETER* records = nullptr;
  // Gives direct access to the records inside the array and locks it. The pointer is valid only
  // until the matching SafeArrayUnaccessData, so names and values are copied into the result
  // before that.
  EXPECT_EQ(SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&records)), S_OK);
  for (ULONG i = 0; i < value.parray->rgsabound[0].cElements; ++i)
    parameters.emplace_back(records[i].Name ? records[i].Name : u"", CComVariant(records[i].Value));
  // A locked array cannot be destroyed, so the lock has to go before the variant's destructor
  // runs.
  SafeArrayUnaccessData(value.parray);
  return parameters;
}

// Starts an engine in a single-threaded apartment for each test. Documents are not part of the
// fixture; the tests that need one add and close it themselves.
class WorkflowInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(workflow_sinks::StartEngine(COINIT_APARTMENTTHREADED, engine));
  }
  void TearDown() override {
    // Must come before CoUninitialize; the member's own destructor would run too late.
    engine.Release();
    CoUninitialize();
  }

  // An engine handler's new empty workflow, with a load and a recognise step and one input
  // file object.
  CComPtr<IDispatch> BuiltWorkflow() {
    // The steps and the object are added with EXPECT, so a failure here is recorded and the test
    // goes on with a partly built workflow. Only a missing description returns early.
    CComPtr<IDispatch> info = Child(engine, u"GetEmptyWFInfo");
    EXPECT_TRUE(info);
    if (!info) return info;
    EXPECT_EQ(Call(info, u"AddWFStep", {CComVariant(kLoadImage)}), S_OK);
    EXPECT_EQ(Call(info, u"AddWFStep", {CComVariant(kRecognize)}), S_OK);
    CComPtr<IDispatch> object = Child(info, u"AddWFObject", {CComVariant(kFilePages)});
    if (object) {
      EXPECT_EQ(Put(object, u"Parameter", {CComVariant(u"fname"), CComVariant(u"in.tif")}), S_OK);
    }
    return info;
  }

  // A saved workflow read back through the engine.
  CComPtr<IDispatch> Loaded(const std::u16string& file) {
    // Each call asks the engine for the description again, so a test can tell what is in the file
    // from what an object loaded earlier holds.
    return Child(engine, u"GetWFFileInfo", {CComVariant(file.c_str())});
  }

  std::vector<std::u16string> StepNames(IDispatch* info) {
    std::vector<std::u16string> names;
    // Goes through the enumerator, not through Item, so the order compared is the one a client's
    // for-each loop would see.
    for (auto& step : Enumerate(Child(info, u"WFSteps"))) {
      CComVariant name;
      EXPECT_EQ(Call(step, u"Name", {}, &name), S_OK);
      names.push_back(Text(name));
    }
    return names;
  }

  CComPtr<IDispatch> engine;
};

// Checks a description from several sides: the collections, the early bound interfaces and the
// refusals. It ends by removing all objects, so checks that need the file object belong before
// that.
TEST_F(WorkflowInfoTest, BuiltStepsAreListedInOrderWithTheirClassesAndParameters) {
  CComPtr<IDispatch> info = BuiltWorkflow();
  ASSERT_TRUE(info);
  CComPtr<IDispatch> steps = Child(info, u"WFSteps");
  CComVariant value;
  ASSERT_EQ(Call(steps, u"Count", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 2);
  ASSERT_EQ(Call(info, u"StepCount", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 2);
  EXPECT_EQ(StepNames(info), (std::vector<std::u16string>{u"LoadImage", u"RecognizeImage"}));

  const std::vector<const char16_t*> classes = {kLoadImage, kRecognize};
  // The same collection object that was counted above is now enumerated.
  const auto listed = Enumerate(steps);
  ASSERT_EQ(listed.size(), 2u);
  for (size_t i = 0; i < listed.size(); ++i) {
    ASSERT_EQ(Call(listed[i], u"ClassID", {}, &value), S_OK);
    EXPECT_EQ(Text(value), classes[i]);
    ASSERT_EQ(Call(listed[i], u"State", {}, &value), S_OK);
    // The workflow was only built, not run, so its steps are still inactive.
    EXPECT_EQ(value.lVal, WFES_INACTIVE);
  }
  // Each Item is a new object over the same step.
  CComPtr<IDispatch> first = Child(steps, u"Item", {CComVariant(0L)});
  CComPtr<IDispatch> again = Child(steps, u"Item", {CComVariant(0L)});
  // Both objects are alive here, so different addresses do prove two objects; had the first been
  // released, its address could have been used again. The equal ids below tie the two to one step.
  EXPECT_NE(first.p, again.p);
  CComVariant id, sameId;
  ASSERT_EQ(Call(first, u"UniqueID", {}, &id), S_OK);
  ASSERT_EQ(Call(again, u"UniqueID", {}, &sameId), S_OK);
  EXPECT_EQ(id.lVal, sameId.lVal);
  // With two steps the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(Call(steps, u"Item", {CComVariant(2L)}, &value), DISP_E_BADINDEX);

  // The step's own parameters, read and written with their types.
  bool found = false;
  for (const auto& [name, held] : Parameters(first))
    if (name == u"sliNewPgP") found = held.vt == VT_I4 && held.lVal == 0;
  EXPECT_TRUE(found);
  // All four values go to the same key one after another. Each write replaces the type as well as
  // the value, so a key is not bound to the type it held first.
  const std::vector<CComVariant> written = {Long(3), CComVariant(2.5), CComVariant(true), CComVariant(u"x.pdf")};
  for (const CComVariant& in : written) {
    ASSERT_EQ(Put(first, u"Parameter", {CComVariant(u"sliPDFPwd"), in}), S_OK);
    ASSERT_EQ(Call(first, u"Parameter", {CComVariant(u"sliPDFPwd")}, &value), S_OK);
    EXPECT_EQ(value, in);
  }
  // An unknown key and an empty key are told apart: the first is well formed but not found, the
  // second is an invalid argument for both reading and writing.
  EXPECT_EQ(Call(first, u"Parameter", {CComVariant(u"noSuchKey")}, &value), kNotFound);
  EXPECT_EQ(Call(first, u"Parameter", {CComVariant(u"")}, &value), E_INVALIDARG);
  EXPECT_EQ(Put(first, u"Parameter", {CComVariant(u""), CComVariant(1L)}), E_INVALIDARG);

  // The step's class and type; the classes the installation offers.
  CComPtr<IWFDescInfo> early;
  ASSERT_EQ(info->QueryInterface(IID_IWFDescInfo, reinterpret_cast<void**>(&early)), S_OK);
  // The out values start as the opposite of what is expected, so a call that succeeds without
  // writing them does not pass. "supported" below starts as false for the same reason.
  VARIANT_BOOL interactive = VARIANT_TRUE;
  CComBSTR stepClass;
  WFSTEP_TYPE type = WFSTEP_UNKNOWN;
  // The index counts from 0, so 1 is the recognition step.
  ASSERT_EQ(early->QueryStepInfo(1, &interactive, &stepClass, &type), S_OK);
  EXPECT_EQ(interactive, VARIANT_FALSE);
  EXPECT_EQ(std::u16string(stepClass), kRecognize);
  EXPECT_EQ(type, WFSTEP_RECOGNIZE);
  SAFEARRAY* available = nullptr;
  ASSERT_EQ(early->get_AvailableWFStepCLSIDs(&available), S_OK);
  // The array belongs to the caller, who destroys it below. The count covers all step classes on
  // offer, so adding or dropping a class changes this number.
  ASSERT_EQ(available->rgsabound[0].cElements, 14u);
  BSTR firstClass = nullptr;
  LONG at = 0;
  SafeArrayGetElement(available, &at, &firstClass);
  EXPECT_EQ(std::u16string(firstClass), kLoadImage);
  SysFreeString(firstClass);
  SafeArrayDestroy(available);
  CComPtr<IWFHandler> handler;
  // The description object also answers for the handler's interface, so no separate handler is
  // fetched.
  ASSERT_EQ(info->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&handler)), S_OK);
  VARIANT_BOOL supported = VARIANT_FALSE;
  EXPECT_EQ(handler->QueryStepSupport(CComBSTR(kManager), CComBSTR(kLoadImage), &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  // A well-formed class id that is no step is a valid question with the answer false. Text that is
  // no class id makes the call itself fail, and the answer is false there too.
  EXPECT_EQ(handler->QueryStepSupport(CComBSTR(kManager), CComBSTR(kFilePages), &supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
  EXPECT_TRUE(FAILED(handler->QueryStepSupport(CComBSTR(kManager), CComBSTR(u"nonsense"), &supported)));
  EXPECT_EQ(supported, VARIANT_FALSE);

  // Additions the hub refuses.
  struct Refused {
    const char16_t* clsid;
    HRESULT expected;
  };
  for (const Refused& r : std::vector<Refused>{{u"", E_INVALIDARG},
                                               {u"{00000000-0000-0000-0000-000000000001}", kNotAvailable}})
    EXPECT_EQ(Call(info, u"AddWFStep", {CComVariant(r.clsid)}, &value), r.expected) << tav::ToUtf8(r.clsid);
  // A blank is not the empty text, so it gets past the check for an empty argument. Only the
  // failure is required here, not a particular code.
  EXPECT_TRUE(FAILED(Call(info, u"AddWFStep", {CComVariant(u" ")}, &value)));
  EXPECT_EQ(Call(info, u"AddWFObject", {CComVariant(kLoadImage)}, &value), kNotAvailable);
  // The count is still 2, so none of the refused additions left a step behind.
  ASSERT_EQ(Call(info, u"StepCount", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 2);

  // The object: found again by its id, its parameter kept; then all removed.
  CComPtr<IDispatch> objects = Child(info, u"WFObjects");
  ASSERT_EQ(Call(objects, u"Count", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 1);
  CComPtr<IDispatch> object = Child(objects, u"Item", {CComVariant(0L)});
  ASSERT_EQ(Call(object, u"UniqueID", {}, &id), S_OK);
  // The id goes back in the variant it came in, as a script would pass it on.
  CComPtr<IDispatch> byId = Child(objects, u"ItemByUniqueID", {id});
  ASSERT_EQ(Call(byId, u"ClassID", {}, &value), S_OK);
  EXPECT_EQ(Text(value), kFilePages);
  ASSERT_EQ(Call(byId, u"Parameter", {CComVariant(u"fname")}, &value), S_OK);
  EXPECT_EQ(Text(value), u"in.tif");
  ASSERT_EQ(Call(byId, u"Hidden", {}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);
  ASSERT_EQ(Call(byId, u"Name", {}, &value), S_OK);
  EXPECT_EQ(Text(value), u"File pages");
  // There is only one object, so its id plus 100 belongs to none.
  EXPECT_EQ(Call(objects, u"ItemByUniqueID", {CComVariant(id.lVal + 100)}, &value), DISP_E_BADINDEX);
  ASSERT_EQ(Call(handler, u"RemoveAllWFObjects", {}), S_OK);
  // The collection was fetched before the removal and still reports 0: it looks at the current
  // workflow and is no snapshot.
  ASSERT_EQ(Call(objects, u"Count", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 0);
  EXPECT_TRUE(Enumerate(objects).empty());
}

// Each step's icon: a 16x16 32-bit bitmap file, transparent off the picture, one picture per
// class; a null out pointer refused with error information of the step's interface.
TEST_F(WorkflowInfoTest, EachStepsImageIsAThirtyTwoBitBitmapFileOfItsIcon) {
  CComPtr<IDispatch> info = BuiltWorkflow();
  ASSERT_TRUE(info);
  // The pixels follow the 14-byte file header and the 40-byte bitmap header: 14 + 40 = 54.
  constexpr size_t kPixels = 54;
  std::vector<std::string> pictures;
  for (auto& step : Enumerate(Child(info, u"WFSteps"))) {
    CComVariant value;
    ASSERT_EQ(Call(step, u"Image", {}, &value), S_OK);
    ASSERT_EQ(value.vt, VT_UNKNOWN);
    CComPtr<IStream> stream;
    ASSERT_EQ(value.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
    // The stream is read until a Read returns nothing, so the result does not depend on how many
    // bytes each call delivers.
    std::string bytes;
    char buffer[512];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
    // 16 x 16 pixels of 4 bytes are 1024 bytes; with the 54 bytes of headers the file has 1078.
    ASSERT_EQ(bytes.size(), kPixels + 16 * 16 * 4);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    struct Field {
      size_t offset, size;
      uint32_t value;
    };
    // Offset, size and value of the header fields: file size, start of the pixels, header size,
    // width, height, planes, bits per pixel, compression and size of the pixel data. The sizes
    // have to agree with each other: 54 + 1024 = 1078.
    for (const Field& f : {Field{2, 4, 1078}, Field{10, 4, 54}, Field{14, 4, 40}, Field{18, 4, 16}, Field{22, 4, 16},
                           Field{26, 2, 1}, Field{28, 2, 32}, Field{30, 4, 0}, Field{34, 4, 1024}}) {
      // Starts at zero because some fields have only two bytes; the upper half then stays zero and
      // the comparison with a 32-bit value holds on a little-endian machine.
      uint32_t held = 0;
      std::memcpy(&held, bytes.data() + f.offset, f.size);
      EXPECT_EQ(held, f.value) << "field at " << f.offset;
    }
    // A corner lies off the disc: transparent black; the middle is opaque.
    EXPECT_EQ(bytes.substr(kPixels, 4), std::string(4, '\0'));
    // Row 8, column 8 is pixel 8 * 16 + 8 = 136, which starts 544 bytes into the pixels. Its
    // fourth byte is the alpha value, where 255 means opaque.
    EXPECT_EQ(static_cast<uint8_t>(bytes[kPixels + (8 * 16 + 8) * 4 + 3]), 255);
    // The headers are the same for every icon, so only the pixels are kept for comparing the
    // steps.
    pictures.push_back(bytes.substr(kPixels));
  }
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_NE(pictures[0], pictures[1]);

  CComPtr<IWFStep> step;
  ASSERT_EQ(Child(Child(info, u"WFSteps"), u"Item", {CComVariant(0L)})
                ->QueryInterface(IID_IWFStep, reinterpret_cast<void**>(&step)),
            S_OK);
  // Early bound the member hands out the stream itself, and the type library names its type.
  CComPtr<IStream> typed;
  ASSERT_EQ(step->get_Image(&typed), S_OK);
  char mark[2] = {};
  ULONG got = 0;
  ASSERT_EQ(typed->Read(mark, 2, &got), S_OK);
  EXPECT_EQ(std::string(mark, got), "BM");
  CComPtr<ITypeInfo> dispatchView, vtableView, streamType;
  // For a dual interface this is the dispatch view, in which the out pointer appears as the return
  // value. The index -1 leads to the view of the vtable, where the out pointer is a real parameter
  // whose type can be examined.
  ASSERT_EQ(step->GetTypeInfo(0, 0, &dispatchView), S_OK);
  HREFTYPE vtable = 0;
  ASSERT_EQ(dispatchView->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable), S_OK);
  ASSERT_EQ(dispatchView->GetRefTypeInfo(vtable, &vtableView), S_OK);
  MEMBERID imageId = 0;
  // GetIDsOfNames takes pointers to writable characters, so the name is copied into an array
  // instead of being passed as a literal.
  OLECHAR imageName[] = u"Image";
  LPOLESTR names[] = {imageName};
  ASSERT_EQ(vtableView->GetIDsOfNames(names, 1, &imageId), S_OK);
  bool found = false;
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(vtableView->GetTypeAttr(&attr), S_OK);
  for (UINT i = 0; i < attr->cFuncs && !found; ++i) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(vtableView->GetFuncDesc(i, &func), S_OK);
    // The accessors of a property share one member id, so the kind of call has to be compared too.
    if (func->memid == imageId && func->invkind == INVOKE_PROPERTYGET) {
      found = true;
      const TYPEDESC& out = func->lprgelemdescParam[0].tdesc;  // IStream**
      // The type is unwrapped one pointer at a time, and each level is asserted before the next is
      // followed, because lptdesc is meaningful only under VT_PTR.
      ASSERT_EQ(out.vt, VT_PTR);
      ASSERT_EQ(out.lptdesc->vt, VT_PTR);
      ASSERT_EQ(out.lptdesc->lptdesc->vt, VT_USERDEFINED);
      // The handle has a meaning only for the type information it came from, and the description
      // holding it is released below, so it is resolved here.
      EXPECT_EQ(vtableView->GetRefTypeInfo(out.lptdesc->lptdesc->hreftype, &streamType), S_OK);
    }
    vtableView->ReleaseFuncDesc(func);
  }
  vtableView->ReleaseTypeAttr(attr);
  ASSERT_TRUE(found);
  ASSERT_TRUE(streamType);
  BSTR typeName = nullptr;
  ASSERT_EQ(streamType->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(typeName), u"IStream");
  SysFreeString(typeName);
  TYPEATTR* streamAttr = nullptr;
  ASSERT_EQ(streamType->GetTypeAttr(&streamAttr), S_OK);
  EXPECT_EQ(streamAttr->guid, IID_IStream);
  // The vtable has 14 entries: 3 of IUnknown, 2 of ISequentialStream and 9 of IStream itself.
  EXPECT_EQ(streamAttr->cbSizeVft, 14 * sizeof(void*));
  streamType->ReleaseTypeAttr(streamAttr);

  EXPECT_EQ(step->get_Image(nullptr), E_POINTER);
  CComPtr<IErrorInfo> error;
  // GetErrorInfo takes the thread's current error object and clears it, so it has to follow the
  // failing call before another COM call can replace the error.
  ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
  GUID source = GUID_NULL;
  error->GetGUID(&source);
  EXPECT_EQ(source, IID_IWFStep);
}

// Saves a workflow holding a name, a metadata value, a changed step parameter and an object, then
// looks for each of them in a description loaded from the file.
TEST_F(WorkflowInfoTest, ADescriptionSavedAndLoadedIntoANewHandlerReadsBackEqual) {
  CComPtr<IDispatch> info = BuiltWorkflow();
  ASSERT_TRUE(info);
  CComVariant value;
  // This name is replaced by the one given to Save, so the loaded description must show "Nightly
  // scan" and not "Draft".
  ASSERT_EQ(Put(info, u"FriendlyName", {CComVariant(u"Draft")}), S_OK);
  ASSERT_EQ(Call(info, u"FriendlyName", {}, &value), S_OK);
  EXPECT_EQ(Text(value), u"Draft");
  ASSERT_EQ(Call(info, u"SetMetaData", {CComVariant(u"x"), CComVariant(5L)}), S_OK);
  ASSERT_EQ(Call(info, u"GetMetaData", {CComVariant(u"x")}, &value), S_OK);
  EXPECT_EQ(value, Long(5));
  EXPECT_EQ(Call(info, u"GetMetaData", {CComVariant(u"never")}, &value), kNotFound);
  CComPtr<IDispatch> load = Child(Child(info, u"WFSteps"), u"Item", {CComVariant(0L)});
  // A new load step holds 0 under this key, so reading 3 after loading proves that the value came
  // from the file.
  ASSERT_EQ(Put(load, u"Parameter", {CComVariant(u"sliNewPgP"), CComVariant(3L)}), S_OK);
  const std::u16string file = File("nightly.twf");
  ASSERT_EQ(Call(info, u"Save", {CComVariant(file.c_str()), CComVariant(u"Nightly scan")}), S_OK);

  CComPtr<IDispatch> loaded = Loaded(file);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(Call(loaded, u"FriendlyName", {}, &value), S_OK);
  EXPECT_EQ(Text(value), u"Nightly scan");
  ASSERT_EQ(Call(loaded, u"GetMetaData", {CComVariant(u"x")}, &value), S_OK);
  EXPECT_EQ(value, Long(5));
  ASSERT_EQ(Call(loaded, u"Origin", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, WO_USERDEFINED);
  ASSERT_EQ(Call(loaded, u"FileName", {}, &value), S_OK);
  EXPECT_EQ(Text(value), file);
  EXPECT_EQ(StepNames(loaded), (std::vector<std::u16string>{u"LoadImage", u"RecognizeImage"}));
  CComPtr<IDispatch> loadedStep = Child(Child(loaded, u"WFSteps"), u"Item", {CComVariant(0L)});
  ASSERT_EQ(Call(loadedStep, u"Parameter", {CComVariant(u"sliNewPgP")}, &value), S_OK);
  EXPECT_EQ(value, Long(3));
  CComPtr<IDispatch> object = Child(Child(loaded, u"WFObjects"), u"Item", {CComVariant(0L)});
  ASSERT_EQ(Call(object, u"Parameter", {CComVariant(u"fname")}, &value), S_OK);
  EXPECT_EQ(Text(value), u"in.tif");

  // A new name of a workflow read from a file goes into the file at once.
  ASSERT_EQ(Put(loaded, u"FriendlyName", {CComVariant(u"Renamed")}), S_OK);
  // A second description is loaded from the file, so the new name cannot come from the object it
  // was set on.
  ASSERT_EQ(Call(Loaded(file), u"FriendlyName", {}, &value), S_OK);
  EXPECT_EQ(Text(value), u"Renamed");
  EXPECT_EQ(Put(loaded, u"FriendlyName", {CComVariant(u"")}), E_INVALIDARG);
  // Only a text is a name.
  ASSERT_EQ(Call(loaded, u"SetMetaData", {CComVariant(u"fname"), CComVariant(7L)}), S_OK);
  // The friendly name is kept in the metadata under "fname", which is why writing the number 7
  // there changes what this property finds. The object's parameter of the same name is a separate
  // entry.
  EXPECT_EQ(Call(loaded, u"FriendlyName", {}, &value), DISP_E_TYPEMISMATCH);

  // Files that hand out no description.
  const std::u16string notes = File("notes.txt");
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // engine opens the file.
  std::ofstream(tav::ToUtf8(notes)) << "not a workflow\n";
  for (const std::u16string& bad : {File("absent.twf"), notes}) {
    // Cleared in each round, so that the check for an empty result speaks about this call and not
    // about an earlier one.
    value.Clear();
    EXPECT_TRUE(FAILED(Call(engine, u"GetWFFileInfo", {CComVariant(bad.c_str())}, &value))) << tav::ToUtf8(bad);
    EXPECT_EQ(value.vt, VT_EMPTY);
  }
  EXPECT_EQ(Call(info, u"Save", {CComVariant(u""), CComVariant(u"x")}), E_INVALIDARG);
  EXPECT_TRUE(FAILED(Call(info, u"Save", {CComVariant(File("no/such/folder/x.twf").c_str()), CComVariant(u"")})));
}

// Follows the sheet from the workflow file to the printed code and back: the image is written,
// read with Leptonica and decoded with ZXing, and the text must name the file and the workflow.
TEST_F(WorkflowInfoTest, TheCoverSheetDecodesToTheWorkflowItNames) {
  CComPtr<IDispatch> info = BuiltWorkflow();
  ASSERT_TRUE(info);
  const std::u16string file = File("cover.twf");
  ASSERT_EQ(Call(info, u"Save", {CComVariant(file.c_str()), CComVariant(u"Cover test")}), S_OK);
  CComPtr<IDispatch> loaded = Loaded(file);
  ASSERT_TRUE(loaded);
  CComVariant value;
  // This workflow is saved in a file and begins with loading an image. The ones that answer false
  // are the one beginning with recognition below and the unsaved run of a document.
  ASSERT_EQ(Call(loaded, u"BarcodeCompatible", {}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);

  CComPtr<IWFDescInfo> early;
  ASSERT_EQ(loaded->QueryInterface(IID_IWFDescInfo, reinterpret_cast<void**>(&early)), S_OK);
  BSTR name = nullptr;  // no name: beside the workflow file
  // The name goes in and out. Passed as null, it comes back as a new text that belongs to the
  // caller: "cover.twf" gives "cover_cover.png" in the same folder.
  ASSERT_EQ(early->SaveBarcode(&name), S_OK);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), File("cover_cover.png"));
  PIX* sheet = pixRead(tav::ToUtf8(name).c_str());
  SysFreeString(name);
  ASSERT_NE(sheet, nullptr);
  // Whatever depth the sheet was saved in, this gives one byte of brightness per pixel, the layout
  // the decoder is told to expect.
  PIX* gray = pixConvertTo8(sheet, 0);
  pixDestroy(&sheet);
  // Leptonica pads its rows to whole 32-bit words. The pixels are copied into rows without gaps,
  // because the view below is given no row length and takes it from the width.
  std::vector<uint8_t> pixels(static_cast<size_t>(pixGetWidth(gray)) * pixGetHeight(gray));
  for (int y = 0; y < pixGetHeight(gray); ++y)
    for (int x = 0; x < pixGetWidth(gray); ++x) {
      l_uint32 v = 0;
      pixGetPixel(gray, x, y, &v);
      pixels[static_cast<size_t>(y) * pixGetWidth(gray) + x] = static_cast<uint8_t>(v);
    }
  // The view only points at the vector, which therefore has to live until decoding is done. The
  // Leptonica image is no longer needed once its size has been read.
  const ZXing::ImageView view(pixels.data(), pixGetWidth(gray), pixGetHeight(gray), ZXing::ImageFormat::Lum);
  pixDestroy(&gray);
  const ZXing::Result code = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
  ASSERT_TRUE(code.isValid());
  std::u16string decoded;
  // The decoder returns wide characters, which are larger than char16_t here, so the text is
  // converted one character at a time before the comparison.
  for (wchar_t c : code.text()) decoded.push_back(static_cast<char16_t>(c));
  EXPECT_EQ(decoded, file + u"\nCover test");

  // A folder that does not exist, and a name longer than a path: the call fails and the
  // name stays the caller's.
  for (const std::u16string& refused : {File("no/such/folder/sheet.png"), File(std::string(300, 'n') + ".png")}) {
    // The call may replace this text only when it succeeds. If a failing call freed it, the
    // comparison would read freed memory and SysFreeString would free it twice.
    BSTR asked = SysAllocString(refused.c_str());
    EXPECT_TRUE(FAILED(early->SaveBarcode(&asked)));
    EXPECT_EQ(std::u16string(asked), refused);
    SysFreeString(asked);
  }
  // A workflow that begins with recognition takes no pages from a sheet.
  CComPtr<IDispatch> recognise = Child(engine, u"GetEmptyWFInfo");
  // This workflow has no load step at all, which is the one difference that matters for the answer
  // below.
  ASSERT_EQ(Call(recognise, u"AddWFStep", {CComVariant(kRecognize)}), S_OK);
  const std::u16string other = File("recognise.twf");
  ASSERT_EQ(Call(recognise, u"Save", {CComVariant(other.c_str()), CComVariant(u"")}), S_OK);
  ASSERT_EQ(Call(Loaded(other), u"BarcodeCompatible", {}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);
}

// What a dual sink sees of the run's information, read while the event is delivered.
class InfoSink final : public workflow_sinks::HandlerEvents {
 public:
  // Holds copies of the texts and no pointer to the tag, so the records can be read after the
  // event is over.
  struct Seen {
    WFSEVERITY severity;
    std::u16string token;
    std::u16string step;
  };
  // The tag is questioned before the lock is taken, so no COM call runs while the mutex is held. A
  // tag without a step, or with a null text, is recorded with an empty text.
  STDMETHODIMP WorkflowInfo(IWFHandler*, WFSEVERITY severity, IWFInfoTag* tag) override {
    CComBSTR token, step;
    CComPtr<IWFStep> raiser;
    tag->get_InfoToken(&token);
    if (SUCCEEDED(tag->get_WFStep(&raiser))) raiser->get_Name(&step);
    std::lock_guard guard(lock);
    seen.push_back({severity, token ? token.m_str : u"", step ? step.m_str : u""});
    return S_OK;
  }
  // Moves the records out and leaves the list empty, so the next call returns only what came in
  // since. The test relies on this to count the events of its second run separately.
  std::vector<Seen> TakeSeen() {
    std::lock_guard guard(lock);
    return std::move(seen);
  }

 private:
  std::mutex lock;
  std::vector<Seen> seen;
};

// Uses one handler for two runs, the first successful and the second failing, and checks the tags
// as the sink saw them and as the collection keeps them.
TEST_F(WorkflowInfoTest, ARunsInformationTagsAreSeenDuringAndAfterIt) {
  CComPtr<IDispatch> document = Child(Child(engine, u"Documents"), u"Add");
  ASSERT_TRUE(document);
  CComPtr<IDispatch> handler = Child(document, u"WFHandler");
  CComPtr<IDispatch> info = Child(handler, u"WFDescInfo");
  // Fetched once, before any workflow exists, and used for both runs: its count follows the
  // handler from 0 to the tags of the latest run.
  CComPtr<IDispatch> tags = Child(info, u"WFInfoTags");
  ASSERT_TRUE(tags);

  // Before any workflow: no description.
  CComVariant value;
  ASSERT_EQ(Call(info, u"StepCount", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 0);
  // Without a workflow the step count is a plain 0, but questions about its name or a step fail
  // with a code of their own.
  EXPECT_EQ(Call(info, u"FriendlyName", {}, &value), kInvalid);
  EXPECT_EQ(Call(Child(info, u"WFSteps"), u"Item", {CComVariant(0L)}, &value), kInvalid);
  EXPECT_EQ(Call(handler, u"RemoveAllWFObjects", {}), S_OK);
  EXPECT_EQ(Call(info, u"AddWFStep", {CComVariant(kLoadImage)}, &value), E_NOTIMPL);  // documents edit by their calls
  ASSERT_EQ(Call(tags, u"Count", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 0);

  // The test keeps the reference from creation and gives it back only after Unadvise, so it can
  // still read the sink between the runs.
  InfoSink* sink = new InfoSink;
  const DWORD cookie = workflow_sinks::Advise(handler, IID_IWFHandlerEvents, sink);
  ASSERT_NE(cookie, 0u);

  const std::string png = tav::ToUtf8(File("page.png"));
  auto page = quenbase_test::TextPage({"ONE LINE"});
  ASSERT_EQ(pixWrite(png.c_str(), page.get(), IFF_PNG), 0);
  ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(1L)}), S_OK);
  ASSERT_EQ(Call(handler, u"AddWFInput", {CComVariant(tav::ToUtf16(png).c_str())}), S_OK);
  ASSERT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), S_OK);
  // Read without waiting: the run and its events have to be finished when StartWorkflow returns.
  auto seen = sink->TakeSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].severity, WFS_INFO);
  EXPECT_EQ(seen[0].token, u"LoadImage");
  EXPECT_EQ(seen[0].step, u"LoadImage");

  // After the run the tags stay readable.
  ASSERT_EQ(Call(tags, u"Count", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 1);
  CComPtr<IDispatch> tag = Child(tags, u"Item", {CComVariant(0L)});
  ASSERT_EQ(Call(tag, u"Severity", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, WFS_INFO);
  ASSERT_EQ(Call(tag, u"InfoText", {}, &value), S_OK);
  EXPECT_EQ(Text(value), u"LoadImage finished: 1 page(s)");
  EXPECT_EQ(Call(tag, u"Code", {}, &value), kNotFound);  // a message carries no result
  // The tag is about the run's input, the file object.
  CComPtr<IDispatch> input = Child(tag, u"WFObject");
  ASSERT_TRUE(input);
  // The path given to AddWFInput is found here as the object's "fname" parameter, the same key the
  // other tests set by hand on a file object.
  ASSERT_EQ(Call(input, u"Parameter", {CComVariant(u"fname")}, &value), S_OK);
  EXPECT_EQ(Text(value), tav::ToUtf16(png));
  CComVariant id, sameId;
  ASSERT_EQ(Call(tag, u"UniqueID", {}, &id), S_OK);
  // The second Item call is compared by id and not by pointer, as with the steps.
  ASSERT_EQ(Call(Child(tags, u"Item", {CComVariant(0L)}), u"UniqueID", {}, &sameId), S_OK);
  EXPECT_EQ(id.lVal, sameId.lVal);
  // A negative index has to give this particular code, while for the first index past the end any
  // failure will do. The steps collection reports its bad index with DISP_E_BADINDEX instead.
  EXPECT_EQ(Call(tags, u"Item", {CComVariant(-1L)}, &value), kItemNotFound);
  EXPECT_TRUE(FAILED(Call(tags, u"Item", {CComVariant(1L)}, &value)));
  EXPECT_EQ(Enumerate(tags).size(), 1u);
  ASSERT_EQ(Call(info, u"QueryInfoTagsSeverity", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, WFS_INFO);
  // An instant workflow has no cover sheet.
  ASSERT_EQ(Call(info, u"BarcodeCompatible", {}, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);
  // Agrees with the answer above: where no cover sheet is possible, printing one is refused.
  EXPECT_EQ(Call(info, u"PrintBarcode", {}), kInvalid);

  // A run that fails reports an error with the failure as its code; the earlier run's
  // information is gone.
  ASSERT_EQ(Call(handler, u"CreateWF", {CComVariant(1L)}), S_OK);
  // Adding a file that does not exist succeeds; its absence is noticed only when the run tries to
  // open it.
  ASSERT_EQ(Call(handler, u"AddWFInput", {CComVariant(File("missing.tif").c_str())}), S_OK);
  EXPECT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), kOpenError);
  seen = sink->TakeSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].severity, WFS_ERROR);
  // The count is 1 and not 2, because the tag of the first run does not stay beside the new one.
  ASSERT_EQ(Call(tags, u"Count", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 1);
  tag = Child(tags, u"Item", {CComVariant(0L)});
  ASSERT_EQ(Call(tag, u"Code", {}, &value), S_OK);
  // The same code that StartWorkflow returned, so a client can learn the cause from the tag alone.
  EXPECT_EQ(value.lVal, kOpenError);
  ASSERT_EQ(Call(tag, u"Severity", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, WFS_ERROR);
  ASSERT_EQ(Call(info, u"QueryInfoTagsSeverity", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, WFS_ERROR);

  // The handler is told to let go of the sink first; only then does the test give up its own
  // reference.
  workflow_sinks::Unadvise(handler, IID_IWFHandlerEvents, cookie);
  sink->Release();
  ASSERT_EQ(Call(document, u"Close", {}), S_OK);
}

// A saved workflow whose second step has nothing to work with: the document runs it, the
// load reports an information and the zoning step an error. Items list the errors first,
// the enumeration the order they came in.
TEST_F(WorkflowInfoTest, TagsOfAMixedRunAreIndexedErrorsFirst) {
  CComPtr<IDispatch> built = Child(engine, u"GetEmptyWFInfo");
  ASSERT_TRUE(built);
  ASSERT_EQ(Call(built, u"AddWFStep", {CComVariant(kLoadImage)}), S_OK);
  // The class of the zoning step, which the tags below report as "ZoneImage". It is added without
  // any parameter, and that is what makes it fail.
  ASSERT_EQ(Call(built, u"AddWFStep", {CComVariant(u"{77BC6B3E-D129-4175-BD0A-F044648680F8}")}), S_OK);
  const std::string png = tav::ToUtf8(File("mixed.png"));
  auto page = quenbase_test::TextPage({"ONE LINE"});
  ASSERT_EQ(pixWrite(png.c_str(), page.get(), IFF_PNG), 0);
  CComPtr<IDispatch> input = Child(built, u"AddWFObject", {CComVariant(kFilePages)});
  ASSERT_EQ(Put(input, u"Parameter", {CComVariant(u"fname"), CComVariant(tav::ToUtf16(png).c_str())}), S_OK);
  const std::u16string file = File("mixed.twf");
  // Adding steps to a document's description gives E_NOTIMPL, so the workflow is built on the
  // engine's, saved, and brought into the document with LoadWF.
  ASSERT_EQ(Call(built, u"Save", {CComVariant(file.c_str()), CComVariant(u"Mixed")}), S_OK);

  CComPtr<IDispatch> document = Child(Child(engine, u"Documents"), u"Add");
  CComPtr<IDispatch> handler = Child(document, u"WFHandler");
  CComPtr<IDispatch> info = Child(handler, u"LoadWF", {CComVariant(file.c_str())});
  ASSERT_TRUE(info);
  // The zoning step has no template file to apply.
  EXPECT_EQ(Call(handler, u"StartWorkflow", {CComVariant(true), CComVariant(2L)}), E_INVALIDARG);
  CComVariant value;
  // The failure of the second step does not undo the first: the page it loaded is still in the
  // document.
  ASSERT_EQ(Call(Child(document, u"Pages"), u"Count", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 1);  // the load ran on the document

  CComPtr<IDispatch> tags = Child(info, u"WFInfoTags");
  ASSERT_EQ(Call(tags, u"Count", {}, &value), S_OK);
  ASSERT_EQ(value.lVal, 2);
  struct Expected {
    WFSEVERITY severity;
    const char16_t* step;
  };
  // The order by index: the error comes first although the load step ran and reported before the
  // zoning step.
  const std::vector<Expected> byIndex = {{WFS_ERROR, u"ZoneImage"}, {WFS_INFO, u"LoadImage"}};
  for (LONG i = 0; i < 2; ++i) {
    CComPtr<IDispatch> tag = Child(tags, u"Item", {Long(i)});
    ASSERT_EQ(Call(tag, u"Severity", {}, &value), S_OK);
    EXPECT_EQ(value.lVal, byIndex[static_cast<size_t>(i)].severity);
    ASSERT_EQ(Call(Child(tag, u"WFStep"), u"Name", {}, &value), S_OK);
    EXPECT_EQ(Text(value), byIndex[static_cast<size_t>(i)].step);
  }
  // The enumerator starts with the information from the load step, which Item gives at index 1.
  // Code that mixes the two ways must not assume that positions agree.
  const auto listed = Enumerate(tags);
  ASSERT_EQ(listed.size(), 2u);
  ASSERT_EQ(Call(listed[0], u"Severity", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, WFS_INFO);
  // With an information and an error present the answer is the error, so one failed step decides
  // the severity of the whole run.
  ASSERT_EQ(Call(info, u"QueryInfoTagsSeverity", {}, &value), S_OK);
  EXPECT_EQ(value.lVal, WFS_ERROR);
  ASSERT_EQ(Call(document, u"Close", {}), S_OK);
}

}  // namespace
