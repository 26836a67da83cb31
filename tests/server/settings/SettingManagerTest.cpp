// The engine's setting manager and setting nodes as a client sees them: the engine made
// through the registry, the manager reached through Engine.SettingManager, early and late
// bound.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "EngineClient.h"
#include "atl/atl.h"

namespace {

using namespace engine_test;
using ATL::CComBSTR;
using ATL::CComVariant;

// Written with the engine's own capitals, so it equals the full name a node reports when reached
// by index.
constexpr const OLECHAR* kKeep = u"Kernel.OcrMgr.Images.KeepOcrImage";

// A one-dimensional array of vt holding the values.
template <class T>
CComVariant Array(VARTYPE vt, std::initializer_list<T> values) {
  // The second field is the lower bound. Ints and the element reads in the tests count from 0 and
  // depend on it.
  SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), 0};
  SAFEARRAY* array = SafeArrayCreate(vt, 1, &bound);
  LONG i = 0;
  for (T value : values) {
    if constexpr (std::is_same_v<T, BSTR>) SafeArrayPutElement(array, &i, value);  // a BSTR goes as itself
    else SafeArrayPutElement(array, &i, &value);
    ++i;
  }
  // The variant takes over the array and destroys it with itself. Elements were copied in, strings
  // included, so the caller's values stay the caller's.
  CComVariant result;
  result.vt = VT_ARRAY | vt;
  result.parray = array;
  return result;
}

// The elements of a one-dimensional array of 4-byte integers (VT_INT, VT_I4).
std::vector<int> Ints(const VARIANT& value) {
  // A variant that holds no array gives an empty vector, so a wrong type shows up as a failed
  // comparison and not as a bad read.
  std::vector<int> out;
  if (!(value.vt & VT_ARRAY)) return out;
  // Starting from -1 means the loop doesn't run if the bound can't be read, and an empty array
  // reports -1 as well.
  LONG upper = -1;
  SafeArrayGetUBound(value.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    // Each element is copied into this int, so the helper must not be given arrays of wider
    // elements such as VT_R8.
    int element = 0;
    SafeArrayGetElement(value.parray, &i, &element);
    out.push_back(element);
  }
  return out;
}

// Binary mode leaves line ends untouched, which the comparison of a whole saved file needs.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives each test an initialised engine and the manager obtained from it, with small helpers to
// read, write and browse. What the tests change lives in the engine's own collection, so TearDown
// resets it through the manager before letting go. Clones and nodes belong to the test that asked
// for them and must be released there, ahead of the engine.
class SettingManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CreateEngine(&engine), S_OK);
    ASSERT_EQ(InitEngine(engine, u"Maker", u"Product"), S_OK);
    ASSERT_EQ(engine->get_SettingManager(&manager), S_OK);
  }
  void TearDown() override {
    // The manager is null if SetUp stopped early, since TearDown runs in that case too.
    if (manager) {
      manager->SetDefaults();
      manager->Release();
    }
    if (engine) engine->Release();
    CoUninitialize();
  }

  // Index -1 means the whole value, and 0 or more picks one element of an array setting.
  CComVariant Get(const OLECHAR* name, LONG index = -1) {
    CComVariant value;
    EXPECT_EQ(manager->GetSettingValue(CComBSTR(name), index, &value), S_OK) << tav::ToUtf8(name);
    return value;
  }
  HRESULT Set(const OLECHAR* name, const VARIANT& value, LONG index = -1) {
    return manager->SetSettingValue(CComBSTR(name), index, value);
  }
  // Without a parent the item is looked up from the root, otherwise relative to the parent. The
  // caller releases the node. On failure the result is null, on which the tests' later calls can't
  // be made.
  ISettingNode* Item(const VARIANT& item, ISettingNode* parent = nullptr) {
    ISettingNode* node = nullptr;
    EXPECT_EQ(parent ? parent->get_Item(item, &node) : manager->get_Item(item, &node), S_OK);
    return node;
  }
  // Takes the getter as a member pointer so that one helper serves each text property. A null
  // string comes back as "<null>", which keeps it apart from an empty one.
  static std::u16string Text(HRESULT (ISettingNode::*get)(BSTR*), ISettingNode* node) {
    BSTR text = nullptr;
    EXPECT_EQ((node->*get)(&text), S_OK);
    std::u16string result = text ? text : u"<null>";
    SysFreeString(text);
    return result;
  }
  // The calling thread's error information: its interface and description.
  static std::pair<GUID, std::u16string> TakeErrorInfo() {
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the thread's error object and clears it, so this works once per
    // failure and must follow the failing call directly.
    if (GetErrorInfo(0, &info) != S_OK || !info) return {GUID_NULL, u"<none>"};
    GUID guid = GUID_NULL;
    BSTR text = nullptr;
    info->GetGUID(&guid);
    info->GetDescription(&text);
    std::u16string description = text ? text : u"";
    SysFreeString(text);
    info->Release();
    return {guid, description};
  }
  std::filesystem::path File(const char* name) const { return g_folder / name; }

  IEngine* engine = nullptr;
  ISettingManager* manager = nullptr;
};

TEST_F(SettingManagerTest, ATreeBrowsedFromTheRootReachesASettingByPathAndByIndex) {
  ISettingManager* again = nullptr;
  ASSERT_EQ(engine->get_SettingManager(&again), S_OK);
  EXPECT_EQ(again, manager);  // one cached manager
  again->Release();

  LONG count = 0;
  ASSERT_EQ(manager->get_Count(&count), S_OK);
  // The root has six groups. The thread test depends on this number when it picks items by
  // position.
  EXPECT_EQ(count, 6);
  ISettingNode* first = Item(CComVariant(0));
  ASSERT_TRUE(first);
  EXPECT_EQ(Text(&ISettingNode::get_FullName, first), u"Kernel");

  // By path: the name as the client wrote it; by index: the name as the engine writes it.
  ISettingNode* byPath = Item(CComVariant(u"kernel.OcrMgr.Images.KeepOcrImage"));
  ASSERT_TRUE(byPath);
  EXPECT_EQ(Text(&ISettingNode::get_Name, byPath), u"KeepOcrImage");
  EXPECT_EQ(Text(&ISettingNode::get_FullName, byPath), u"kernel.OcrMgr.Images.KeepOcrImage");
  // The name is relative to the parent: OcrMgr under Kernel, then Images under that, adds up to
  // the full name Kernel.OcrMgr.Images.
  ISettingNode* ocrMgr = Item(CComVariant(u"OcrMgr"), first);
  ISettingNode* images = Item(CComVariant(u"Images"), ocrMgr);
  EXPECT_EQ(Text(&ISettingNode::get_Name, images), u"Images");
  EXPECT_EQ(Text(&ISettingNode::get_FullName, images), u"Kernel.OcrMgr.Images");
  LONG children = -1;
  ASSERT_EQ(images->get_Count(&children), S_OK);
  ASSERT_EQ(children, 2);
  ISettingNode* byIndex = Item(CComVariant(0), images);
  EXPECT_EQ(Text(&ISettingNode::get_FullName, byIndex), u"Kernel.OcrMgr.Images.KeepOcrImage");

  // The value is written through the manager and then read by three routes: the node found by
  // path, the node found by index, and the manager itself.
  ASSERT_EQ(Set(kKeep, CComVariant(true)), S_OK);
  CComVariant a, b, c;
  EXPECT_EQ(byPath->GetValue(-1, &a), S_OK);
  EXPECT_EQ(byIndex->GetValue(-1, &b), S_OK);
  c = Get(kKeep);
  for (const CComVariant* v : {&a, &b, &c}) {
    EXPECT_EQ(v->vt, VT_BOOL);
    EXPECT_EQ(v->boolVal, VARIANT_TRUE);
  }

  // Items by number and by name, and the positions that do not exist.
  ISettingNode* node = reinterpret_cast<ISettingNode*>(1);
  EXPECT_EQ(images->get_Item(CComVariant(-1), &node), DISP_E_BADINDEX);
  // Images has two children at positions 0 and 1, so 2 is the first position past the end.
  EXPECT_EQ(images->get_Item(CComVariant(2), &node), DISP_E_BADINDEX);
  EXPECT_EQ(images->get_Item(CComVariant(u"3"), &node), STSMN_NOTFOUND_ERR);  // a name, not a position
  EXPECT_EQ(images->get_Item(CComVariant(u"x"), &node), STSMN_NOTFOUND_ERR);
  // 1.6 is rounded to 2, and position 2 counted from 0 is Tavrelix.
  EXPECT_EQ(manager->get_Item(CComVariant(1.6), &node), S_OK);  // converted: the third
  EXPECT_EQ(Text(&ISettingNode::get_FullName, node), u"Tavrelix");
  node->Release();

  // Enumeration of the direct children, each a new node.
  IUnknown* unknown = nullptr;
  ASSERT_EQ(images->get__NewEnum(&unknown), S_OK);
  IEnumVARIANT* items = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  unknown->Release();
  std::vector<std::u16string> names;
  VARIANT item;
  VariantInit(&item);
  // Next answers S_OK only while it can deliver the one item asked for. S_FALSE at the end stops
  // the loop.
  while (items->Next(1, &item, nullptr) == S_OK) {
    ISettingNode* child = nullptr;
    // QueryInterface adds a reference besides the one the variant holds, so each round needs both
    // the Release and the VariantClear.
    ASSERT_EQ(item.pdispVal->QueryInterface(IID_ISettingNode, reinterpret_cast<void**>(&child)), S_OK);
    names.push_back(Text(&ISettingNode::get_Name, child));
    child->Release();
    VariantClear(&item);
  }
  items->Release();
  EXPECT_EQ(names, (std::vector<std::u16string>{u"KeepOcrImage", u"KeepOriginalImage"}));

  // A leaf has no children; a group has no value and no flag, and ignores a value.
  ASSERT_EQ(byIndex->get_Count(&children), S_OK);
  EXPECT_EQ(children, 0);
  // The pointer must be null again before get__NewEnum, which refuses an out pointer that already
  // holds something.
  unknown = nullptr;
  ASSERT_EQ(byIndex->get__NewEnum(&unknown), S_OK);
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
  unknown->Release();
  // A leaf still hands out an enumerator, and its first Next already reports the end.
  EXPECT_EQ(items->Next(1, &item, nullptr), S_FALSE);
  items->Release();
  // Starts as true so that the false read below must have been written by the call. The type below
  // starts as STS_INT for the same reason.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(images->get_HasSetting(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  STSTYPES type = STS_INT;
  EXPECT_EQ(images->get_Type(&type), S_OK);
  EXPECT_EQ(type, STS_UNDEFINED);
  EXPECT_EQ(images->IsFlagSet(STSFLG_DEFAULT, &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  CComVariant none;
  EXPECT_EQ(images->GetValue(-1, &none), S_OK);
  EXPECT_EQ(none.vt, VT_EMPTY);
  // Writing to a group reports success although there is no value to store, so S_OK from SetValue
  // doesn't prove that anything changed.
  EXPECT_EQ(images->SetValue(-1, CComVariant(5)), S_OK);

  // Nodes reach the engine through their manager.
  IEngine* owner = nullptr;
  // The node answers for IEngine with the engine object itself, so this pointer is the engine's
  // and not another face of the node.
  ASSERT_EQ(byPath->QueryInterface(IID_IEngine, reinterpret_cast<void**>(&owner)), S_OK);
  EXPECT_EQ(owner, engine);
  owner->Release();
  ASSERT_EQ(manager->get_Engine(&owner), S_OK);
  EXPECT_EQ(owner, engine);
  owner->Release();
  // Starts as a non-null marker, to show that the failing call sets the out pointer to null.
  IDocument* document = reinterpret_cast<IDocument*>(1);
  EXPECT_EQ(manager->get_Document(&document), E_NOINTERFACE);
  EXPECT_EQ(document, nullptr);

  for (ISettingNode* n : {first, byPath, ocrMgr, images, byIndex}) n->Release();
}

TEST_F(SettingManagerTest, EveryTypeIsReadAndWrittenAsAVariant) {
  HSETTING h = 0;
  // Made directly in collection 0 with the kRec call and then used through the manager, which
  // works on that same collection.
  ASSERT_EQ(kRecSettingCreateString(&h, 0, "Test.Narrow", 0, "abc"), quenbase::REC_OK);
  // The table ends at the entry with a null name. Its values 1, 2 and 4 leave a gap at 3, which is
  // used further down as a number that must be refused.
  const STSENUM colours[] = {{"red", 1}, {"green", 2}, {"blue", 4}, {nullptr, 0}};
  const int some[] = {1, 4};
  ASSERT_EQ(kRecSettingCreateIntArray(&h, STS_ARRAY_ENUM, 0, "Test.Colours", 2, 0, some, colours), quenbase::REC_OK);
  // The array and the set start from the same two values, 1 and 4, and share one table.
  ASSERT_EQ(kRecSettingCreateIntArray(&h, STS_SET, 0, "Test.ColourSet", 2, 0, some, colours), quenbase::REC_OK);
  ISettingNode* made = nullptr;
  ASSERT_EQ(manager->AddArraySetting(CComBSTR(u"Test.Reals"), Array<double>(VT_R8, {0.5, 1.5}), STSFLG_DEFAULT, &made),
            S_OK);
  made->Release();
  ASSERT_EQ(manager->AddArraySetting(CComBSTR(u"Test.Flags"), Array<VARIANT_BOOL>(VT_BOOL, {VARIANT_TRUE, 0}),
                                     STSFLG_DEFAULT, &made),
            S_OK);
  made->Release();

  // Each row writes one variant, reads it back, and compares type and value. A row with an empty
  // expected value must give back what was written.
  const struct {
    const OLECHAR* name;
    CComVariant written;
    VARTYPE readType;
    CComVariant expected;  // VT_EMPTY: as written
  } cases[] = {
      {u"Kernel.Imf.Slope", CComVariant(-7), VT_INT, CComVariant()},
      {u"Kernel.Imf.Slope", CComVariant(u"12"), VT_INT, CComVariant(12)},  // standard conversion
      {u"Kernel.Imf.Slope", CComVariant(3.7), VT_INT, CComVariant(4)},
      {u"Kernel.OcrMgr.Images.KeepOcrImage", CComVariant(5), VT_BOOL, CComVariant(true)},
      {u"Kernel.Spell.Language", CComVariant(2), VT_INT, CComVariant()},  // an enum by number
      {u"Kernel.Spell.Language", CComVariant(u"3"), VT_INT, CComVariant(3)},
      {u"Test.Narrow", CComVariant(u"\u00e9t\u00e9 \u65e5"), VT_BSTR, CComVariant()},  // UTF-8 inside
      {u"Tavrelix.Document.ZoneTemplate", CComVariant(u"/z/\U0001F600.tpl"), VT_BSTR, CComVariant()},
      {u"Tavrelix.Document.ZoneTemplate", CComVariant(42), VT_BSTR, CComVariant(u"42")},
  };
  for (const auto& c : cases) {
    const std::string what = tav::ToUtf8(c.name);
    ASSERT_EQ(Set(c.name, c.written), S_OK) << what;
    const CComVariant read = Get(c.name);
    const CComVariant& expected = c.expected.vt == VT_EMPTY ? c.written : c.expected;
    EXPECT_EQ(read.vt, c.readType) << what;
    // The expected value is brought to the type that was read, so that one field can be compared.
    // The written 3, for example, is then compared as a VT_INT.
    CComVariant comparable(expected);
    ASSERT_EQ(comparable.ChangeType(c.readType), S_OK) << what;
    if (c.readType == VT_BSTR) EXPECT_EQ(std::u16string(read.bstrVal), std::u16string(comparable.bstrVal)) << what;
    else if (c.readType == VT_BOOL) EXPECT_EQ(read.boolVal, comparable.boolVal) << what;
    else EXPECT_EQ(read.intVal, comparable.intVal) << what;
  }
  // A VT_BOOL holding 1 is no VARIANT_TRUE: the engine gets 0.
  CComVariant one;
  one.vt = VT_BOOL;
  one.boolVal = 1;
  // The rows above left this setting true, so the false that follows is the effect of this write
  // and not a leftover.
  ASSERT_EQ(Set(kKeep, one), S_OK);
  EXPECT_EQ(Get(kKeep).boolVal, VARIANT_FALSE);
  // An enum by name is a string the conversion refuses; a number outside the table, the engine.
  EXPECT_EQ(Set(u"Kernel.Spell.Language", CComVariant(u"French")), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Set(u"Kernel.Spell.Language", CComVariant(999)), API_PARAMETER_ERR);
  ISettingNode* language = Item(CComVariant(u"Kernel.Spell.Language"));
  BSTR symbolic = nullptr;
  ASSERT_EQ(language->get_SymbolicValue(&symbolic), S_OK);
  // Still the name for 3, the last accepted value, so neither refused write had any effect.
  EXPECT_EQ(std::u16string(symbolic), u"Dutch");
  SysFreeString(symbolic);
  CComVariant values, names;
  ASSERT_EQ(language->GetEnumInfo(&values, &names), S_OK);
  EXPECT_EQ(values.vt, VT_ARRAY | VT_INT);
  EXPECT_EQ(names.vt, VT_ARRAY | VT_BSTR);
  EXPECT_EQ(Ints(values).size(), 125u);
  CComVariant onlyValues;
  // The names are optional: a null pointer for them is accepted and the values are still
  // delivered.
  ASSERT_EQ(language->GetEnumInfo(&onlyValues, nullptr), S_OK);
  EXPECT_EQ(onlyValues.vt, VT_ARRAY | VT_INT);
  ISettingNode* slope = Item(CComVariant(u"Kernel.Imf.Slope"));
  // Both variants still hold the arrays from the language node, so finding them empty afterwards
  // shows that the failing call resets its out parameters.
  EXPECT_EQ(slope->GetEnumInfo(&values, &names), quenbase::STSMN_NOTENUM_ERR);
  EXPECT_EQ(values.vt, VT_EMPTY);
  EXPECT_EQ(names.vt, VT_EMPTY);
  language->Release();
  slope->Release();

  // Arrays: whole, by element, converted element by element, shape checked.
  const OLECHAR* weights = u"Kernel.Imf.DropoutWeights";
  // The elements are 16-bit here and come back as VT_INT, because the type of the setting decides
  // and not that of the caller's array.
  ASSERT_EQ(Set(weights, Array<short>(VT_I2, {3, 5, 7})), S_OK);
  CComVariant whole = Get(weights);
  EXPECT_EQ(whole.vt, VT_ARRAY | VT_INT);
  EXPECT_EQ(Ints(whole), (std::vector<int>{3, 5, 7}));
  // Changes one element and leaves its neighbours: {3, 5, 7} becomes {3, 9, 7}, with the text "9"
  // converted on the way.
  ASSERT_EQ(Set(weights, CComVariant(u"9"), 1), S_OK);
  EXPECT_EQ(Get(weights, 1).intVal, 9);
  EXPECT_EQ(Get(weights, 1).vt, VT_INT);
  // The length of an array setting is fixed at three, so a shorter and a longer array are both
  // refused.
  EXPECT_EQ(Set(weights, Array<int>(VT_I4, {1, 2})), E_INVALIDARG);
  EXPECT_EQ(Set(weights, Array<int>(VT_I4, {1, 2, 3, 4})), E_INVALIDARG);
  EXPECT_EQ(Set(weights, CComVariant(5)), E_INVALIDARG);  // no array
  CComVariant variants = Array<VARIANT>(VT_VARIANT, {CComVariant(1), CComVariant(2), CComVariant(3)});
  // An array of variants is refused for its element type, even though each element here would
  // convert to an integer.
  EXPECT_EQ(Set(weights, variants), DISP_E_BADVARTYPE);
  // The first element converts and the second doesn't. The old values read below show that
  // conversion finishes for the whole array before anything is stored.
  EXPECT_EQ(Set(weights, Array<BSTR>(VT_BSTR, {CComBSTR(u"1"), CComBSTR(u"x"), CComBSTR(u"3")})), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Ints(Get(weights)), (std::vector<int>{3, 9, 7}));  // nothing reached the engine
  CComVariant element;
  EXPECT_EQ(manager->GetSettingValue(CComBSTR(weights), 3, &element), API_PARAMETER_ERR);  // the store checks
  EXPECT_EQ(Set(weights, CComVariant(1), 3), API_PARAMETER_ERR);
  ISettingNode* weightsNode = Item(CComVariant(weights));
  // Unlike in GetSettingValue, -1 doesn't stand for the whole array here: this call needs a real
  // element, 0 to 2.
  EXPECT_EQ(weightsNode->SetToDefaultAt(-1), API_PARAMETER_ERR);
  EXPECT_EQ(weightsNode->SetToDefaultAt(3), API_PARAMETER_ERR);
  // Only the middle element goes back to its default: {3, 9, 7} becomes {3, 0, 7}.
  ASSERT_EQ(weightsNode->SetToDefaultAt(1), S_OK);
  LONG size = 0;
  ASSERT_EQ(weightsNode->get_ArraySize(&size), S_OK);
  EXPECT_EQ(size, 3);
  weightsNode->Release();
  EXPECT_EQ(Ints(Get(weights)), (std::vector<int>{3, 0, 7}));
  ASSERT_EQ(Set(weights, CComVariant(9), 1), S_OK);
  // The utilities record their calls with the caller's label.
  EXPECT_NE(Trace().find("SettingManager_Utils.SetValue( strFunc=SettingManager.put_SettingValue, "
                         "strName=Kernel.Imf.DropoutWeights, lIndex=1, pvValue="),
            std::string::npos);
  CComVariant defaults;
  // Asks for the default without applying it. The current values are {3, 9, 7} at this point and
  // the answer is still three zeros.
  ASSERT_EQ(manager->DefaultSettingValue(CComBSTR(weights), -1, &defaults), S_OK);
  EXPECT_EQ(Ints(defaults), (std::vector<int>{0, 0, 0}));

  // 2.5 and -1 are exact in both float and double, so the exact comparison below is sound after
  // the widening.
  ASSERT_EQ(Set(u"Test.Reals", Array<float>(VT_R4, {2.5f, -1})), S_OK);
  whole = Get(u"Test.Reals");
  ASSERT_EQ(whole.vt, VT_ARRAY | VT_R8);
  EXPECT_EQ(Get(u"Test.Reals", 1).dblVal, -1.0);
  // Integers become flags by the usual rule: 0 is false and any other number true, so {0, 7} reads
  // back as {false, true}.
  ASSERT_EQ(Set(u"Test.Flags", Array<int>(VT_I4, {0, 7})), S_OK);
  whole = Get(u"Test.Flags");
  ASSERT_EQ(whole.vt, VT_ARRAY | VT_BOOL);
  VARIANT_BOOL flags[2] = {};
  for (LONG i = 0; i < 2; ++i) SafeArrayGetElement(whole.parray, &i, &flags[i]);
  EXPECT_EQ(flags[0], VARIANT_FALSE);
  EXPECT_EQ(flags[1], VARIANT_TRUE);
  EXPECT_EQ(Get(u"Test.Flags", 0).vt, VT_BOOL);
  // The same value may stand twice in an array of enumerated values.
  ASSERT_EQ(Set(u"Test.Colours", Array<int>(VT_I4, {2, 2})), S_OK);
  EXPECT_EQ(Ints(Get(u"Test.Colours")), (std::vector<int>{2, 2}));
  // 3 isn't in the table, so the write to element 0 is refused. The next line writes 2 there and
  // turns {1, 4} into {2, 4}.
  EXPECT_EQ(Set(u"Test.ColourSet", CComVariant(3), 0), API_PARAMETER_ERR);
  ASSERT_EQ(Set(u"Test.ColourSet", CComVariant(2), 0), S_OK);
  EXPECT_EQ(Ints(Get(u"Test.ColourSet")), (std::vector<int>{2, 4}));

  // Engine.SettingManager's SetDefaults brings every value back.
  ASSERT_EQ(manager->SetDefaults(), S_OK);
  EXPECT_EQ(Get(u"Kernel.Imf.Slope").intVal, 0);
  EXPECT_EQ(Ints(Get(weights)), (std::vector<int>{0, 0, 0}));
  // Settings made at run time are reset as well, to the value they were created with.
  EXPECT_EQ(std::u16string(Get(u"Test.Narrow").bstrVal), u"abc");
}

TEST_F(SettingManagerTest, MadeSettingsAndTheirNodes) {
  ISettingNode* tavrelix = Item(CComVariant(u"Tavrelix"));
  // The setting is made even when its node cannot be handed out.
  EXPECT_EQ(tavrelix->AddBasicSetting(CComBSTR(u"MyApp.Count"), CComVariant(short{3}), 0, nullptr), E_POINTER);
  EXPECT_EQ(Get(u"Tavrelix.MyApp.Count").intVal, 3);
  ISettingNode* count = nullptr;
  ASSERT_EQ(tavrelix->AddBasicSetting(CComBSTR(u"MyApp.Count2"), CComVariant(short{3}), 0, &count), S_OK);
  EXPECT_EQ(Text(&ISettingNode::get_FullName, count), u"Tavrelix.MyApp.Count2");
  STSTYPES type = STS_UNDEFINED;
  EXPECT_EQ(count->get_Type(&type), S_OK);
  // A 16-bit value makes an ordinary integer setting, as there is no need for the caller to widen
  // it first.
  EXPECT_EQ(type, STS_INT);
  ISettingNode* made = nullptr;
  ASSERT_EQ(manager->AddBasicSetting(CComBSTR(u"MyApp.Title"), CComVariant(u"t"), STSFLG_ENCRYPT, &made), S_OK);
  EXPECT_EQ(made->get_Type(&type), S_OK);
  EXPECT_EQ(type, STS_USTRING);
  made->Release();
  ASSERT_EQ(manager->AddBasicSetting(CComBSTR(u"MyApp.Empty"), CComVariant(), STSFLG_DEFAULT, &made), S_OK);
  // An empty variant is accepted as a start value, and the setting made from it reads as 0.
  EXPECT_EQ(Get(u"MyApp.Empty").intVal, 0);
  made->Release();
  ASSERT_EQ(manager->AddBasicSetting(CComBSTR(u"MyApp.On"), CComVariant(true), STSFLG_DEFAULT, &made), S_OK);
  EXPECT_EQ(made->get_Type(&type), S_OK);
  EXPECT_EQ(type, STS_BOOL);
  made->Release();

  // A secret's text never reaches the trace.
  ASSERT_EQ(Set(u"MyApp.Title", CComVariant(u"pa55word")), S_OK);
  ISettingNode* title = Item(CComVariant(u"MyApp.Title"));
  BSTR text = nullptr;
  // The client still gets the text in clear. Hiding applies to what is written to the trace, where
  // a placeholder takes its place.
  ASSERT_EQ(title->get_SymbolicValue(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"pa55word");
  SysFreeString(text);
  EXPECT_EQ(Trace().find("pa55word"), std::string::npos);
  EXPECT_NE(Trace().find("SettingNode.get_SymbolicValue: <SymbolicValue = <hidden>>"), std::string::npos);
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(title->IsFlagSet(STSFLG_ENCRYPT, &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(title->IsFlagSet(STSFLG_ENCRYPT, nullptr), E_POINTER);
  title->Release();

  // Arrays and enumerations are checked before the engine sees them.
  const struct {
    CComVariant values;
    HRESULT expected;
  } arrays[] = {
      {CComVariant(1), E_INVALIDARG},
      {Array<int>(VT_I4, {}), E_INVALIDARG},
      {Array<VARIANT>(VT_VARIANT, {CComVariant(1)}), E_INVALIDARG},
      {Array<BSTR>(VT_BSTR, {CComBSTR(u"1")}), E_INVALIDARG},
      {Array<unsigned char>(VT_UI1, {1, 200}), S_OK},
  };
  int i = 0;
  for (const auto& a : arrays) {
    // The name follows the row number, so the accepted last row becomes MyApp.Array4, the one read
    // after the loop.
    const std::u16string name = u"MyApp.Array" + std::u16string(1, static_cast<char16_t>(u'0' + i++));
    // Cleared for each row, so that a node is released only if this row's call delivered one.
    made = nullptr;
    EXPECT_EQ(manager->AddArraySetting(CComBSTR(name.c_str()), a.values, STSFLG_DEFAULT, &made), a.expected);
    if (made) made->Release();
  }
  // The bytes are widened as unsigned numbers: 200 stays 200 and doesn't turn into -56.
  EXPECT_EQ(Ints(Get(u"MyApp.Array4")), (std::vector<int>{1, 200}));
  // Two dimensions of two elements each. The element type alone would be accepted, so the refusal
  // is for the shape.
  SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
  CComVariant twoDimensions;
  twoDimensions.vt = VT_ARRAY | VT_I4;
  twoDimensions.parray = SafeArrayCreate(VT_I4, 2, square);
  EXPECT_EQ(manager->AddArraySetting(CComBSTR(u"MyApp.Square"), twoDimensions, STSFLG_DEFAULT, &made), E_INVALIDARG);

  const CComVariant names = Array<BSTR>(VT_BSTR, {CComBSTR(u"low"), CComBSTR(u"mid"), nullptr});
  // Two values against three names. Both counts are written to the trace, values first.
  EXPECT_EQ(manager->AddEnumSetting(CComBSTR(u"MyApp.Level"), 1, Array<int>(VT_I4, {1, 2}), names, STSFLG_DEFAULT,
                                    &made),
            E_INVALIDARG);
  EXPECT_NE(Trace().find("SettingManager.AddEnumSetting: number of items in EnumValues and EnumNames parameters are "
                         "different! 2 doesn't equal to 3"),
            std::string::npos);
  // The counts match this time, so it is the element type that is refused: enumerated values must
  // be integers. The 16-bit integers in the next call are accepted.
  EXPECT_EQ(manager->AddEnumSetting(CComBSTR(u"MyApp.Level"), 1, Array<double>(VT_R8, {1, 2, 3}), names,
                                    STSFLG_DEFAULT, &made),
            E_INVALIDARG);
  ASSERT_EQ(manager->AddEnumSetting(CComBSTR(u"MyApp.Level"), 2, Array<short>(VT_I2, {1, 2, 3}), names,
                                    STSFLG_DEFAULT, &made),
            S_OK);
  CComVariant values, enumNames;
  ASSERT_EQ(made->GetEnumInfo(&values, &enumNames), S_OK);
  BSTR third = nullptr;
  LONG at = 2;
  // SafeArrayGetElement returns a copy of the string, which is why it is freed here and not left
  // to the array.
  SafeArrayGetElement(enumNames.parray, &at, &third);
  EXPECT_EQ(std::u16string(third), u"");  // a null name is an empty name
  SysFreeString(third);
  made->Release();

  // Deleting: the node itself with the empty name, then it fails but still names itself.
  ISettingNode* doomed = Item(CComVariant(u"MyApp.Count2"), tavrelix);
  ASSERT_EQ(doomed->DeleteSetting(CComBSTR(u""), VARIANT_FALSE), S_OK);
  CComVariant gone;
  EXPECT_EQ(doomed->GetValue(-1, &gone), STSMN_NOTFOUND_ERR);
  // The full name survives the deletion, while reading the value now reports that the setting
  // isn't found.
  EXPECT_EQ(Text(&ISettingNode::get_FullName, doomed), u"Tavrelix.MyApp.Count2");
  // A setting that belongs to the engine can't be deleted, and the answer is a different code from
  // that for an unknown name.
  EXPECT_EQ(manager->DeleteSetting(CComBSTR(u"Kernel.Imf.Slope"), VARIANT_FALSE), quenbase::STSMN_DELETE_ERR);
  // With VARIANT_TRUE the whole group goes, children included. This is MyApp at the root, not the
  // group of the same name under Tavrelix.
  EXPECT_EQ(manager->DeleteSetting(CComBSTR(u"MyApp"), VARIANT_TRUE), S_OK);
  EXPECT_EQ(manager->GetSettingValue(CComBSTR(u"MyApp.On"), -1, &gone), STSMN_NOTFOUND_ERR);
  doomed->Release();
  count->Release();
  tavrelix->Release();
}

TEST_F(SettingManagerTest, ACloneIsIndependentAndItsCollectionGoesWithIt) {
  ASSERT_EQ(Set(kKeep, CComVariant(true)), S_OK);
  ISettingManager* clone = nullptr;
  ASSERT_EQ(manager->Clone(&clone), S_OK);
  _IPrivateSettingManager* priv = nullptr;
  ASSERT_EQ(clone->QueryInterface(IID__IPrivateSettingManager, reinterpret_cast<void**>(&priv)), S_OK);
  LONG sid = 0;
  ASSERT_EQ(priv->get_SessionID(&sid), S_OK);
  priv->Release();
  // 0 is the engine's own collection, so a clone must have a number above it.
  EXPECT_GT(sid, 0);

  CComVariant value;
  ASSERT_EQ(clone->GetSettingValue(CComBSTR(kKeep), -1, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);  // a copy at the moment of Clone
  // From here on each side is changed once, and each change must stay invisible to the other.
  ASSERT_EQ(clone->SetSettingValue(CComBSTR(kKeep), -1, CComVariant(false)), S_OK);
  ASSERT_EQ(Set(u"Kernel.Imf.Slope", CComVariant(5)), S_OK);
  EXPECT_EQ(Get(kKeep).boolVal, VARIANT_TRUE);
  ASSERT_EQ(clone->GetSettingValue(CComBSTR(u"Kernel.Imf.Slope"), -1, &value), S_OK);
  // Slope was set to 5 after the clone was made, so the clone still has the 0 it copied.
  EXPECT_EQ(value.intVal, 0);
  IEngine* owner = nullptr;
  ASSERT_EQ(clone->get_Engine(&owner), S_OK);
  EXPECT_EQ(owner, engine);
  owner->Release();

  // Copies between collections: the whole tree into the clone.
  ASSERT_EQ(manager->CopySetting(CComBSTR(u""), clone, VARIANT_TRUE), S_OK);
  ASSERT_EQ(clone->GetSettingValue(CComBSTR(u"Kernel.Imf.Slope"), -1, &value), S_OK);
  EXPECT_EQ(value.intVal, 5);
  EXPECT_EQ(manager->CopySetting(CComBSTR(u""), nullptr, VARIANT_TRUE), E_POINTER);
  // An object of another kind is refused (the engine and the nodes would answer for their
  // manager; an enumerator does not).
  IUnknown* foreign = nullptr;
  ASSERT_EQ(manager->get__NewEnum(&foreign), S_OK);
  // The cast makes the pointer fit the parameter and nothing more. CopySetting has to ask the
  // object for the interface before it uses it, and here that question fails.
  EXPECT_EQ(manager->CopySetting(CComBSTR(u""), reinterpret_cast<ISettingManager*>(foreign), VARIANT_TRUE),
            E_NOINTERFACE);
  foreign->Release();

  // SetDefaults of the clone resets its own collection only.
  ASSERT_EQ(clone->SetDefaults(), S_OK);
  EXPECT_EQ(Get(u"Kernel.Imf.Slope").intVal, 5);

  // A node of the clone works on the clone's collection and keeps it alive.
  ISettingNode* node = nullptr;
  // From now on the node holds the clone's collection too, so releasing the clone pointer below
  // doesn't end it.
  ASSERT_EQ(clone->get_Item(CComVariant(kKeep), &node), S_OK);
  ISettingManager* nested = nullptr;
  // Taken right after the clone was reset, so nested holds false. The true written through the
  // node afterwards must not reach it.
  ASSERT_EQ(clone->Clone(&nested), S_OK);  // a clone of a clone copies the clone
  clone->Release();
  ASSERT_EQ(node->SetValue(-1, CComVariant(true)), S_OK);
  ASSERT_EQ(node->GetValue(-1, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_TRUE);
  ASSERT_EQ(nested->GetSettingValue(CComBSTR(kKeep), -1, &value), S_OK);
  EXPECT_EQ(value.boolVal, VARIANT_FALSE);
  nested->Release();
  int read = 0;
  HSETTING keep = 0;
  // The handle is fetched from collection 0 and then used with the clone's session number, so one
  // handle serves the same setting in different collections.
  ASSERT_EQ(kRecSettingGetHandle(0, "Kernel.OcrMgr.Images.KeepOcrImage", &keep, nullptr), quenbase::REC_OK);
  EXPECT_EQ(kRecSettingGetInt(sid, keep, &read), quenbase::REC_OK);
  node->Release();  // the clone's last reference
  // The same call succeeded one step earlier. Once the last node is released the session number is
  // no longer valid, so the collection has gone with it.
  EXPECT_EQ(kRecSettingGetInt(sid, keep, &read), quenbase::API_PARAMETER_ERR);
}

TEST_F(SettingManagerTest, SettingsAreSavedChangedLoadedAndCompared) {
  ASSERT_EQ(Set(kKeep, CComVariant(true)), S_OK);
  ASSERT_EQ(Set(u"Formatter.df.mode", CComVariant(6)), S_OK);
  const auto file = File("manager.tss");
  const CComBSTR path(tav::ToUtf16(file.string()).c_str());
  // Neither full nor appended: the file gets only the two values that differ from their defaults.
  ASSERT_EQ(manager->Save(path, VARIANT_FALSE, VARIANT_FALSE), S_OK);
  // An appended subtree, in full, after a change.
  ASSERT_EQ(Set(u"Formatter.df.mode", CComVariant(1)), S_OK);
  ISettingNode* df = Item(CComVariant(u"Formatter.df"));
  // Adds to the end of the same file, and in full, so that keepLines is written although it still
  // has its default.
  ASSERT_EQ(df->Save(path, VARIANT_TRUE, VARIANT_TRUE), S_OK);
  df->Release();
  // The header stands once at the top, and each save closes with its own count: two changed values
  // in the first part, two values of the subtree in the second.
  EXPECT_EQ(Read(file),
            "#TavrelixSettings 1\nKernel.OcrMgr.Images.KeepOcrImage=b:1\nFormatter.df.mode=i:6\n#end 2\n"
            "Formatter.df.mode=i:1\nFormatter.df.keepLines=b:0\n#end 2\n");

  // Without the reset, the values expected after Load could simply be those still in memory.
  ASSERT_EQ(manager->SetDefaults(), S_OK);
  ASSERT_EQ(Set(u"Kernel.Imf.Slope", CComVariant(2)), S_OK);
  ASSERT_EQ(manager->Load(path), S_OK);
  EXPECT_EQ(Get(kKeep).boolVal, VARIANT_TRUE);
  EXPECT_EQ(Get(u"Formatter.df.mode").intVal, 1);  // the appended subtree wins
  EXPECT_EQ(Get(u"Kernel.Imf.Slope").intVal, 2);   // not in the file

  // Full given as the integer 1 is not VARIANT_TRUE: only changed values are written.
  const auto partial = File("partial.tss");
  // VARIANT_TRUE is -1 with all bits set, so the literal 1 counts as false here. Pass VARIANT_TRUE
  // to get a full save.
  ASSERT_EQ(manager->Save(CComBSTR(tav::ToUtf16(partial.string()).c_str()), 1, VARIANT_FALSE), S_OK);
  EXPECT_EQ(Read(partial).find("Kernel.Imf.Brightness"), std::string::npos);
}

TEST_F(SettingManagerTest, BadInputsFailCleanlyAndChangeNothing) {
  CComVariant value;
  EXPECT_EQ(manager->GetSettingValue(CComBSTR(u"Kernel.Nothing"), -1, &value), STSMN_NOTFOUND_ERR);
  // Read at once, because a later call on this thread could replace or clear the error
  // information.
  const auto [guid, description] = TakeErrorInfo();
  EXPECT_EQ(guid, IID_ISettingManager);
  EXPECT_EQ(description, u"Node not found.");
  EXPECT_NE(Trace().find("SettingManager.get_SettingValue: function kRecSettingGetHandle failed! RECERR="),
            std::string::npos);
  EXPECT_EQ(manager->SetSettingValue(CComBSTR(u"Kernel.Nothing"), -1, CComVariant(1)), STSMN_NOTFOUND_ERR);
  EXPECT_EQ(manager->GetSettingValue(CComBSTR(kKeep), -1, nullptr), E_POINTER);
  // The conversion to a number fails before the setting is written, and the trace names the
  // parameter at fault.
  EXPECT_EQ(Set(u"Kernel.Imf.Slope", CComVariant(u"many")), DISP_E_TYPEMISMATCH);
  EXPECT_NE(Trace().find("SettingManager.put_SettingValue: type of the Value parameter is invalid!"),
            std::string::npos);
  ISettingNode* node = nullptr;
  EXPECT_EQ(manager->get_Item(CComVariant(u"Kernel.Nothing"), &node), STSMN_NOTFOUND_ERR);
  // An empty name: the manager is no node; a node answers itself, whose members all work.
  EXPECT_EQ(manager->get_Item(CComVariant(u""), &node), E_INVALIDARG);
  EXPECT_EQ(node, nullptr);
  ISettingNode* slope = Item(CComVariant(u"Kernel.Imf.Slope"));
  ASSERT_TRUE(slope);
  ISettingNode* itself = Item(CComVariant(u""), slope);
  ASSERT_TRUE(itself);
  EXPECT_EQ(Text(&ISettingNode::get_FullName, itself), u"Kernel.Imf.Slope");
  EXPECT_EQ(Text(&ISettingNode::get_Name, itself), u"Slope");
  // Written through the node that the empty name gave and read through the manager, which proves
  // that it addresses the real setting.
  ASSERT_EQ(itself->SetValue(-1, CComVariant(7)), S_OK);
  EXPECT_EQ(Get(u"Kernel.Imf.Slope").intVal, 7);
  ASSERT_EQ(Set(u"Kernel.Imf.Slope", CComVariant(0)), S_OK);
  itself->Release();
  slope->Release();
  EXPECT_EQ(manager->get_Item(CComVariant(0), nullptr), E_POINTER);
  // Any non-null value will do: get__NewEnum insists that the out pointer is null on entry and
  // answers E_POINTER otherwise.
  IUnknown* notNull = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(manager->get__NewEnum(&notNull), E_POINTER);
  EXPECT_EQ(manager->get_Count(nullptr), E_POINTER);

  // A malformed file loads nothing and names its line in the trace.
  ASSERT_EQ(Set(u"Kernel.Imf.Slope", CComVariant(4)), S_OK);
  const auto file = File("broken.tss");
  std::ofstream(file) << "#TavrelixSettings 1\nKernel.Imf.Slope=i:9\nKernel.Imf.Brightness=i:oops\n#end 2\n";
  const CComBSTR path(tav::ToUtf16(file.string()).c_str());
  EXPECT_EQ(manager->Load(path), quenbase::STS_FILEFORMAT_ERR);
  EXPECT_EQ(Get(u"Kernel.Imf.Slope").intVal, 4);
  EXPECT_NE(Trace().find("SettingManager.Load: the setting file is not valid at line 3"), std::string::npos);
  EXPECT_EQ(manager->Load(CComBSTR(tav::ToUtf16((g_folder / "missing.tss").string()).c_str())),
            quenbase::STS_FILEOPEN_ERR);

  // A save into a folder that does not exist fails; the old file stays whole.
  const auto kept = File("kept.tss");
  ASSERT_EQ(manager->Save(CComBSTR(tav::ToUtf16(kept.string()).c_str()), VARIANT_FALSE, VARIANT_FALSE), S_OK);
  const std::string before = Read(kept);
  // The folder "no" isn't created by the test, so the target can't be opened for writing.
  EXPECT_EQ(manager->Save(CComBSTR(tav::ToUtf16((g_folder / "no" / "x.tss").string()).c_str()), VARIANT_FALSE,
                          VARIANT_FALSE),
            quenbase::STS_FILEWRITE_ERR);
  EXPECT_EQ(Read(kept), before);
}

TEST_F(SettingManagerTest, ManyThreadsUseTheManagerAndItsClonesAtOnce) {
  // The worker threads only count what goes wrong. The check is made once, after they have all
  // been joined.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // COM has to be initialised on each thread that uses it, and ended there again after the
      // thread's last Release.
      if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) ++failures;
      ISettingManager* clone = nullptr;
      if (manager->Clone(&clone) != S_OK) ++failures;
      // The loop is skipped if no clone was made. That failure has already been counted.
      for (int i = 0; i < 50 && clone; ++i) {
        CComVariant read;
        // The ranges don't overlap: thread 0 writes 0 to 49, thread 1 writes 1000 to 1049, and so
        // on. A value from another thread would therefore be noticed.
        const LONG mine = t * 1000 + i;
        // The clone belongs to this thread alone, so the value read must be exactly the one just
        // written.
        if (clone->SetSettingValue(CComBSTR(u"Kernel.Imf.Slope"), -1, CComVariant(mine)) != S_OK ||
            clone->GetSettingValue(CComBSTR(u"Kernel.Imf.Slope"), -1, &read) != S_OK || read.intVal != mine)
          ++failures;
        // The manager is shared, and another thread may write between these two calls. Only the
        // return codes are checked here, not the value.
        if (manager->SetSettingValue(CComBSTR(u"Kernel.Imf.Brightness"), -1, CComVariant(mine)) != S_OK ||
            manager->GetSettingValue(CComBSTR(u"Kernel.Imf.Brightness"), -1, &read) != S_OK)
          ++failures;
        ISettingNode* node = nullptr;
        // i % 6 stays within the six groups at the root, so each of these lookups has to succeed.
        if (manager->get_Item(CComVariant(i % 6), &node) != S_OK) ++failures;
        if (node) node->Release();
      }
      if (clone) clone->Release();
      CoUninitialize();
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // The threads wrote Slope only in their clones, so the engine's own collection still has the
  // default.
  EXPECT_EQ(Get(u"Kernel.Imf.Slope").intVal, 0);
}

}  // namespace
