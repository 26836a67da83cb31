// Engine.Converters as a client sees it: the converters listed by name and index, their
// properties and enumerated values, values set in the engine's collection and read back,
// reset, saved and loaded, and the bad inputs the collection and the converter refuse.
#include <filesystem>

#include "ConvertersClient.h"

namespace converters_client {
namespace {

// The tests drive one fresh engine apiece, partly by name through the late-bound helpers and
// partly through the typed interfaces where a particular HRESULT matters. This list fixes the
// order of the eight built-in converters, and its positions are the indexes the collection answers
// to. Values written through a converter are read back through the same or another route, then
// reset, loaded or copied between settings collections. The remaining tests cover child converter
// arrays, error information and what reaches the trace.
const std::vector<std::u16string> kCatalogue = {
    u"Converters.Text.TXT",        u"Converters.Text.CSV", u"Converters.Web.HOCR", u"Converters.Word.RTF",
    u"Converters.PDF.ImageOnText", u"Converters.XML.ALTO", u"Converters.PDF.Text", u"Converters.Image.TIFF"};

TEST_F(ConvertersTest, ALateBoundClientListsTheConvertersByNameAndIndex) {
  EXPECT_EQ(Get(converters, u"Count"), ATL::CComVariant(LONG{8}));
  EXPECT_EQ(Names(), kCatalogue);
  // The name is given in lower case and still finds the converter, whose own Name keeps its
  // capitals.
  ATL::CComPtr<IDispatch> text = Converter(u"converters.text.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(Text(text, u"Name"), u"Converters.Text.TXT");
  EXPECT_EQ(Text(text, u"DisplayName"), u"Text");
  EXPECT_EQ(Text(text, u"Extension"), u".txt");
  EXPECT_EQ(Get(text, u"Cloned"), ATL::CComVariant(false));
  // Index by number: an empty variant is 0, a double is rounded first.
  EXPECT_EQ(Text(Object(converters, u"Item", {Long(0)}), u"Name"), kCatalogue[0]);
  VARIANT none;
  VariantInit(&none);
  EXPECT_EQ(Text(Object(converters, u"Item", {none}), u"Name"), kCatalogue[0]);
  VARIANT real;
  real.vt = VT_R8;
  real.dblVal = 2.4;
  // 2.4 becomes index 2, the HOCR converter.
  EXPECT_EQ(Text(Object(converters, u"Item", {real}), u"Name"), kCatalogue[2]);

  // The engine answers every child; the collection is the engine's one.
  ATL::CComPtr<IConverters> again;
  EXPECT_EQ(engine->get_Converters(&again), S_OK);
  // Comparing the raw pointers checks identity: asking again must return the same object and not
  // an equal one.
  EXPECT_EQ(again.p, typed);
  ATL::CComPtr<IEngine> owner;
  ATL::CComPtr<IConverter> typedText;
  text->QueryInterface(IID_IConverter, reinterpret_cast<void**>(&typedText));
  EXPECT_EQ(typedText->get_Engine(&owner), S_OK);
  EXPECT_EQ(owner.p, engine);

  ATL::CComPtr<IConverter> missing;
  ATL::CComBSTR unknown(u"Converters.Nothing");
  VARIANT name = TextArg(unknown);
  EXPECT_EQ(typed->get_Item(name, &missing), DISP_E_BADINDEX);
  // -1 and 8 are the nearest indexes outside the valid range 0 to 7.
  EXPECT_EQ(typed->get_Item(Long(-1), &missing), DISP_E_BADINDEX);
  EXPECT_EQ(typed->get_Item(Long(8), &missing), DISP_E_BADINDEX);
  VARIANT notANumber;
  notANumber.vt = VT_UNKNOWN;
  notANumber.punkVal = nullptr;
  // Failed HRESULTs are negative, so this accepts whichever failure code comes back for a variant
  // that is neither a name nor a number.
  EXPECT_LT(typed->get_Item(notANumber, &missing), 0);
  LONG count = 0;
  EXPECT_EQ(typed->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(typed->get_Count(&count), S_OK);
}

TEST_F(ConvertersTest, PropertiesAndTheirEnumeratedValuesAreReachedByNameIndexAndEnumeration) {
  ATL::CComPtr<IDispatch> text = Converter(u"Converters.Text.TXT");
  // Count covers the top level of the property tree, the same six names that the enumeration gives
  // at the end of this test.
  EXPECT_EQ(Get(text, u"Count"), ATL::CComVariant(LONG{6}));
  ATL::CComPtr<IDispatch> first = Object(text, u"Item", {Long(0)});
  ASSERT_TRUE(first);
  EXPECT_EQ(Text(first, u"Name"), u"FileOption");
  EXPECT_EQ(Text(first, u"FullName"), u"FileOption");
  EXPECT_EQ(Text(first, u"DisplayName"), u"File option");
  // The cast makes a VT_I4 variant of the enum constant, because variants compare equal only when
  // their types match too.
  EXPECT_EQ(Get(first, u"Type"), ATL::CComVariant(static_cast<LONG>(PROPERTY_ENUM)));
  EXPECT_EQ(Get(first, u"Enabled"), ATL::CComVariant(true));
  ATL::CComPtr<IConverter> typedText;
  text->QueryInterface(IID_IConverter, reinterpret_cast<void**>(&typedText));
  ATL::CComPtr<IConverterProperty> past;
  // With six properties the last index is 5, so 6 is the first one past the end. For -1 only some
  // failure is required.
  EXPECT_EQ(typedText->Item(Long(6), &past), DISP_E_BADINDEX);
  EXPECT_LT(typedText->Item(Long(-1), &past), 0);

  ATL::CComBSTR encodingName(u"Encoding");
  ATL::CComPtr<IDispatch> encoding = Object(text, u"Item", {TextArg(encodingName)});
  ASSERT_TRUE(encoding);
  ATL::CComPtr<IDispatch> values = Object(encoding, u"EnumValues");
  EXPECT_EQ(Get(values, u"Count"), ATL::CComVariant(LONG{3}));
  ATL::CComPtr<IDispatch> bom = Object(values, u"Item", {Long(1)});
  // Position and value agree in this list: index 1 is UTF8BOM with value 1, and UTF16LE, found by
  // name below, has value 2.
  EXPECT_EQ(Text(bom, u"Name"), u"UTF8BOM");
  EXPECT_EQ(Text(bom, u"DisplayName"), u"UTF-8 with byte order mark");
  EXPECT_EQ(Get(bom, u"Value"), ATL::CComVariant(LONG{1}));
  EXPECT_EQ(Get(bom, u"Enabled"), ATL::CComVariant(true));
  ATL::CComBSTR byName(u"UTF16LE");
  EXPECT_EQ(Get(Object(values, u"Item", {TextArg(byName)}), u"Value"), ATL::CComVariant(LONG{2}));
  ATL::CComPtr<IConverterEnumValues> typedValues;
  values->QueryInterface(IID_IConverterEnumValues, reinterpret_cast<void**>(&typedValues));
  ATL::CComPtr<IConverterEnumValue> none;
  EXPECT_EQ(typedValues->get_Item(Long(3), &none), DISP_E_BADINDEX);

  // A group: its children by path and index, no value list, no value.
  ATL::CComPtr<IDispatch> pdf = Converter(u"Converters.PDF.ImageOnText");
  ATL::CComBSTR groupName(u"Pdf");
  ATL::CComPtr<IDispatch> group = Object(pdf, u"Item", {TextArg(groupName)});
  ASSERT_TRUE(group);
  EXPECT_EQ(Get(group, u"Type"), ATL::CComVariant(static_cast<LONG>(PROPERTY_GROUP)));
  EXPECT_EQ(Get(group, u"Count"), ATL::CComVariant(LONG{3}));
  ATL::CComPtr<IDispatch> password = Object(group, u"Item", {Long(2)});
  // FullName is the path from the top level joined with dots, while Name is its last part. The
  // same path serves as the property name in get_Property and put_Property.
  EXPECT_EQ(Text(password, u"FullName"), u"Pdf.Password");
  EXPECT_EQ(Text(password, u"Name"), u"Password");
  EXPECT_EQ(Get(password, u"Category"), ATL::CComVariant(static_cast<LONG>(PROPERTYCATEGORY_PASSWORD)));
  ATL::CComPtr<IDispatch> noValues = Object(group, u"EnumValues");
  // A property without a value list still returns a list object, with a count of 0, so a client
  // can ask for Count without testing for null first.
  EXPECT_EQ(Get(noValues, u"Count"), ATL::CComVariant(LONG{0}));
  ATL::CComPtr<IConverterEnumValues> empty;
  noValues->QueryInterface(IID_IConverterEnumValues, reinterpret_cast<void**>(&empty));
  EXPECT_EQ(empty->get_Item(Long(0), &none), DISP_E_BADINDEX);
  // Get also expects S_OK, so reading a group's value has to succeed and leave the variant empty.
  ATL::CComVariant groupValue = Get(group, u"Value");
  EXPECT_EQ(groupValue.vt, VT_EMPTY);

  // The properties' enumeration lists the tree's top level.
  ATL::CComPtr<IUnknown> all;
  ASSERT_EQ(typedText->get__NewEnum(&all), S_OK);
  ATL::CComPtr<IEnumVARIANT> walk;
  all->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk));
  std::vector<std::u16string> names;
  // Next returns something other than S_OK once the items run out, which ends the loop. Clear must
  // run between rounds, since Next writes over the variant without releasing the object in it.
  for (ATL::CComVariant item; walk->Next(1, &item, nullptr) == S_OK; item.Clear())
    names.push_back(Text(item.pdispVal, u"Name"));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"FileOption", u"OutputMode", u"DefaultOutputExtension",
                                                u"PageRange", u"Encoding", u"PageBreaks"}));
}

TEST_F(ConvertersTest, ValuesAreSetInTheEnginesCollectionResetSavedAndLoaded) {
  ATL::CComPtr<IDispatch> text = Converter(u"Converters.Text.TXT");
  ATL::CComBSTR encoding(u"Encoding");
  // The arguments are the property's name and then the new value. The helper reverses them, which
  // puts the value first in rgvarg, where the DISPID_PROPERTYPUT named argument has to be.
  EXPECT_EQ(Invoke(text, u"Property", DISPATCH_PROPERTYPUT, {TextArg(encoding), Long(2)}), S_OK);
  EXPECT_EQ(Get(text, u"Property", {TextArg(encoding)}), ATL::CComVariant(LONG{2}));
  ATL::CComBSTR bom(u"UTF8BOM");
  EXPECT_EQ(Invoke(text, u"Property", DISPATCH_PROPERTYPUT, {TextArg(encoding), TextArg(bom)}), S_OK);
  // An enumerated value may be set by its name but is read back as its number, here 1 for UTF8BOM.
  EXPECT_EQ(Get(text, u"Property", {TextArg(encoding)}), ATL::CComVariant(LONG{1}));
  EXPECT_EQ(Invoke(text, u"FormattingLevel", DISPATCH_PROPERTYPUT, {Long(CONV_FL_LAYOUT)}), S_OK);
  EXPECT_EQ(Get(text, u"FormattingLevel"), ATL::CComVariant(static_cast<LONG>(CONV_FL_LAYOUT)));
  EXPECT_EQ(Invoke(text, u"FileOption", DISPATCH_PROPERTYPUT, {Long(CONV_FO_FILEPERPAGE)}), S_OK);
  EXPECT_EQ(Get(text, u"FileOption"), ATL::CComVariant(static_cast<LONG>(CONV_FO_FILEPERPAGE)));

  // Resetting the whole collection shows through the converter object obtained earlier: Encoding
  // goes from 1 to 0 and FileOption returns to 0 without fetching the converter again.
  EXPECT_EQ(Invoke(converters, u"SetDefaults", DISPATCH_METHOD, {}), S_OK);
  EXPECT_EQ(Get(text, u"Property", {TextArg(encoding)}), ATL::CComVariant(LONG{0}));
  EXPECT_EQ(Get(text, u"FileOption"), ATL::CComVariant(LONG{0}));

  // The process id in the name keeps test processes running side by side from using the same file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tavconv_" + std::to_string(getpid()));
  ATL::CComBSTR fileName(file.u16string().c_str());
  EXPECT_EQ(Invoke(text, u"Property", DISPATCH_PROPERTYPUT, {TextArg(encoding), Long(2)}), S_OK);
  EXPECT_EQ(Invoke(converters, u"SaveSettings", DISPATCH_METHOD, {TextArg(fileName)}), S_OK);
  // The reset between saving and loading is what gives the next check its meaning: Encoding drops
  // to 0, so a 2 afterwards can only have come from the file.
  EXPECT_EQ(Invoke(converters, u"SetDefaults", DISPATCH_METHOD, {}), S_OK);
  EXPECT_EQ(Invoke(converters, u"LoadSettings", DISPATCH_METHOD, {TextArg(fileName)}), S_OK);
  EXPECT_EQ(Get(text, u"Property", {TextArg(encoding)}), ATL::CComVariant(LONG{2}));
  // One converter's own reset and files.
  EXPECT_EQ(Invoke(text, u"SetDefaults", DISPATCH_METHOD, {}), S_OK);
  EXPECT_EQ(Get(text, u"Property", {TextArg(encoding)}), ATL::CComVariant(LONG{0}));
  // The file was written by the collection, and a single converter can read its own values out of
  // it.
  EXPECT_EQ(Invoke(text, u"LoadSettings", DISPATCH_METHOD, {TextArg(fileName)}), S_OK);
  EXPECT_EQ(Get(text, u"Property", {TextArg(encoding)}), ATL::CComVariant(LONG{2}));
  // The checks since the file was named are EXPECTs, which do not end the test, so the file is
  // removed even when one of them fails.
  std::filesystem::remove(file);

  ATL::CComBSTR empty(u"");
  EXPECT_EQ(typed->LoadSettings(empty), E_INVALIDARG);
  ATL::CComPtr<IConverter> typedText;
  text->QueryInterface(IID_IConverter, reinterpret_cast<void**>(&typedText));
  EXPECT_EQ(typedText->SaveSettings(empty), E_INVALIDARG);
  ATL::CComBSTR missing(u"/no/such/folder/settings");
  EXPECT_LT(typed->SaveSettings(missing), 0);
}

TEST_F(ConvertersTest, PropertyValuesAreCheckedByTypeAndValueList) {
  ATL::CComPtr<IConverter> text;
  ATL::CComPtr<IDispatch> item = Converter(u"Converters.Text.TXT");
  item->QueryInterface(IID_IConverter, reinterpret_cast<void**>(&text));
  ATL::CComBSTR encoding(u"Encoding"), breaks(u"PageBreaks"), extension(u"DefaultOutputExtension"), empty(u"");
  VARIANT value;
  value.vt = VT_UI1;
  value.bVal = 2;  // zero-extended
  EXPECT_EQ(text->put_Property(encoding, value), S_OK);
  ATL::CComVariant read;
  EXPECT_EQ(text->get_Property(encoding, &read), S_OK);
  // The byte comes back as a VT_I4, so the value is stored in the property's own type and not in
  // the type the caller passed.
  EXPECT_EQ(read, ATL::CComVariant(LONG{2}));
  value.vt = VT_I1;
  value.cVal = -1;  // sign-extended, outside the list
  EXPECT_LT(text->put_Property(encoding, value), 0);
  value.vt = VT_R8;
  value.dblVal = 1;
  // The number 1 is in the value list, so it is the type that is refused here. A double is
  // accepted as an index into the collection but not as an enumerated value.
  EXPECT_EQ(text->put_Property(encoding, value), DISP_E_TYPEMISMATCH);
  for (VARTYPE vt : {VT_EMPTY, VT_NULL, VT_I8, VT_INT, VT_DATE, VT_ERROR}) {
    value.vt = vt;
    // Writing the eight-byte member clears the whole number, so what is left from the double
    // cannot matter. Zero is a listed value, which leaves the type as the reason for the refusal.
    value.llVal = 0;
    EXPECT_EQ(text->put_Property(encoding, value), E_INVALIDARG) << vt;
  }
  read.Clear();
  EXPECT_EQ(text->get_Property(encoding, &read), S_OK);
  // The value is still the 2 set from the byte: none of the refused writes changed it.
  EXPECT_EQ(read, ATL::CComVariant(LONG{2}));
  ATL::CComBSTR unknownValue(u"UTF-32");
  value = TextArg(unknownValue);
  EXPECT_EQ(text->put_Property(encoding, value), E_INVALIDARG);

  // A boolean is true only for VARIANT_TRUE.
  value.vt = VT_BOOL;
  // VARIANT_TRUE is -1, so a 1 is accepted without an error but stored as false.
  value.boolVal = 1;
  EXPECT_EQ(text->put_Property(breaks, value), S_OK);
  read.Clear();
  EXPECT_EQ(text->get_Property(breaks, &read), S_OK);
  EXPECT_EQ(read, ATL::CComVariant(false));

  ATL::CComBSTR dotText(u".text");
  EXPECT_EQ(text->put_Property(extension, TextArg(dotText)), S_OK);
  ATL::CComBSTR got;
  EXPECT_EQ(text->get_Extension(&got), S_OK);
  // Extension follows the DefaultOutputExtension property; the first test reads ".txt" from a
  // converter where it has not been set.
  EXPECT_EQ(std::u16string(got.m_str), u".text");

  EXPECT_EQ(text->get_Property(empty, &read), E_POINTER);
  EXPECT_EQ(text->put_Property(empty, value), E_INVALIDARG);
  EXPECT_EQ(text->get_Property(encoding, nullptr), E_POINTER);
  ATL::CComBSTR nowhere(u"Nowhere");
  EXPECT_EQ(text->get_Property(nowhere, &read), DISP_E_BADINDEX);
}

TEST_F(ConvertersTest, ChildConverterListsKeepEveryName) {
  ATL::CComPtr<IConverter> text;
  ATL::CComPtr<IDispatch> item = Converter(u"Converters.Text.TXT");
  item->QueryInterface(IID_IConverter, reinterpret_cast<void**>(&text));
  SAFEARRAY* names = nullptr;
  SAFEARRAY* paths = nullptr;
  ASSERT_EQ(text->GetChildConverters(&names, &paths), S_OK);
  LONG upper = 0;
  SafeArrayGetUBound(names, 1, &upper);
  // An empty array with lower bound 0 has the upper bound -1. The converter hands out real arrays
  // even when it has no children, and the caller destroys them.
  EXPECT_EQ(upper, -1);
  SafeArrayDestroy(names);
  SafeArrayDestroy(paths);

  names = SafeArrayCreateVector(VT_BSTR, 0, 3);
  // There is deliberately one path for three names, to see what becomes of names without a path.
  paths = SafeArrayCreateVector(VT_BSTR, 0, 1);
  const char16_t* given[] = {u"one", u"two", u"three"};
  // The strings are stored straight into the array's data, which makes them the array's own:
  // SafeArrayDestroy frees them together with it.
  for (LONG i = 0; i < 3; ++i) static_cast<BSTR*>(names->pvData)[i] = SysAllocString(given[i]);
  static_cast<BSTR*>(paths->pvData)[0] = SysAllocString(u"sub/one");
  EXPECT_EQ(text->SetChildConverters(names, paths), S_OK);
  // The arrays are destroyed before the lists are read back, so the converter must have copied the
  // strings.
  SafeArrayDestroy(names);
  SafeArrayDestroy(paths);
  ASSERT_EQ(text->GetChildConverters(&names, &paths), S_OK);
  SafeArrayGetUBound(names, 1, &upper);
  ASSERT_EQ(upper, 2);
  EXPECT_EQ(std::u16string(static_cast<BSTR*>(names->pvData)[2]), u"three");
  EXPECT_EQ(std::u16string(static_cast<BSTR*>(paths->pvData)[0]), u"sub/one");
  const BSTR second = static_cast<BSTR*>(paths->pvData)[1];
  // A name given without a path may come back with a null BSTR or an empty one, as COM treats the
  // two alike.
  EXPECT_TRUE(!second || SysStringLen(second) == 0);
  SafeArrayDestroy(names);
  SafeArrayDestroy(paths);

  // Two dimensions of two elements, both starting at 0. The paths array is a valid vector, so the
  // refusal has to come from the shape of the names.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* square = SafeArrayCreate(VT_BSTR, 2, bounds);
  paths = SafeArrayCreateVector(VT_BSTR, 0, 1);
  EXPECT_EQ(text->SetChildConverters(square, paths), E_INVALIDARG);
  EXPECT_EQ(text->SetChildConverters(nullptr, paths), E_POINTER);
  SafeArrayDestroy(square);
  SafeArrayDestroy(paths);
}

}  // namespace
}  // namespace converters_client

namespace converters_client {
namespace {

TEST_F(ConvertersTest, AConverterInAnotherSettingsCollectionReadsAndCopiesThatCollectionsValues) {
  ATL::CComPtr<ISettingManager> engineSettings, other;
  ASSERT_EQ(engine->get_SettingManager(&engineSettings), S_OK);
  // The clone is a separate settings collection, so Encoding can hold different values in it and
  // in the engine's own.
  ASSERT_EQ(engineSettings->Clone(&other), S_OK);
  ATL::CComPtr<IConverter> text;
  ATL::CComPtr<IDispatch> item = Converter(u"Converters.Text.TXT");
  item->QueryInterface(IID_IConverter, reinterpret_cast<void**>(&text));
  ATL::CComPtr<IConverter> elsewhere;
  ASSERT_EQ(text->CloneAt(other, &elsewhere), S_OK);
  ATL::CComBSTR name, encoding(u"Encoding");
  EXPECT_EQ(elsewhere->get_Name(&name), S_OK);
  EXPECT_EQ(std::u16string(name.m_str), u"Converters.Text.TXT");
  // Starting from -1 means that a call which returns S_OK without writing an id still fails the
  // check below.
  LONG sid = -1;
  ATL::CComPtr<_IPrivateConverter> privateFace;
  elsewhere->QueryInterface(IID__IPrivateConverter, reinterpret_cast<void**>(&privateFace));
  EXPECT_EQ(privateFace->get_SessionID(&sid), S_OK);
  EXPECT_GT(sid, 0);

  EXPECT_EQ(elsewhere->put_Property(encoding, Long(2)), S_OK);
  ATL::CComVariant read;
  EXPECT_EQ(text->get_Property(encoding, &read), S_OK);
  // The 2 written through elsewhere must not show here, which proves the two collections
  // independent before anything is copied.
  EXPECT_EQ(read, ATL::CComVariant(LONG{0}));
  EXPECT_EQ(text->CopyFrom(other), S_OK);
  read.Clear();
  EXPECT_EQ(text->get_Property(encoding, &read), S_OK);
  EXPECT_EQ(read, ATL::CComVariant(LONG{2}));
  // A third value, 1, tells the directions apart: CopyFrom brought 2 in from the other collection,
  // and CopyTo now has to replace that 2 with 1.
  EXPECT_EQ(text->put_Property(encoding, Long(1)), S_OK);
  EXPECT_EQ(text->CopyTo(other), S_OK);
  read.Clear();
  EXPECT_EQ(elsewhere->get_Property(encoding, &read), S_OK);
  EXPECT_EQ(read, ATL::CComVariant(LONG{1}));

  // Late bound, the setting manager travels as an object.
  VARIANT manager;
  manager.vt = VT_DISPATCH;
  // The pointer is lent without a reference of its own; other keeps the manager alive during the
  // call.
  manager.pdispVal = other.p;
  ATL::CComVariant lateCopy;
  ASSERT_EQ(Invoke(item, u"CloneAt", DISPATCH_METHOD, {manager}, &lateCopy), S_OK);
  ASSERT_EQ(lateCopy.vt, VT_DISPATCH);
  // The late-bound copy reads the 1 that CopyTo left in the other collection, so it is attached
  // there and not to the engine's settings.
  EXPECT_EQ(Get(lateCopy.pdispVal, u"Property", {TextArg(encoding)}), ATL::CComVariant(LONG{1}));

  ATL::CComPtr<IConverter> none;
  IConverter* preset = reinterpret_cast<IConverter*>(1);
  EXPECT_EQ(text->CloneAt(nullptr, &none), E_INVALIDARG);
  // The source is valid this time, so E_POINTER can only be due to the out pointer that was not
  // null on entry.
  EXPECT_EQ(text->CloneAt(other, &preset), E_POINTER);
  EXPECT_EQ(text->CopyTo(nullptr), E_INVALIDARG);
}

TEST_F(ConvertersTest, FailuresCarryErrorInformationAndTraceTheirRecords) {
  // The trace may already hold text from set-up, so its length is noted and only what is added
  // afterwards is searched.
  const size_t before = Trace().size();
  ATL::CComPtr<IConverter> missing;
  ATL::CComBSTR unknown(u"Converters.Nothing");
  EXPECT_EQ(typed->get_Item(TextArg(unknown), &missing), DISP_E_BADINDEX);
  IErrorInfo* info = nullptr;
  // This must directly follow the failing call, because a later COM call could replace the
  // thread's error object. Success passes ownership to the caller, hence the Release below.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  GUID guid{};
  info->GetGUID(&guid);
  // The GUID names the interface that reported the error, here the collection and not the
  // converter.
  EXPECT_EQ(guid, IID_IConverters);
  info->Release();
  const std::string trace = Trace().substr(before);
  EXPECT_NE(trace.find("Converters.get_Item: failed! HRESULT = "), std::string::npos) << trace;
}

TEST_F(ConvertersTest, APasswordIsHandedToItsOwnerButNeverTraced) {
  const size_t before = Trace().size();
  ATL::CComPtr<IConverter> pdf;
  ATL::CComPtr<IDispatch> item = Converter(u"Converters.PDF.Text");
  item->QueryInterface(IID_IConverter, reinterpret_cast<void**>(&pdf));
  ATL::CComBSTR password(u"Pdf.Password"), secret(u"TopSecret123");
  EXPECT_EQ(pdf->put_Property(password, TextArg(secret)), S_OK);
  ATL::CComVariant read;
  EXPECT_EQ(pdf->get_Property(password, &read), S_OK);
  EXPECT_EQ(read, ATL::CComVariant(u"TopSecret123"));
  const std::string trace = Trace().substr(before);
  // Finding the call's own record shows that tracing was on; without this the missing password
  // below would prove nothing.
  EXPECT_NE(trace.find("Converter.put_Property"), std::string::npos);
  EXPECT_EQ(trace.find("TopSecret123"), std::string::npos) << trace;
}

}  // namespace
}  // namespace converters_client
