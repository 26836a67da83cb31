// The conversions at the boundary to the engine: GetImgInfo, GetImgRect,
// GetImgInfoSize.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../server/pages/ImageInfo.h"

namespace {

// A client's own IImageInfo that logs its reads and can fail one of them.
class ClientImageInfo : public IImageInfo {
 public:
  // Each getter adds its letter here before it can fail, so the string shows the order of the
  // reads and ends with the one that failed.
  std::string reads;
  char failing = 0;  // the letter of the property whose read fails

  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The counts are constant because the object lives on a test's stack: nothing may delete it when
  // a reference is released.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_Width(LONG* v) override { return Answer('W', 640, v); }
  STDMETHODIMP put_Width(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Height(LONG* v) override { return Answer('H', 480, v); }
  STDMETHODIMP put_Height(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_DPIX(LONG* v) override { return Answer('X', 300, v); }
  STDMETHODIMP put_DPIX(LONG) override { return E_NOTIMPL; }
  // One more than DPIX, so a mix-up of the two resolutions would show.
  STDMETHODIMP get_DPIY(LONG* v) override { return Answer('Y', 301, v); }
  STDMETHODIMP put_DPIY(LONG) override { return E_NOTIMPL; }
  // Not the 640 bytes that 640 pixels of 8 bits fill, so a row size computed instead of read would
  // show.
  STDMETHODIMP get_BytesPerLine(LONG* v) override { return Answer('B', 1000, v); }
  // A bit above the low 16 is set: 0x10008 cut to 16 bits gives 8.
  STDMETHODIMP get_BitsPerPixel(LONG* v) override { return Answer('P', 0x10008, v); }
  STDMETHODIMP put_BitsPerPixel(LONG) override { return E_NOTIMPL; }

 private:
  HRESULT Answer(char name, LONG value, LONG* out) {
    reads += name;
    // A failing read leaves the caller's value unwritten, as the error return comes before the
    // store.
    if (name == failing) return E_ACCESSDENIED;
    *out = value;
    return S_OK;
  }
};

// Fields other than the size are zero, so a test sets only what its case depends on.
IMG_INFO Image(LONG width, LONG height) {
  IMG_INFO info{};
  info.Width = width;
  info.Height = height;
  return info;
}

}  // namespace

TEST(GetImgInfo, ReadsEveryPropertyInOrderAndLeavesTheOtherFields) {
  ClientImageInfo client;
  IMG_INFO record{};
  // These two marks sit in fields the client interface has no getter for; they must come through
  // the call unchanged.
  record.IsPalette = 1;
  record.Reserved[7] = 0x5A;
  ASSERT_EQ(GetImgInfo(&client, &record), S_OK);
  // The depth is read before the row size, and each property just once.
  EXPECT_EQ(client.reads, "WHXYPB");
  EXPECT_EQ(record.Width, 640);
  EXPECT_EQ(record.Height, 480);
  EXPECT_EQ(record.DPIX, 300);
  EXPECT_EQ(record.DPIY, 301);
  EXPECT_EQ(record.BitsPerPixel, 8) << "the low 16 bits";
  EXPECT_EQ(record.BytesPerLine, 1000) << "taken as the object reports it";
  EXPECT_EQ(record.IsPalette, 1u);
  EXPECT_EQ(record.Reserved[7], 0x5A);
}

TEST(GetImgInfo, StopsAtTheFirstFailingReadAndRefusesANullObject) {
  ClientImageInfo client;
  client.failing = 'X';
  IMG_INFO record{};
  EXPECT_EQ(GetImgInfo(&client, &record), E_ACCESSDENIED);
  // The failing read is logged too; the vertical resolution, depth and row size are then not asked
  // for.
  EXPECT_EQ(client.reads, "WHX");
  EXPECT_EQ(GetImgInfo(nullptr, &record), E_INVALIDARG);
}

TEST(GetImgInfo, ReadsTheServersOwnObject) {
  ATL::CComObject<CImageInfo>* object = nullptr;
  EXPECT_EQ(ATL::CComObject<CImageInfo>::CreateInstance(nullptr), E_POINTER);
  ASSERT_EQ(ATL::CComObject<CImageInfo>::CreateInstance(&object), S_OK);
  // CreateInstance hands out an object with a reference count of zero, so the test takes its own
  // reference and the Release at the end destroys the object.
  object->AddRef();
  IMG_INFO described = Image(33, 10);
  described.DPIX = described.DPIY = 200;
  described.BitsPerPixel = 1;
  described.IsPalette = 1;
  object->SetInfo(described);
  IMG_INFO record{};
  ASSERT_EQ(GetImgInfo(object, &record), S_OK);
  EXPECT_EQ(record.Width, 33);
  EXPECT_EQ(record.Height, 10);
  EXPECT_EQ(record.DPIY, 200);
  EXPECT_EQ(record.BitsPerPixel, 1);
  // SetInfo was given a row size of zero, yet 8 comes back: 33 pixels of 1 bit need 5 bytes,
  // rounded up to a multiple of 4.
  EXPECT_EQ(record.BytesPerLine, 8);
  EXPECT_EQ(record.IsPalette, 0u) << "not one of the fields read";
  object->Release();
}

TEST(GetImgRect, MakesTheEngineRectangleOfAnOptionalArea) {
  struct Case {
    bool hasArea;
    TAVRRECT area;  // top, left, Width, Height
    RECT expected;  // left, top, right, bottom
    bool whole;
  };
  // A size of zero or less reaches to the image's edge: top 10, left 20 without a size gives right
  // 100 and bottom 200. A negative start becomes 0 before the size is added, so left -5 with width
  // 100 ends at 100, not 95. The result is true when the rectangle is the whole image, even if an
  // area was passed.
  const std::vector<Case> cases = {
      {false, {}, {0, 0, 100, 200}, true},
      {true, {0, 0, 0, 0}, {0, 0, 100, 200}, true},
      {true, {10, 20, 0, 0}, {20, 10, 100, 200}, false},
      {true, {0, -5, 100, 200}, {0, 0, 100, 200}, true},
      {true, {0, 20, 500, 0}, {20, 0, 520, 200}, false},  // no clamping to the image
      {true, {5, 5, -3, 7}, {5, 5, 100, 12}, false},
      {true, {0, 0x7FFFFFF0, 0x7FFFFFF0, 0}, {0x7FFFFFF0, 0, 0x7FFFFFFF, 200}, false},  // no 32-bit overflow
  };
  const IMG_INFO image = Image(100, 200);
  for (const Case& c : cases) {
    // No expected side is -1, so a side left unwritten fails the case.
    RECT rect{-1, -1, -1, -1};
    EXPECT_EQ(GetImgRect(rect, c.hasArea ? &c.area : nullptr, image), c.whole);
    EXPECT_EQ(rect.left, c.expected.left);
    EXPECT_EQ(rect.top, c.expected.top);
    EXPECT_EQ(rect.right, c.expected.right);
    EXPECT_EQ(rect.bottom, c.expected.bottom);
  }
}

TEST(GetImgInfoSize, ChecksTheRowAgainstItsPixelsInSixtyFourBits) {
  struct Case {
    LONG width, height, bytesPerLine;
    WORD bitsPerPixel;
    HRESULT hr;
    uint64_t bytes;
  };
  // A row must hold its pixels' bits rounded up to bytes: 100 pixels of 24 bits need 300, so 299
  // is refused. Padding is accepted and counted, as in 8 bytes times 10 rows = 80. The 0x10000
  // square gives 2^32 bytes, which only a 64-bit result can hold.
  const std::vector<Case> cases = {
      {33, 10, 8, 1, S_OK, 80},
      {33, 10, 4, 1, E_INVALIDARG, 0},  // 33 pixels need 5 bytes
      {100, 3, 300, 24, S_OK, 900},
      {100, 3, 299, 24, E_INVALIDARG, 0},
      {0x7FFFFFFF, 2, 0x7FFFFFFF, 24, E_INVALIDARG, 0},  // the product overflows 32 bits
      {0x10000, 0x10000, 0x10000, 8, S_OK, 0x100000000ull},
      {-1, 10, 4, 1, E_INVALIDARG, 0},
      {10, 0, 4, 1, E_INVALIDARG, 0},
      {10, 10, 0, 16, E_INVALIDARG, 0},  // the depth ImageInfo reports no row size for
  };
  for (const Case& c : cases) {
    IMG_INFO info = Image(c.width, c.height);
    info.BytesPerLine = c.bytesPerLine;
    info.BitsPerPixel = c.bitsPerPixel;
    // Starts at a value no case expects, so a refused record must have its size set to 0.
    uint64_t bytes = 1;
    EXPECT_EQ(GetImgInfoSize(info, &bytes), c.hr) << c.width << " x " << c.height;
    EXPECT_EQ(bytes, c.bytes);
  }
}
