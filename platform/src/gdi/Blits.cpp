// Copying and scaled drawing into the bitmap of a memory device context.
#include <algorithm>
#include <cstdint>

#include "DeviceContext.h"
#include "DibSection.h"

namespace tav::gdi {
namespace {

// Null for a handle that is no device context and also for the display's context, which has no
// bitmap, so drawing fails for both. The shared pointer keeps the bitmap alive through a blit even
// if its handle is deleted meanwhile.
std::shared_ptr<DibSection> TargetOf(HDC hdc) {
  auto context = kernel::FindAs<DeviceContext>(reinterpret_cast<HANDLE>(hdc));
  return context ? context->Bitmap() : nullptr;
}

}  // namespace
}  // namespace tav::gdi

using namespace tav;
using namespace tav::gdi;

// Copies pixel by pixel through Get and Put, so source and target may differ in depth and row
// order. Pixels that fall outside either bitmap are skipped, and the call still succeeds.
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  auto target = TargetOf(hdc);
  auto source = TargetOf(hdcSrc);
  if (!target || !source || rop != SRCCOPY || cx < 0 || cy < 0) return FALSE;
  // The counters are 64-bit so that a sum such as x + i cannot overflow when the caller's offset
  // is near the limit of int.
  for (int64_t j = 0; j < cy; ++j) {
    const int64_t ty = y + j, sy = y1 + j;
    if (ty < 0 || ty >= target->Height() || sy < 0 || sy >= source->Height()) continue;
    for (int64_t i = 0; i < cx; ++i) {
      const int64_t tx = x + i, sx = x1 + i;
      if (tx < 0 || tx >= target->Width() || sx < 0 || sx >= source->Width()) continue;
      target->Put(static_cast<int>(tx), static_cast<int>(ty), source->Get(static_cast<int>(sx), static_cast<int>(sy)));
    }
  }
  return TRUE;
}

// Scales by walking the target's pixels and picking one source pixel for each, without blending.
// Negative sizes, which would mean mirroring, are refused along with empty ones.
int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop) {
  auto target = TargetOf(hdc);
  if (!target || !lpBits || !lpbmi || iUsage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
  const BITMAPINFOHEADER& header = lpbmi->bmiHeader;
  const int64_t width = header.biWidth;
  const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  const int64_t stride = DibSection::StrideOf(width, header.biBitCount);
  if (header.biCompression != BI_RGB || stride == 0 || width < 1 || height < 1 || DestWidth <= 0 ||
      DestHeight <= 0 || SrcWidth <= 0 || SrcHeight <= 0) {
    return 0;
  }
  // A biClrUsed of 0 means a full table: 2, 16 or 256 entries for 1, 4 or 8 bits. ReadPixel gives
  // black for an index past this size.
  const int tableSize = header.biBitCount <= 8 ? (header.biClrUsed ? static_cast<int>(std::min<DWORD>(header.biClrUsed, 256))
                                                                  : 1 << header.biBitCount)
                                               : 0;
  const BYTE* bits = static_cast<const BYTE*>(lpBits);
  const bool bottomUp = header.biHeight > 0;
  // The source rectangle's top row, counted from the top; a bottom-up DIB counts ySrc from
  // its bottom row.
  const int64_t top = bottomUp ? height - (static_cast<int64_t>(ySrc) + SrcHeight) : ySrc;
  for (int64_t j = 0; j < DestHeight; ++j) {
    const int64_t ty = yDest + j;
    if (ty < 0 || ty >= target->Height()) continue;
    // Division rounds down, so the offset stays below SrcHeight: 2 source rows over 4 target rows
    // give 0, 0, 1, 1.
    const int64_t sy = top + j * SrcHeight / DestHeight;
    if (sy < 0 || sy >= height) continue;
    // sy counts from the top, but a bottom-up DIB stores its last row first: with height 10, sy 0
    // is stored row 9.
    const BYTE* row = bits + (bottomUp ? height - 1 - sy : sy) * stride;
    for (int64_t i = 0; i < DestWidth; ++i) {
      const int64_t tx = xDest + i;
      const int64_t sx = xSrc + i * SrcWidth / DestWidth;
      if (tx < 0 || tx >= target->Width() || sx < 0 || sx >= width) continue;
      target->Put(static_cast<int>(tx), static_cast<int>(ty),
                  DibSection::ReadPixel(row, static_cast<int>(sx), header.biBitCount, lpbmi->bmiColors, tableSize));
    }
  }
  return SrcHeight;
}
