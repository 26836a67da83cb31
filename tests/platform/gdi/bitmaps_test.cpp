// Bitmap sections: made, described, freed once; only 32-bit BI_RGB sections of a sane size.
#include <gtest/gtest.h>

#include "platform.h"

namespace {

// The defaults describe the accepted format, so a test case spells out only what it changes.
BITMAPINFO Info(LONG width, LONG height, WORD bits = 32, DWORD compression = BI_RGB) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, bits, compression, 0, 0, 0, 0, 0};
  return info;
}

TEST(GdiBitmaps, SectionsAreDescribedAndDeletedOnce) {
  const BITMAPINFO info = Info(3, -2);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);
  // Three pixels by two rows makes six, so index 5 is the last. A row is 3 x 4 = 12 bytes, the
  // width in bytes checked below.
  static_cast<DWORD*>(bits)[5] = 0x00FF0000;  // the last pixel is writable
  DIBSECTION section{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
  EXPECT_EQ(section.dsBm.bmWidth, 3);
  EXPECT_EQ(section.dsBm.bmHeight, 2);
  EXPECT_EQ(section.dsBm.bmWidthBytes, 12);
  EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
  EXPECT_EQ(section.dsBm.bmBits, bits);
  // The BITMAP part reports the height as 2, while the header keeps the sign that marks the rows
  // as top-down.
  EXPECT_EQ(section.dsBmih.biHeight, -2) << "top-down as made";
  BITMAP plain{};
  EXPECT_EQ(GetObjectW(bitmap, sizeof plain, &plain), static_cast<int>(sizeof plain));
  // Four bytes cannot hold even a BITMAP, so nothing is described and 0 is returned.
  EXPECT_EQ(GetObjectW(bitmap, 4, &plain), 0);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetObjectW(bitmap, sizeof plain, &plain), 0);
}

TEST(GdiBitmaps, OtherFormatsAndSizesAreRefused) {
  // One departure at a time: bit depth, compression, zero width, zero height, negative width, one
  // side too long, and sides whose pixels would take 20000 x 20000 x 4 = 1,600,000,000 bytes.
  const BITMAPINFO cases[] = {Info(4, 4, 24), Info(4, 4, 32, 3), Info(0, 4), Info(4, 0), Info(-4, 4),
                              Info(40000, 4), Info(20000, 20000)};
  for (const BITMAPINFO& info : cases) {
    // A non-null start shows that a refusal clears the caller's pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
        << info.bmiHeader.biWidth << "x" << info.bmiHeader.biHeight << " " << info.bmiHeader.biBitCount;
    EXPECT_EQ(bits, nullptr);
  }
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  EXPECT_FALSE(DeleteObject(nullptr));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(DeleteObject(event)) << "not a bitmap";
  CloseHandle(event);
}

}  // namespace
