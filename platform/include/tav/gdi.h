// GDI in memory: device contexts and device-independent bitmaps (DIB sections) with the
// drawing calls the server makes. There is no display: GetDC(NULL) answers a device context
// without a bitmap, and memory device contexts draw into the DIB section selected into
// them. Every HDC and HBITMAP is a key of the platform's handle table; a handle that is not
// live (deleted, foreign, made up) is refused, never followed.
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

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // above 0: rows bottom-up; below 0: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header is 40 bytes");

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
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr UINT OBJ_BITMAP = 7;

// The display's device context (no bitmap: nothing can be drawn into it) and its release.
EXTERN_C HDC WINAPI GetDC(HWND hWnd);
EXTERN_C int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
// A memory device context; a 1 x 1 black-and-white bitmap is selected into it at first.
EXTERN_C HDC WINAPI CreateCompatibleDC(HDC hdc);
EXTERN_C BOOL WINAPI DeleteDC(HDC hdc);
// A DIB section of 1, 4, 8, 24 or 32 bits per pixel (BI_RGB, DIB_RGB_COLORS, the colour table
// of up to 256 entries taken from pbmi), at most 32767 pixels either way; *ppvBits receives
// its rows (each padded to 4 bytes, in the order biHeight says). hSection must be null.
EXTERN_C HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                         HANDLE hSection, DWORD offset);
// Selects a bitmap into a memory device context; answers the one selected before, or null
// for a handle that is not a live bitmap or device context.
EXTERN_C HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
// OBJ_BITMAP: the bitmap selected into the device context (null for the display's).
EXTERN_C HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
// A bitmap's BITMAP (c at least its size) or DIBSECTION (c at least its size); the bytes
// written, or with a null pv the size of a DIBSECTION; 0 for a handle that is not a bitmap.
EXTERN_C int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv);
// A bitmap is deleted when no device context holds it any more; the first stock bitmap
// cannot be deleted (TRUE, nothing happens).
EXTERN_C BOOL WINAPI DeleteObject(HGDIOBJ ho);
// Copies a rectangle between the bitmaps of two device contexts (SRCCOPY only), converting
// the depth; the parts outside either bitmap are left out.
EXTERN_C BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// Draws a rectangle of client DIB rows (DIB_RGB_COLORS, SRCCOPY, BI_RGB, 1 to 32 bits per pixel)
// scaled into the device context's bitmap by sampling; ySrc counts from the bottom row of a
// bottom-up DIB, as GDI does. Answers the number of source rows, 0 on failure.
EXTERN_C int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                  int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi,
                                  UINT iUsage, DWORD rop);
