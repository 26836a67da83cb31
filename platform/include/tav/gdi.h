// GDI bitmaps: device-independent bitmap sections in the platform's handle table. Only what
// the system draws and reads needs exists: 32-bit BI_RGB sections, read back with GetObjectW
// and freed with DeleteObject. There is no display; a device context argument is ignored.
#pragma once

#include "tav/types.h"

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;

// A bitmap section of the described size; *bits receives its zeroed pixels (rows of
// width x 4 bytes, in the order biHeight gives). Null for anything but 32 bits per pixel,
// BI_RGB, a positive width and a non-zero height (at most 32768 each, 256 MB in all);
// section must be null.
EXTERN_C HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                         HANDLE hSection, DWORD offset);
// Fills a BITMAP (or, with the larger size, a DIBSECTION) of a bitmap; answers the bytes
// written, 0 for an unknown handle or a size too small.
EXTERN_C int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
// Frees a bitmap; FALSE for an unknown handle.
EXTERN_C BOOL WINAPI DeleteObject(HGDIOBJ ho);
