// The engine's MemoryBitmaps collection and its bitmaps, as a client reaches them through
// the registry: contents checked against their description, copies handed out, and the list
// of the bitmaps alive.
#include <thread>
#include <vector>

#include "PagesClient.h"

namespace {

using namespace pages_test;

// A client's own description of a bitmap, reporting whatever the test sets.
struct ClientInfo final : StackObject<IImageInfo> {
  // The getters store the value and then return S_OK through the comma operator. The setters
  // refuse, so a test changes the description by assigning the fields.
  STDMETHODIMP get_Width(LONG* v) override { return *v = width, S_OK; }
  STDMETHODIMP put_Width(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Height(LONG* v) override { return *v = height, S_OK; }
  STDMETHODIMP put_Height(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_DPIX(LONG* v) override { return *v = 300, S_OK; }
  STDMETHODIMP put_DPIX(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_DPIY(LONG* v) override { return *v = 300, S_OK; }
  STDMETHODIMP put_DPIY(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_BytesPerLine(LONG* v) override { return *v = bytesPerLine, S_OK; }
  STDMETHODIMP get_BitsPerPixel(LONG* v) override { return *v = bitsPerPixel, S_OK; }
  STDMETHODIMP put_BitsPerPixel(LONG) override { return E_NOTIMPL; }
  // The defaults agree with each other: 10 pixels of 8 bits take 10 bytes, padded to 12 for a
  // multiple of 4. A test can break that agreement on purpose, as bytesPerLine is not computed
  // from the width.
  LONG width = 10, height = 10, bytesPerLine = 12, bitsPerPixel = 8;
};

// Fills the array with a rising pattern, so a shifted, reversed or truncated copy shows up in a
// comparison. Values wrap after 255: with first 7, element 249 is 0. The caller owns the array and
// has to clear the variant.
VARIANT Bytes(ULONG count, BYTE first = 0) {
  VARIANT v;
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, count);
  BYTE* data = static_cast<BYTE*>(v.parray->pvData);
  for (ULONG i = 0; i < count; ++i) data[i] = static_cast<BYTE>(first + i);
  return v;
}

// Gives an empty vector for anything but a byte array, so a result of the wrong type fails the
// comparison instead of being read as bytes. The length comes from the first bound, which suits
// the one-dimensional arrays used here.
std::vector<BYTE> Contents(const VARIANT& v) {
  if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) return {};
  const BYTE* data = static_cast<const BYTE*>(v.parray->pvData);
  return std::vector<BYTE>(data, data + v.parray->rgsabound[0].cElements);
}

// Holds the engine's collection and one reusable description for the tests. Describe changes that
// shared description in place, so a test that has altered it must set it again before relying on
// the default size.
class MemoryBitmapsTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    IDispatch* collection = nullptr;
    ASSERT_EQ(engine->get_MemoryBitmaps(&collection), S_OK);
    bitmaps = Query<IMemoryBitmaps>(collection, IID_IMemoryBitmaps);
    // Query gave a reference of its own, so the one from the property is no longer needed.
    collection->Release();
    ASSERT_EQ(CoCreateInstance(CLSID_ImageInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IImageInfo,
                               reinterpret_cast<void**>(&info)),
              S_OK);
    // The default is 10 by 10 at 8 bits: rows of 12 bytes, hence the 120 pixel bytes that most
    // tests pass.
    Describe(10, 10, 8);
  }
  // The null checks matter when SetUp stops at a failed assertion before both pointers are filled.
  // The objects are released before the base class tears down its part.
  void TearDown() override {
    if (info) info->Release();
    if (bitmaps) bitmaps->Release();
    PagesTest::TearDown();
  }
  void Describe(LONG width, LONG height, LONG bits) {
    info->put_Width(width);
    info->put_Height(height);
    info->put_BitsPerPixel(bits);
  }
  // Takes over the palette: the variant is passed by value, but its array is shared with the
  // caller's and freed here, so the caller must neither use nor clear it afterwards. The pixel
  // bytes count up from 7, which is the pattern later comparisons rebuild. Without a description
  // in the last argument, the fixture's own is used.
  HRESULT Add(ULONG pixels, VARIANT palette, IMemoryBitmap** made, IImageInfo* with = nullptr) {
    VARIANT bits = Bytes(pixels, 7);
    const HRESULT hr = bitmaps->Add(with ? with : info, bits, palette, made);
    VariantClear(&bits);
    VariantClear(&palette);
    return hr;
  }
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(bitmaps->get_Count(&count), S_OK);
    return count;
  }
  static VARIANT_BOOL Paletted(IMemoryBitmap* bitmap) {
    // 2 is neither VARIANT_TRUE nor VARIANT_FALSE, so a call that succeeds without writing its
    // result is noticed.
    VARIANT_BOOL paletted = 2;
    EXPECT_EQ(bitmap->get_Paletted(&paletted), S_OK);
    return paletted;
  }
  IMemoryBitmaps* bitmaps = nullptr;
  IImageInfo* info = nullptr;
};

TEST_F(MemoryBitmapsTest, ABitmapHandsOutCopiesOfWhatWasPut) {
  IMemoryBitmap* bitmap = nullptr;
  ASSERT_EQ(Add(120, Bytes(768), &bitmap), S_OK);
  EXPECT_EQ(Paletted(bitmap), VARIANT_TRUE);
  VARIANT pixels, palette;
  VariantInit(&pixels);
  VariantInit(&palette);
  IImageInfo* described = nullptr;
  ASSERT_EQ(bitmap->GetBitmap(&pixels, &described, &palette), S_OK);
  // Rebuilds the pattern that Add made, since Add has already freed its own array.
  VARIANT expected = Bytes(120, 7);
  EXPECT_EQ(Contents(pixels), Contents(expected));
  EXPECT_EQ(Contents(palette).size(), 768u);
  LONG width = 0, bytesPerLine = 0;
  described->get_Width(&width);
  described->get_BytesPerLine(&bytesPerLine);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(bytesPerLine, 12);
  // A copy: changing it changes nothing in the bitmap.
  static_cast<BYTE*>(pixels.parray->pvData)[0] = 99;
  VARIANT again;
  VariantInit(&again);
  IImageInfo* second = nullptr;
  // The palette pointer may be null when the caller does not want the palette.
  ASSERT_EQ(bitmap->GetBitmap(&again, &second, nullptr), S_OK);
  EXPECT_EQ(Contents(again), Contents(expected));
  // The first description is still held, so a different address does mean a new object for each
  // call.
  EXPECT_NE(second, described);
  for (VARIANT* v : {&pixels, &palette, &again, &expected}) VariantClear(v);
  described->Release();
  second->Release();
  bitmap->Release();
}

// Paletted is read while another thread puts bitmaps with and without palette.
TEST_F(MemoryBitmapsTest, PalettedIsAskedWhileAnotherThreadPutsBitmaps) {
  IMemoryBitmap* bitmap = nullptr;
  ASSERT_EQ(Add(120, Bytes(768), &bitmap), S_OK);
  std::thread writer([&] {
    // COM is initialised per thread, so the writer has to do it for itself and undo it before it
    // ends.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int i = 0; i < 200; ++i) {
      // Odd rounds put a palette and even rounds leave it out, so the answer to Paletted keeps
      // changing while it is read.
      VARIANT bits = Bytes(120, 7), palette = i % 2 ? Bytes(768) : Omitted();
      EXPECT_EQ(bitmap->PutBitmap(info, bits, palette), S_OK);
      VariantClear(&bits);
      VariantClear(&palette);
    }
    CoUninitialize();
  });
  for (int i = 0; i < 200; ++i) {
    const VARIANT_BOOL paletted = Paletted(bitmap);
    // The order of the two threads is not fixed, so either answer is right; what counts is that
    // each read succeeds and gives a proper Boolean.
    EXPECT_TRUE(paletted == VARIANT_TRUE || paletted == VARIANT_FALSE);
  }
  // The writer uses the bitmap and the description by reference, so it must have finished before
  // the bitmap is released here and before TearDown releases the description.
  writer.join();
  bitmap->Release();
}

TEST_F(MemoryBitmapsTest, ContentsMustMatchTheirDescription) {
  struct Case {
    const char* what;
    LONG width, height, bits;
    ULONG pixels;
    LONG palette;  // -1: none
    HRESULT expected;
    VARIANT_BOOL paletted;
  };
  // Rows are padded to a multiple of 4 bytes. 33 pixels of 1 bit need 5 bytes, padded to 8, so two
  // rows take 16; 4 pixels of 24 bits take 12 bytes, so two rows take 24. At 16 bits the
  // description is accepted with no pixel bytes at all, whereas a height of zero is refused even
  // though the byte count is also 0.
  const Case cases[] = {
      {"exact", 10, 10, 8, 120, -1, S_OK, VARIANT_FALSE},
      {"one byte short", 10, 10, 8, 119, -1, E_INVALIDARG, 0},
      {"one byte too many", 10, 10, 8, 121, -1, E_INVALIDARG, 0},
      {"black and white", 33, 2, 1, 16, -1, S_OK, VARIANT_FALSE},
      {"empty palette", 10, 10, 8, 120, 0, S_OK, VARIANT_FALSE},
      {"palette of 100", 10, 10, 8, 120, 100, E_INVALIDARG, 0},
      {"palette with colour pixels is ignored", 4, 2, 24, 24, 768, S_OK, VARIANT_FALSE},
      {"a depth without rows holds nothing", 4, 2, 16, 0, -1, S_OK, VARIANT_FALSE},
      {"no height", 10, 0, 8, 0, -1, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Describe(c.width, c.height, c.bits);
    const LONG before = Count();
    VARIANT palette;
    VariantInit(&palette);
    // A palette of 0 makes an empty array, while -1 leaves the variant empty; both must end up as
    // no palette.
    if (c.palette >= 0) palette = Bytes(static_cast<ULONG>(c.palette));
    IMemoryBitmap* bitmap = nullptr;
    EXPECT_EQ(Add(c.pixels, palette, &bitmap), c.expected);
    if (SUCCEEDED(c.expected)) {
      ASSERT_NE(bitmap, nullptr);
      EXPECT_EQ(Paletted(bitmap), c.paletted);
      bitmap->Release();
    } else {
      EXPECT_EQ(bitmap, nullptr);
    }
    // Holds in both outcomes: a refused bitmap never enters the list, and an accepted one leaves
    // it when released just above.
    EXPECT_EQ(Count(), before);
  }
  // A client's description whose row is shorter than its pixels, or whose sizes are huge.
  ClientInfo client;
  // 10 rows of 4 bytes match the 40 bytes passed, so the total size is consistent and the refusal
  // has to come from the row, which is too short for 10 pixels of 8 bits.
  client.bytesPerLine = 4;
  IMemoryBitmap* bitmap = nullptr;
  VARIANT none;
  VariantInit(&none);
  EXPECT_EQ(Add(40, none, &bitmap, &client), E_INVALIDARG);
  client.width = 0x7FFFFFFF, client.height = 0x7FFFFFFF, client.bytesPerLine = 0x7FFFFFFC;
  EXPECT_EQ(Add(16, none, &bitmap, &client), E_INVALIDARG);  // a 32-bit product would wrap
  EXPECT_EQ(bitmap, nullptr);
  VARIANT notBytes;
  notBytes.vt = VT_I4;
  notBytes.lVal = 3;
  EXPECT_EQ(bitmaps->Add(info, notBytes, none, &bitmap), E_INVALIDARG);
  EXPECT_EQ(bitmaps->Add(nullptr, notBytes, none, &bitmap), E_INVALIDARG);
  // The last case left a height of 0, which would be refused by itself; a valid description makes
  // the missing result pointer the only thing wrong.
  Describe(10, 10, 8);
  EXPECT_EQ(Add(120, none, nullptr), E_POINTER);
  EXPECT_EQ(Count(), 0);
}

TEST_F(MemoryBitmapsTest, TheListHoldsTheBitmapsAliveAndRemovesByNameObjectOrIndex) {
  VARIANT none;
  VariantInit(&none);
  // The test keeps one reference to each bitmap until near the end, so those taken off the list by
  // Remove stay alive.
  IMemoryBitmap* made[4] = {};
  for (IMemoryBitmap*& bitmap : made) ASSERT_EQ(Add(120, none, &bitmap), S_OK);
  BSTR twin = SysAllocString(u"twin");
  made[1]->put_Name(twin);
  made[2]->put_Name(twin);
  EXPECT_EQ(Count(), 4);
  VARIANT byName;
  // Borrows the string instead of copying it, so this variant is not cleared and the string is
  // freed once, at the end.
  byName.vt = VT_BSTR;
  byName.bstrVal = twin;
  EXPECT_EQ(bitmaps->Remove(byName), S_OK);  // both twins
  EXPECT_EQ(Count(), 2);
  // Removing by a name that no longer matches is an error, not a silent success.
  EXPECT_EQ(bitmaps->Remove(byName), DISP_E_BADINDEX);
  VARIANT byObject = Object(made[3]);
  EXPECT_EQ(bitmaps->Remove(byObject), S_OK);
  EXPECT_EQ(bitmaps->Remove(byObject), DISP_E_BADINDEX);  // no longer listed (the VARIANT holds no reference)
  // Only the first bitmap is left, at index 0.
  EXPECT_EQ(bitmaps->Remove(Long(1)), DISP_E_BADINDEX);  // index equal to Count
  IMemoryBitmap* item = nullptr;
  ASSERT_EQ(bitmaps->get_Item(0, &item), S_OK);
  EXPECT_EQ(item, made[0]);
  item->Release();
  EXPECT_EQ(bitmaps->get_Item(1, &item), DISP_E_BADINDEX);
  // A non-null dummy makes the collection refuse the call, so callers have to reset the pointer
  // before asking again.
  IUnknown* enumerator = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(bitmaps->get__NewEnum(&enumerator), E_POINTER);  // must hold null on entry
  enumerator = nullptr;
  ASSERT_EQ(bitmaps->get__NewEnum(&enumerator), S_OK);
  ASSERT_EQ(bitmaps->RemoveAll(), S_OK);
  EXPECT_EQ(Count(), 0);
  // The enumerator kept its snapshot; removed bitmaps still work, and releasing them
  // changes nothing.
  IEnumVARIANT* items = Query<IEnumVARIANT>(enumerator, IID_IEnumVARIANT);
  VARIANT first;
  VariantInit(&first);
  ULONG fetched = 0;
  // The list is already empty here, so the item can only come from what the enumerator took when
  // it was made.
  EXPECT_EQ(items->Next(1, &first, &fetched), S_OK);
  EXPECT_EQ(first.vt, VT_DISPATCH);
  VariantClear(&first);
  items->Release();
  enumerator->Release();
  VARIANT pixels;
  VariantInit(&pixels);
  IImageInfo* described = nullptr;
  EXPECT_EQ(made[1]->GetBitmap(&pixels, &described, nullptr), S_OK);
  VariantClear(&pixels);
  described->Release();
  for (IMemoryBitmap* bitmap : made) bitmap->Release();
  EXPECT_EQ(Count(), 0);
  // Releasing the last reference of a listed bitmap takes it out.
  IMemoryBitmap* listed = nullptr;
  ASSERT_EQ(Add(120, none, &listed), S_OK);
  EXPECT_EQ(Count(), 1);
  // The test holds the one client reference; if the list kept a counted reference of its own, the
  // count would stay at 1 after this.
  listed->Release();
  EXPECT_EQ(Count(), 0);
  SysFreeString(twin);
}

TEST_F(MemoryBitmapsTest, LateBoundClientsMakeBitmapsThroughTheEngine) {
  VARIANT collection;
  VariantInit(&collection);
  ASSERT_EQ(Call(engine, u"MemoryBitmaps", DISPATCH_PROPERTYGET, {}, &collection), S_OK);
  ASSERT_EQ(collection.vt, VT_DISPATCH);
  VARIANT made;
  VariantInit(&made);
  VARIANT pixels = Bytes(120, 1);
  // The palette argument is left out altogether, which has to work like an empty one. The
  // description is lent without a reference of its own, so only the pixels are cleared afterwards.
  ASSERT_EQ(Call(collection.pdispVal, u"Add", DISPATCH_METHOD, {Object(info), pixels}, &made), S_OK);
  VariantClear(&pixels);
  ASSERT_EQ(made.vt, VT_DISPATCH);
  VARIANT count;
  VariantInit(&count);
  ASSERT_EQ(Call(collection.pdispVal, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 1);
  VARIANT paletted;
  VariantInit(&paletted);
  ASSERT_EQ(Call(made.pdispVal, u"Paletted", DISPATCH_PROPERTYGET, {}, &paletted), S_OK);
  EXPECT_EQ(paletted.boolVal, VARIANT_FALSE);
  // The bitmap reaches the engine's collection through its owner.
  IMemoryBitmaps* reached = Query<IMemoryBitmaps>(made.pdispVal, IID_IMemoryBitmaps);
  // Asking the bitmap for the collection's interface leads to the same object the fixture got from
  // the engine, not to a second collection.
  EXPECT_EQ(Identity(reached), Identity(bitmaps));
  reached->Release();
  // This was the last reference to the bitmap, so the count below falls back to 0.
  VariantClear(&made);
  VariantClear(&collection);
  EXPECT_EQ(Count(), 0);
}

TEST_F(MemoryBitmapsTest, ADocumentLoadsABitmapWithItsPalette) {
  // 4 pixels of 8 bits fill a row of 4 bytes with no padding, so two rows take exactly 8 bytes.
  Describe(4, 2, 8);
  VARIANT colours = Bytes(768, 3);
  IMemoryBitmap* bitmap = nullptr;
  // Add frees the array behind colours, which is why the expected palette is built anew below and
  // colours is missing from the final clearing.
  ASSERT_EQ(Add(8, colours, &bitmap), S_OK);
  IPage* page = nullptr;
  ASSERT_EQ(document->LoadBitmap(bitmap, -1, &page), S_OK);
  IImage* image = nullptr;
  ASSERT_EQ(page->get_Image(&image), S_OK);
  VARIANT palette;
  VariantInit(&palette);
  ASSERT_EQ(image->get_Palette(II_CURRENT, &palette), S_OK);
  VARIANT expected = Bytes(768, 3);
  EXPECT_EQ(Contents(palette), Contents(expected));
  // The page's pixels are the bitmap's: its first row is the bottom one.
  IMemoryBitmap* copy = nullptr;
  ASSERT_EQ(image->GetToMemory(II_CURRENT, nullptr, &copy), S_OK);
  VARIANT pixels, given;
  VariantInit(&pixels);
  IImageInfo* described = nullptr;
  ASSERT_EQ(copy->GetBitmap(&pixels, &described, nullptr), S_OK);
  // Add stored the bytes 7 to 14, so the bottom row is 7 to 10. A copy with its rows turned over
  // would begin with 11 and fail the comparison.
  given = Bytes(8, 7);
  EXPECT_EQ(Contents(pixels), Contents(given));
  for (VARIANT* v : {&palette, &expected, &pixels, &given}) VariantClear(v);
  described->Release();
  copy->Release();
  image->Release();
  page->Release();
  bitmap->Release();
}

}  // namespace
