// Memory device contexts, DIB sections and drawing into them through the handle table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform.h"

namespace {

// A header (and a colour table of up to 256 entries) for a DIB.
struct Info {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};
Info Header(LONG width, LONG height, WORD bits) {
  Info info{};
  info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
  return info;
}
const BITMAPINFO* As(const Info& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }

// A memory device context drawing into a 24-bit DIB section, released after the test.
class MemoryDC : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    Info info = Header(8, -4, 24);  // top-down
    bitmap = CreateDIBSection(dc, As(info), DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    stock = SelectObject(dc, bitmap);
    ASSERT_NE(stock, nullptr);
  }
  void TearDown() override {
    SelectObject(dc, stock);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
  }
  // Blue, green, red of the pixel at (x, y) from the top.
  std::vector<int> Pixel(int x, int y) const {
    const BYTE* p = bits + y * 24 + 3 * x;
    return {p[0], p[1], p[2]};
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ stock = nullptr;
  BYTE* bits = nullptr;
};

TEST_F(MemoryDC, BitmapsAreSelectedDescribedAndKeptWhileSelected) {
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bitmap);
  DIBSECTION section{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
  EXPECT_EQ(section.dsBm.bmWidth, 8);
  EXPECT_EQ(section.dsBm.bmHeight, 4);
  EXPECT_EQ(section.dsBm.bmWidthBytes, 24);
  EXPECT_EQ(section.dsBm.bmBits, bits);
  EXPECT_EQ(section.dsBmih.biHeight, -4);
  BITMAP plain{};
  EXPECT_EQ(GetObjectW(bitmap, sizeof plain, &plain), static_cast<int>(sizeof plain));
  EXPECT_FALSE(DeleteObject(bitmap));  // still selected
  HDC display = GetDC(nullptr);
  EXPECT_EQ(GetCurrentObject(display, OBJ_BITMAP), nullptr);
  EXPECT_EQ(SelectObject(display, bitmap), nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, display), 1);
  // Handles that are not live are refused.
  EXPECT_EQ(GetCurrentObject(display, OBJ_BITMAP), nullptr);
  EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
  EXPECT_EQ(GetObjectW(reinterpret_cast<HGDIOBJ>(dc), sizeof plain, &plain), 0);
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(bitmap)));
}

TEST_F(MemoryDC, BadDibHeadersMakeNoSection) {
  for (Info info : {Header(0, 4, 24), Header(4, 0, 24), Header(4, 4, 16), Header(40000, 4, 8), Header(4, -40000, 8)}) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, As(info), DIB_RGB_COLORS, &p, nullptr, 0), nullptr);
    EXPECT_EQ(p, nullptr);
  }
  Info info = Header(4, 4, 8);
  EXPECT_EQ(CreateDIBSection(nullptr, As(info), 1, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST_F(MemoryDC, StretchDIBitsScalesBottomUpRowsThroughTheColourTable) {
  // A 2 x 2 bottom-up 1-bit DIB: bottom row white black, top row black white.
  Info info = Header(2, 2, 1);
  info.colors[0] = RGBQUAD{255, 255, 255, 0};
  info.colors[1] = RGBQUAD{0, 0, 0, 0};
  const BYTE rows[8] = {0x40, 0, 0, 0, 0x80, 0, 0, 0};
  ASSERT_EQ(StretchDIBits(dc, 2, 0, 4, 4, 0, 0, 2, 2, rows, As(info), DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(Pixel(2, 0), (std::vector<int>{0, 0, 0}));        // top left black
  EXPECT_EQ(Pixel(5, 0), (std::vector<int>{255, 255, 255}));  // top right white
  EXPECT_EQ(Pixel(3, 3), (std::vector<int>{255, 255, 255}));  // bottom left white
  EXPECT_EQ(Pixel(5, 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Pixel(0, 0), (std::vector<int>{0, 0, 0}));  // outside the target rectangle: untouched zero
  // ySrc counts from the bottom: the top row alone, drawn over the whole bitmap and beyond.
  ASSERT_EQ(StretchDIBits(dc, 0, -2, 8, 20, 0, 1, 2, 1, rows, As(info), DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(Pixel(0, 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Pixel(7, 3), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 0, 4, 0, 0, 2, 2, rows, As(info), DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, rows, As(info), DIB_RGB_COLORS, 0x00EE0086), 0);
  HDC display = GetDC(nullptr);
  EXPECT_EQ(StretchDIBits(display, 0, 0, 4, 4, 0, 0, 2, 2, rows, As(info), DIB_RGB_COLORS, SRCCOPY), 0);
  ReleaseDC(nullptr, display);
}

TEST_F(MemoryDC, BitBltCopiesBetweenDepths) {
  HDC other = CreateCompatibleDC(dc);
  Info info = Header(4, 4, 8);
  for (int i = 0; i < 256; ++i) info.colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  BYTE* grayBits = nullptr;
  HBITMAP gray = CreateDIBSection(other, As(info), DIB_RGB_COLORS, reinterpret_cast<void**>(&grayBits), nullptr, 0);
  ASSERT_NE(gray, nullptr);
  HGDIOBJ old = SelectObject(other, gray);
  std::memset(grayBits, 77, 16);
  ASSERT_TRUE(BitBlt(dc, 6, 1, 4, 4, other, 0, 0, SRCCOPY));
  EXPECT_EQ(Pixel(7, 3), (std::vector<int>{77, 77, 77}));
  EXPECT_EQ(Pixel(5, 3), (std::vector<int>{0, 0, 0}));
  ASSERT_TRUE(BitBlt(other, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));  // black lands as entry 0 (bottom row)
  EXPECT_EQ(grayBits[12], 0);
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, other, 0, 0, 0x00EE0086));
  SelectObject(other, old);
  EXPECT_TRUE(DeleteObject(gray));
  EXPECT_TRUE(DeleteDC(other));
}

}  // namespace
