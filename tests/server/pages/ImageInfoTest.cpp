// ImageInfo as a client creates and uses it: through the registry, early and
// late bound.
#include <vector>

#include "../core/ServerFixture.h"

using namespace server_test;

namespace {

// The caller owns the returned reference and must release it. A failed creation is recorded here
// and should give null, which the tests check before going on.
IImageInfo* NewImageInfo() {
  IImageInfo* info = nullptr;
  EXPECT_EQ(
      CoCreateInstance(CLSID_ImageInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IImageInfo, reinterpret_cast<void**>(&info)),
      S_OK);
  return info;
}

LONG Read(IImageInfo* info, HRESULT (STDMETHODCALLTYPE IImageInfo::*get)(LONG*)) {
  // An unlikely start value, so a getter that reports success without storing anything is noticed.
  LONG value = -12345;
  EXPECT_EQ((info->*get)(&value), S_OK);
  return value;
}

}  // namespace

TEST(ImageInfo, ANewObjectDescribesASmallBlackAndWhiteBitmap) {
  IImageInfo* info = NewImageInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Read(info, &IImageInfo::get_Width), 16);
  EXPECT_EQ(Read(info, &IImageInfo::get_Height), 2);
  EXPECT_EQ(Read(info, &IImageInfo::get_DPIX), 75);
  EXPECT_EQ(Read(info, &IImageInfo::get_DPIY), 75);
  EXPECT_EQ(Read(info, &IImageInfo::get_BitsPerPixel), 1);
  // 16 pixels of 1 bit fill 2 bytes, and rows are padded to a multiple of 4.
  EXPECT_EQ(Read(info, &IImageInfo::get_BytesPerLine), 4);
  info->Release();
}

TEST(ImageInfo, BytesPerLineFollowsWidthAndDepth) {
  struct Case {
    LONG width, bitsPerPixel, bytesPerLine;
  };
  // Rows are padded to 4 bytes: 9 pixels of 4 bits take 36 bits, so 5 bytes, so 8. Depths 2, 16
  // and 32 report 0. Negative widths are not refused, and the largest width at 8 bits rounds up to
  // 0x80000000, which is negative as a LONG.
  const std::vector<Case> cases = {
      {33, 1, 8},  {32, 1, 4},   {1, 1, 4},     {0, 1, 0},
      {7, 4, 4},   {9, 4, 8},    {100, 8, 100}, {101, 8, 104},
      {5, 24, 16}, {4, 24, 12},  {123, 16, 0},  {123, 32, 0},
      {123, 2, 0}, {-33, 1, -4}, {-5, 8, 0},    {0x7FFFFFFF, 8, static_cast<LONG>(0x80000000u)},
  };
  IImageInfo* info = NewImageInfo();
  ASSERT_NE(info, nullptr);
  for (const Case& c : cases) {
    // One object serves every case, so a row size kept from the previous width or depth would show
    // here.
    ASSERT_EQ(info->put_Width(c.width), S_OK);
    ASSERT_EQ(info->put_BitsPerPixel(c.bitsPerPixel), S_OK);
    EXPECT_EQ(Read(info, &IImageInfo::get_BytesPerLine), c.bytesPerLine) << c.width << " x " << c.bitsPerPixel;
  }
  info->Release();
}

TEST(ImageInfo, SettersStoreWithoutChecksAndDepthKeepsItsLow16Bits) {
  IImageInfo* info = NewImageInfo();
  ASSERT_NE(info, nullptr);
  // 65537 is 0x10001, whose low 16 bits are 1. Below, -1 keeps 0xFFFF and reads back as 65535,
  // without a sign.
  EXPECT_EQ(info->put_BitsPerPixel(65537), S_OK);
  EXPECT_EQ(Read(info, &IImageInfo::get_BitsPerPixel), 1);
  EXPECT_EQ(info->put_BitsPerPixel(-1), S_OK);
  EXPECT_EQ(Read(info, &IImageInfo::get_BitsPerPixel), 65535);
  EXPECT_EQ(info->put_Height(-7), S_OK);
  EXPECT_EQ(info->put_DPIX(0), S_OK);
  EXPECT_EQ(info->put_DPIY(300), S_OK);
  EXPECT_EQ(Read(info, &IImageInfo::get_Height), -7);
  EXPECT_EQ(Read(info, &IImageInfo::get_DPIX), 0);
  EXPECT_EQ(Read(info, &IImageInfo::get_DPIY), 300);
  for (auto get : {&IImageInfo::get_Width, &IImageInfo::get_Height, &IImageInfo::get_DPIX, &IImageInfo::get_DPIY,
                   &IImageInfo::get_BytesPerLine, &IImageInfo::get_BitsPerPixel})
    EXPECT_EQ((info->*get)(nullptr), E_POINTER);
  info->Release();
}

TEST(ImageInfo, IsReachedByNameThroughIDispatch) {
  IDispatch* dispatch = nullptr;
  // Asks for IDispatch directly, as a late-bound client does that knows no IImageInfo.
  ASSERT_EQ(CoCreateInstance(CLSID_ImageInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&dispatch)),
            S_OK);
  // Looks a name up on each use. The cast is needed because GetIDsOfNames takes names that are not
  // const.
  auto dispid = [&](const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << tav::ToUtf8(name);
    return id;
  };
  // A property put must pass its value as an argument named DISPID_PROPERTYPUT. The result is
  // returned unchecked, so that the test can also expect a refusal.
  auto put = [&](const char16_t* name, LONG value) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = value;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    return dispatch->Invoke(dispid(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                            nullptr, nullptr);
  };
  // The result is checked to be a VT_I4, which holds no memory, so it needs no VariantClear.
  auto get = [&](const char16_t* name) {
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(dispatch->Invoke(dispid(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                               nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    return result.lVal;
  };

  EXPECT_EQ(dispid(u"Width"), 1);
  // The lower-case spelling finds the property too: names are matched without regard to case.
  EXPECT_EQ(dispid(u"bitsperpixel"), 6);
  EXPECT_EQ(put(u"Width", 33), S_OK);
  EXPECT_EQ(put(u"DPIY", 200), S_OK);
  EXPECT_EQ(get(u"Width"), 33);
  EXPECT_EQ(get(u"DPIY"), 200);
  // The depth was not set here, so the new object's 1 bit applies: 33 pixels need 5 bytes, padded
  // to 8.
  EXPECT_EQ(get(u"BytesPerLine"), 8);
  // The name itself is found, as the lookup inside put expects; it is the Invoke that must fail.
  EXPECT_NE(put(u"BytesPerLine", 8), S_OK) << "BytesPerLine is read-only";
  dispatch->Release();
}
