// The ImageFiles collection and an image file's opening and properties: entries listed
// without references, removal by object, name and index, size limits and time-out in the
// collection's own settings, and damaged or missing files answered with the engine's codes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ImageFilesClient.h"

namespace {

using namespace imagefiles_test;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ImageFilesTest, EntriesAreListedWithoutReferencesAndRemovedByObjectNameAndIndex) {
  const std::string path = File("a.tif");
  WriteTiff(path, {100});
  IDispatch* first = Add(path);
  IDispatch* second = Add(path);  // the same name: a second, independent image file
  IDispatch* third = Add(File("missing.tif"));
  LONG count = 0;
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  IImageFile* item = nullptr;
  ASSERT_EQ(collection->get_Item(1, &item), S_OK);
  EXPECT_EQ(Identity(item), Identity(second));
  item->Release();
  EXPECT_EQ(collection->get_Item(-1, &item), DISP_E_BADINDEX);
  EXPECT_EQ(collection->get_Item(3, &item), DISP_E_BADINDEX);

  // Names: every entry of the name goes, the comparison is exact, unnamed entries never match.
  ASSERT_EQ(Send(first, u"Name", DISPATCH_PROPERTYPUT, {Bstr("scan")}), S_OK);
  ASSERT_EQ(Send(second, u"Name", DISPATCH_PROPERTYPUT, {Bstr("scan")}), S_OK);
  EXPECT_EQ(RemoveName("SCAN"), DISP_E_BADINDEX);
  EXPECT_EQ(RemoveName("1"), DISP_E_BADINDEX);  // a text names, it never indexes
  ASSERT_EQ(RemoveName("scan"), S_OK);
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(PageCount(first), 1);  // removal never closes or releases

  // By object, once.
  ASSERT_EQ(collection->Remove(Object(third)), S_OK);
  EXPECT_EQ(collection->Remove(Object(third)), DISP_E_BADINDEX);
  LONG id = 0, again = 0;
  ASSERT_EQ(GetLong(third, u"UniqueID", {}, &id), S_OK);
  ASSERT_EQ(GetLong(third, u"UniqueID", {}, &again), S_OK);
  EXPECT_EQ(id, again);

  // An empty variant is index 0; a released entry leaves the list by itself.
  IDispatch* fourth = Add(path);
  IDispatch* fifth = Add(path);
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(collection->Remove(empty), S_OK);
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  fifth->Release();
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);

  IUnknown* enumerator = nullptr;
  ASSERT_EQ(collection->get__NewEnum(&enumerator), S_OK);
  EXPECT_EQ(collection->get__NewEnum(&enumerator), E_POINTER);  // the out pointer must be null
  enumerator->Release();
  for (IDispatch* file : {first, second, third, fourth}) file->Release();
}

TEST_F(ImageFilesTest, EnumerationAndRemoveAllLeaveTheFilesUsable) {
  const std::string path = File("b.tif");
  WriteTiff(path, {100, 120});
  IDispatch* a = Add(path);
  IDispatch* b = Add(path);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(collection->get__NewEnum(&unknown), S_OK);
  IEnumVARIANT* items = Query<IEnumVARIANT>(unknown, IID_IEnumVARIANT);
  unknown->Release();
  VARIANT got[3];
  ULONG fetched = 0;
  EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(Identity(got[0].pdispVal), Identity(a));
  EXPECT_EQ(Identity(got[1].pdispVal), Identity(b));
  for (ULONG i = 0; i < fetched; ++i) VariantClear(&got[i]);
  items->Release();
  ASSERT_EQ(collection->RemoveAll(), S_OK);
  LONG count = -1;
  ASSERT_EQ(collection->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(PageCount(a), 2);
  a->Release();
  b->Release();
}

TEST_F(ImageFilesTest, PropertiesOfAFileAndItsPages) {
  const std::string path = File("c.tif");
  OwnedPix gray = Picture(120, 60, 8, 150);
  WriteTiff(path, {100});
  ASSERT_EQ(pixWriteTiff(path.c_str(), gray.get(), IFF_TIFF_LZW, "a"), 0);
  IDispatch* file = Add(path);
  VARIANT name;
  VariantInit(&name);
  ASSERT_EQ(Call(file, u"FileName", DISPATCH_PROPERTYGET, {}, &name), S_OK);
  EXPECT_EQ(tav::ToUtf8(name.bstrVal), path);
  VariantClear(&name);
  EXPECT_EQ(PageCount(file), 2);
  LONG format = -1;
  ASSERT_EQ(GetLong(file, u"Format", {}, &format), S_OK);
  EXPECT_EQ(format, 5);  // FF_TIFG4
  ASSERT_EQ(GetLong(file, u"Format", {Long(1)}, &format), S_OK);
  EXPECT_EQ(format, 6);  // FF_TIFLZW
  EXPECT_LT(GetLong(file, u"Format", {Long(2)}, &format), 0);  // outside the file

  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(file, u"Info", DISPATCH_PROPERTYGET, {Long(1)}, &result), S_OK);
  IDispatch* info = DispatchOf(result);
  LONG value = 0;
  for (auto [property, expected] : {std::pair{u"Width", 120}, {u"Height", 60}, {u"DPIX", 150}, {u"BitsPerPixel", 8}}) {
    ASSERT_EQ(GetLong(info, property, {}, &value), S_OK);
    EXPECT_EQ(value, expected);
  }
  info->Release();

  // A page without a palette: not paletted, an empty palette array.
  ASSERT_EQ(Call(file, u"Paletted", DISPATCH_PROPERTYGET, {Long(1)}, &result), S_OK);
  EXPECT_EQ(result.boolVal, VARIANT_FALSE);
  ASSERT_EQ(Call(file, u"GetPalette", DISPATCH_METHOD, {Long(1)}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(result.parray->rgsabound[0].cElements, 0u);
  VariantClear(&result);

  // A palette of the wrong size changes nothing; one of 768 bytes is written into the file.
  SAFEARRAY* shortPalette = SafeArrayCreateVector(VT_UI1, 0, 256);
  VARIANT palette;
  VariantInit(&palette);
  palette.vt = VT_ARRAY | VT_UI1;
  palette.parray = shortPalette;
  const std::string before = Bytes(path);
  EXPECT_EQ(Call(file, u"SetPalette", DISPATCH_METHOD, {Long(1), palette}), E_INVALIDARG);
  EXPECT_EQ(Bytes(path), before);
  VariantClear(&palette);
  palette.vt = VT_ARRAY | VT_UI1;
  palette.parray = SafeArrayCreateVector(VT_UI1, 0, 768);
  ASSERT_EQ(Call(file, u"SetPalette", DISPATCH_METHOD, {Long(1), palette}), S_OK);
  VariantClear(&palette);
  ASSERT_EQ(Call(file, u"Paletted", DISPATCH_PROPERTYGET, {Long(1)}, &result), S_OK);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);

  // AlwaysOpen keeps exactly VARIANT_TRUE; the file is read as before.
  VARIANT flag;
  VariantInit(&flag);
  flag.vt = VT_BOOL;
  flag.boolVal = 1;
  ASSERT_EQ(Call(file, u"AlwaysOpen", DISPATCH_PROPERTYPUT, {flag}), S_OK);
  ASSERT_EQ(Call(file, u"AlwaysOpen", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.boolVal, 1);
  flag.boolVal = VARIANT_TRUE;
  ASSERT_EQ(Call(file, u"AlwaysOpen", DISPATCH_PROPERTYPUT, {flag}), S_OK);
  EXPECT_EQ(PageCount(file), 2);

  // Both reach the engine.
  ASSERT_EQ(Call(file, u"Engine", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  IDispatch* owner = DispatchOf(result);
  EXPECT_EQ(Identity(owner), Identity(engine));
  owner->Release();
  IEngine* reached = nullptr;
  ASSERT_EQ(collection->get_Engine(&reached), S_OK);
  EXPECT_EQ(Identity(reached), Identity(engine));
  reached->Release();
  file->Release();
}

TEST_F(ImageFilesTest, SizeLimitsAndTimeOutLiveInTheCollectionsOwnSettings) {
  _IPrivateImageFiles* own = Query<_IPrivateImageFiles>(collection, IID__IPrivateImageFiles);
  LONG session = 0;
  ASSERT_EQ(own->get_SessionID(&session), S_OK);
  EXPECT_GT(session, 0);
  TAVRSIZE size{};
  ASSERT_EQ(collection->get_MaxPix(&size), S_OK);
  EXPECT_EQ(size.cx, 32000);
  ASSERT_EQ(collection->put_MinPix(TAVRSIZE{20, 30}), S_OK);
  ASSERT_EQ(collection->get_MinPix(&size), S_OK);
  EXPECT_EQ(size.cx, 20);
  EXPECT_EQ(size.cy, 30);
  EXPECT_EQ(collection->get_MaxInch(nullptr), E_POINTER);
  // The engine's time-out reaches the collection.
  ASSERT_EQ(engine->put_TimeOut(1234), S_OK);
  int timeOut = 0;
  ASSERT_EQ(kRecGetTimeOut(session, &timeOut), 0);
  EXPECT_EQ(timeOut, 1234);
  own->Release();
}

TEST_F(ImageFilesTest, DamagedAndMissingFilesGiveTheEnginesErrorsAndStayAsTheyAre) {
  IDispatch* missing = Add(File("none.tif"));
  LONG count = 0;
  EXPECT_EQ(GetLong(missing, u"PageCount", {}, &count), static_cast<HRESULT>(0x8004C601));  // IMF_OPEN_ERR
  missing->Release();
  for (const char* name : {"truncated.tif", "bad-offset.tif", "huge-width.tif", "not-an-image.tif",
                           "truncated.png", "corrupt-data.png", "empty.png"}) {
    SCOPED_TRACE(name);
    // A copy of the fixture, so that nothing may touch the tree's.
    const std::string path = File(name);
    std::filesystem::copy_file(std::string(TAV_TEST_DATA) + "/damaged/" + name, path);
    const std::string before = Bytes(path);
    IDispatch* file = Add(path);
    HRESULT hr = GetLong(file, u"PageCount", {}, &count);
    if (SUCCEEDED(hr)) hr = Call(file, u"IsBlank", DISPATCH_METHOD, {});  // its pixels
    EXPECT_LT(hr, 0);
    // A write never makes a new file of an existing one it cannot read.
    EXPECT_LT(Call(file, u"Rotate", DISPATCH_METHOD, {Long(2)}), 0);
    EXPECT_LT(Call(file, u"Clear", DISPATCH_METHOD, {Omitted()}), 0);
    EXPECT_EQ(Bytes(path), before);
    file->Release();
  }
}

}  // namespace

namespace {

using namespace imagefiles_test;

// The size and depth of a page as the collection loads it.
std::tuple<LONG, LONG, LONG> Loaded(IDispatch* file) {
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(Send(file, u"CreateMemoryBitmap", DISPATCH_METHOD, {}, &result), S_OK);
  IMemoryBitmap* bitmap = Query<IMemoryBitmap>(result.pdispVal, IID_IMemoryBitmap);
  VARIANT pixels, palette;
  VariantInit(&pixels);
  VariantInit(&palette);
  IImageInfo* info = nullptr;
  EXPECT_EQ(bitmap->GetBitmap(&pixels, &info, &palette), S_OK);
  LONG width = 0, height = 0;
  LONG bits = 0;
  info->get_Width(&width);
  info->get_Height(&height);
  info->get_BitsPerPixel(&bits);
  info->Release();
  bitmap->Release();
  VariantClear(&pixels);
  VariantClear(&palette);
  VariantClear(&result);
  return {width, height, bits};
}

TEST_F(ImageFilesTest, SizeLimitsAndLoadingOptionsApplyToThePagesTheCollectionLoads) {
  const std::string path = File("page.tif");
  WriteTiff(path, {300});  // 300 x 40 pixels at 200 dpi: 1.5 inches wide
  _IPrivateImageFiles* own = Query<_IPrivateImageFiles>(collection, IID__IPrivateImageFiles);
  LONG session = 0;
  ASSERT_EQ(own->get_SessionID(&session), S_OK);
  own->Release();
  struct Limit {
    HRESULT (IImageFiles::*put)(TAVRSIZE);
    TAVRSIZE refusing, allowing;
  };
  for (const Limit& limit : {Limit{&IImageFiles::put_MaxPix, {299, 32000}, {300, 40}},
                             Limit{&IImageFiles::put_MaxPix, {32000, 39}, {32000, 32000}},
                             Limit{&IImageFiles::put_MinPix, {301, 16}, {300, 40}},
                             Limit{&IImageFiles::put_MinPix, {16, 41}, {16, 16}},
                             Limit{&IImageFiles::put_MaxInch, {1, 100}, {2, 100}}}) {
    SCOPED_TRACE(std::to_string(limit.refusing.cx) + " x " + std::to_string(limit.refusing.cy));
    ASSERT_EQ((collection->*limit.put)(limit.refusing), S_OK);
    IDispatch* file = Add(path);
    LONG width = 0;
    EXPECT_EQ(GetLong(file, u"Info", {}, &width), static_cast<HRESULT>(quenbase::IMG_SIZE_ERR));
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Send(file, u"CreateMemoryBitmap", DISPATCH_METHOD, {}, &result), static_cast<HRESULT>(quenbase::IMG_SIZE_ERR));
    ASSERT_EQ((collection->*limit.put)(limit.allowing), S_OK);
    EXPECT_EQ(std::get<0>(Loaded(file)), 300);
    file->Release();
  }
  // The collection's own rotation and conversion apply as its pages are loaded.
  IDispatch* file = Add(path);
  EXPECT_EQ(Loaded(file), std::make_tuple(300, 40, 1));
  ASSERT_EQ(kRecSetImgRotation(session, quenbase::ROT_RIGHT), 0);
  ASSERT_EQ(kRecSetImgConvMode(session, 4), 0);  // CNV_GRAY
  file->Release();
  file = Add(path);
  EXPECT_EQ(Loaded(file), std::make_tuple(40, 300, 8));
  file->Release();
}

}  // namespace
