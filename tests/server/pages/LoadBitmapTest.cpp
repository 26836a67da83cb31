// Document.LoadBitmap with a client's own memory bitmap: the pixels are checked against their
// description before the engine reads them, the page goes where it is asked, and a failure
// leaves the document as it was.
#include <algorithm>

#include "PagesClient.h"

namespace {

using namespace pages_test;

// A client's bitmap: GetBitmap hands out copies of what the test put in.
struct ClientBitmap final : StackObject<IMemoryBitmap> {
  // The tests expect loads to succeed although these members refuse, so a load must not depend on
  // them.
  STDMETHODIMP put_Name(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_Name(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Engine(IEngine**) override { return E_NOTIMPL; }
  // Both output variants are initialised first because VariantCopy clears its destination, and
  // clearing uninitialised memory could free a stray pointer. The palette pointer is written
  // without a test, so the caller has to supply one. If a step fails, the later ones are skipped
  // and that step's error is returned.
  STDMETHODIMP GetBitmap(VARIANT* bitmap, IImageInfo** info, VARIANT* palette) override {
    VariantInit(bitmap);
    VariantInit(palette);
    // VariantCopy duplicates the array, so the receiver can change or free its copy without
    // touching the one kept here.
    HRESULT hr = VariantCopy(bitmap, &pixels);
    if (SUCCEEDED(hr)) hr = VariantCopy(palette, &colours);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(CLSID_ImageInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IImageInfo,
                                             reinterpret_cast<void**>(info));
    if (SUCCEEDED(hr)) {
      (*info)->put_Width(width);
      (*info)->put_Height(height);
      (*info)->put_DPIX(300);
      (*info)->put_DPIY(300);
      (*info)->put_BitsPerPixel(bitsPerPixel);
    }
    return hr;
  }
  STDMETHODIMP PutBitmap(IImageInfo*, VARIANT, VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_Paletted(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_UniqueID(LONG*) override { return E_NOTIMPL; }

  // Pixels of rows bytes per row (a 1-bit picture of width 16 has rows of 4 bytes).
  void SetPixels(VARTYPE vt, ULONG count) {
    // Frees the array of an earlier call, which lets a test set new pixels on the same bitmap
    // again and again.
    VariantClear(&pixels);
    pixels.vt = VT_ARRAY | vt;
    pixels.parray = SafeArrayCreateVector(vt, 0, count);
  }
  // The count is in bytes, not colours. A count of 0 still makes an array, which differs from
  // having no palette at all, where the variant is empty.
  void SetPalette(ULONG count) {
    VariantClear(&colours);
    colours.vt = VT_ARRAY | VT_UI1;
    colours.parray = SafeArrayCreateVector(VT_UI1, 0, count);
  }
  ~ClientBitmap() {
    VariantClear(&pixels);
    VariantClear(&colours);
  }
  // The default picture needs 8 rows of 4 bytes, so 32 bytes of pixels match it.
  LONG width = 16, height = 8, bitsPerPixel = 1;
  // Zeroed variants have the type VT_EMPTY, so the first VariantClear on them is valid and a
  // bitmap without SetPalette hands out no palette.
  VARIANT pixels{}, colours{};
};

class LoadBitmapTest : public PagesTest {
 protected:
  // Starting at -1 keeps a failed call from looking like an empty document.
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(pages->get_Count(&count), S_OK);
    return count;
  }
  bool Modified() {
    VARIANT_BOOL modified = VARIANT_FALSE;
    EXPECT_EQ(document->get_Modified(&modified), S_OK);
    return modified == VARIANT_TRUE;
  }
  ClientBitmap bitmap;
};

TEST_F(LoadBitmapTest, APageWhereItIsAsked) {
  const std::vector<LONG> ids = AddHubPages(document, 2);
  // Adding the two pages may have marked the document, so the flag is reset for the later check to
  // speak of LoadBitmap alone.
  ASSERT_EQ(document->ClearModified(), S_OK);
  bitmap.SetPixels(VT_UI1, 8 * 4);
  IPage* page = nullptr;
  ASSERT_EQ(document->LoadBitmap(&bitmap, 0, &page), S_OK);
  LONG number = -1;
  EXPECT_EQ(page->get_PageNumber(&number), S_OK);
  EXPECT_EQ(number, 0);
  page->Release();
  EXPECT_TRUE(Modified());
  EXPECT_EQ(document->LoadBitmap(&bitmap, -5, &page), S_OK);  // any negative position: after the last
  page->get_PageNumber(&number);
  // Three pages were present before this call, numbered 0 to 2, so the appended one is number 3.
  EXPECT_EQ(number, 3);
  page->Release();
  EXPECT_EQ(Count(), 4);
  // The first load pushed the two earlier pages from places 0 and 1 to 1 and 2, without changing
  // their identifiers or their order.
  std::vector<LONG> order = Order();
  EXPECT_EQ(order[1], ids[0]);
  EXPECT_EQ(order[2], ids[1]);
}

TEST_F(LoadBitmapTest, BadBitmapsInsertNothing) {
  ASSERT_EQ(document->ClearModified(), S_OK);
  IPage* page = nullptr;
  EXPECT_EQ(document->LoadBitmap(nullptr, -1, &page), E_INVALIDARG);
  bitmap.SetPixels(VT_UI1, 8 * 4);
  EXPECT_EQ(document->LoadBitmap(&bitmap, -1, nullptr), E_POINTER);  // checked before the insertion
  struct Case {
    const char* what;
    VARTYPE vt;
    ULONG pixels;
    LONG palette;  // -1: none
    LONG width;
    HRESULT expected;
  };
  // The first two rows give 28 and 33 bytes where 32 are needed. The VT_I4 row holds 8 elements of
  // 4 bytes, the right 32 bytes in all, so it is the element type that must be refused. The last
  // row has a palette of full size, 256 colours of 3 bytes, and is refused with a different code
  // because of the picture's depth.
  const Case cases[] = {
      {"one row short", VT_UI1, 7 * 4, -1, 16, E_INVALIDARG},
      {"one byte too many", VT_UI1, 8 * 4 + 1, -1, 16, E_INVALIDARG},
      {"not bytes", VT_I4, 8, -1, 16, E_INVALIDARG},
      {"no width", VT_UI1, 0, -1, 0, E_INVALIDARG},
      {"palette of odd size", VT_UI1, 8 * 4, 100, 16, E_INVALIDARG},
      {"a full palette on a black-and-white picture", VT_UI1, 8 * 4, 768, 16,
       static_cast<HRESULT>(quenbase::IMG_BITSPERPIXEL_ERR)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bitmap.SetPixels(c.vt, c.pixels);
    bitmap.width = c.width;
    if (c.palette >= 0) {
      bitmap.SetPalette(static_cast<ULONG>(c.palette));
    } else {
      // Removes any palette left by the case before, which would otherwise be tested along with
      // this one.
      VariantClear(&bitmap.colours);
    }
    // A non-null dummy proves that each refused load sets the result to null.
    page = reinterpret_cast<IPage*>(1);
    EXPECT_EQ(document->LoadBitmap(&bitmap, -1, &page), c.expected);
    EXPECT_EQ(page, nullptr);
  }
  // Also covers the two calls before the loop: none of the refused loads may leave a page behind
  // or mark the document.
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(Modified());
  // An empty palette is no palette.
  bitmap.width = 16;
  bitmap.SetPixels(VT_UI1, 8 * 4);
  bitmap.SetPalette(0);
  EXPECT_EQ(document->LoadBitmap(&bitmap, -1, &page), S_OK);
  page->Release();
}

}  // namespace
