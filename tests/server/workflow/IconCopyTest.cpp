// The icon copies: a bitmap of any depth becomes a 32-bit bottom-up section with the same
// colours, the right way up.
#include <gtest/gtest.h>

#include <cstring>

#include "workflow/WFUtil.h"

namespace {

// A section of the given depth, width 2 and height 2 (top-down when height is negative),
// with its bytes as given.
HBITMAP Section(WORD depth, LONG height, const std::vector<BYTE>& bytes) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, height, 1, depth, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (made) std::memcpy(bits, bytes.data(), bytes.size());
  return made;
}

// The blue, green and red of the copy's pixel at (x, y), y counted from the top.
std::vector<BYTE> Pixel(HBITMAP copy, int x, int y) {
  DIBSECTION section{};
  EXPECT_EQ(GetObjectW(copy, sizeof section, &section), static_cast<int>(sizeof section));
  EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
  EXPECT_GT(section.dsBmih.biHeight, 0);
  const BYTE* row = static_cast<const BYTE*>(section.dsBm.bmBits) +
                    static_cast<size_t>(section.dsBm.bmHeight - 1 - y) * section.dsBm.bmWidthBytes;
  return {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
}

TEST(IconCopyTest, BitmapsOfEveryDepthAreCopiedTo32Bits) {
  // Bottom-up 24 bits: rows of 8 bytes (6 and 2 of padding), the bottom row first.
  HBITMAP deep = Section(24, 2, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
  // Top-down 32 bits: the top row first.
  HBITMAP wide = Section(32, -2, {7, 8, 9, 0, 10, 11, 12, 0, 1, 2, 3, 0, 4, 5, 6, 0});
  for (HBITMAP source : {deep, wide}) {
    ASSERT_TRUE(source);
    HBITMAP copy = CWFUtil::CopyToDIB32(source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(Pixel(copy, 0, 0), (std::vector<BYTE>{7, 8, 9}));
    EXPECT_EQ(Pixel(copy, 1, 0), (std::vector<BYTE>{10, 11, 12}));
    EXPECT_EQ(Pixel(copy, 0, 1), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(Pixel(copy, 1, 1), (std::vector<BYTE>{4, 5, 6}));
    DeleteObject(copy);
    DeleteObject(source);
  }
  EXPECT_EQ(CWFUtil::CopyToDIB32(nullptr), nullptr);
}

}  // namespace
