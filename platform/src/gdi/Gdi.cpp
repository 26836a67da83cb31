// Device contexts and DIB sections behind their handles.
#include <cstring>

#include "DeviceContext.h"
#include "DibSection.h"
#include "tav/win32.h"

namespace tav::gdi {
namespace {

// Null also for a live handle to another kind of object, so a bitmap handle passed as an HDC is
// refused.
std::shared_ptr<DeviceContext> ContextOf(HDC hdc) { return kernel::FindAs<DeviceContext>(reinterpret_cast<HANDLE>(hdc)); }
std::shared_ptr<DibSection> BitmapOf(HGDIOBJ h) { return kernel::FindAs<DibSection>(static_cast<HANDLE>(h)); }

// The 1 x 1 black-and-white bitmap of new memory device contexts, made once.
struct Stock {
  HBITMAP handle;
  std::shared_ptr<DibSection> bitmap;
};
// The static's initialiser runs once even when several threads make their first call together.
const Stock& StockBitmap() {
  static const Stock* stock = [] {
    // BITMAPINFO declares one colour only; this layout puts a second right behind it, because
    // Create reads two entries for a 1-bit header.
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[2];
    } info{{sizeof(BITMAPINFOHEADER), 1, 1, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    auto bitmap = DibSection::Create(*reinterpret_cast<const BITMAPINFO*>(&info));
    return new Stock{static_cast<HBITMAP>(kernel::Insert(bitmap)), bitmap};  // lives as long as the process
  }();
  return *stock;
}

}  // namespace
}  // namespace tav::gdi

using namespace tav;
using namespace tav::gdi;

// Every call inserts a new context, so each needs its own ReleaseDC to leave the table.
HDC WINAPI GetDC(HWND) {
  return static_cast<HDC>(kernel::Insert(std::make_shared<DeviceContext>(true, nullptr, nullptr)));
}

// Takes display contexts only; memory contexts go through DeleteDC, which in turn refuses display
// ones.
int WINAPI ReleaseDC(HWND, HDC hDC) {
  auto context = ContextOf(hDC);
  if (!context || !context->Display()) return 0;
  kernel::Remove(reinterpret_cast<HANDLE>(hDC));
  return 1;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  if (hdc && !ContextOf(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const Stock& stock = StockBitmap();
  // Until SelectObject brings in another bitmap, drawing reaches just the stock bitmap's single
  // pixel.
  return static_cast<HDC>(kernel::Insert(std::make_shared<DeviceContext>(false, stock.handle, stock.bitmap)));
}

// Once the last reference goes, the context's destructor lowers its bitmap's selection count, and
// a bitmap held by no other context can then be deleted.
BOOL WINAPI DeleteDC(HDC hdc) {
  auto context = ContextOf(hdc);
  if (!context || context->Display()) return FALSE;
  return kernel::Remove(reinterpret_cast<HANDLE>(hdc)) ? TRUE : FALSE;
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD) {
  // Cleared first, so that a failed call leaves the caller a null pointer.
  if (ppvBits) *ppvBits = nullptr;
  if ((hdc && !ContextOf(hdc)) || !pbmi || usage != DIB_RGB_COLORS || hSection) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = DibSection::Create(*pbmi);
  if (!bitmap) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Points into the bitmap's own storage, so it is valid only while the bitmap lives.
  if (ppvBits) *ppvBits = bitmap->Bits();
  return static_cast<HBITMAP>(kernel::Insert(bitmap));
}

// The answer is the handle selected before; callers select it again to free their own bitmap for
// DeleteObject. One bitmap may be selected into several contexts, each adding to its count.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  auto context = ContextOf(hdc);
  auto bitmap = BitmapOf(h);
  if (!context || !bitmap || context->Display()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return context->Select(static_cast<HBITMAP>(h), std::move(bitmap));
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  auto context = ContextOf(hdc);
  if (!context || type != OBJ_BITMAP) return nullptr;
  return context->BitmapHandle();
}

int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
  auto bitmap = BitmapOf(h);
  if (!bitmap) return 0;
  // A null buffer asks for the size needed.
  if (!pv) return static_cast<int>(sizeof(DIBSECTION));
  if (c >= static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION section;
    bitmap->Describe(section);
    std::memcpy(pv, &section, sizeof section);
    return static_cast<int>(sizeof section);
  }
  if (c >= static_cast<int>(sizeof(BITMAP))) {
    BITMAP plain;
    bitmap->Describe(plain);
    std::memcpy(pv, &plain, sizeof plain);
    return static_cast<int>(sizeof plain);
  }
  return 0;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  auto bitmap = BitmapOf(ho);
  if (!bitmap) return FALSE;
  // Reports success but keeps the stock bitmap, since later memory contexts start with it.
  if (ho == StockBitmap().handle) return TRUE;
  // A selected bitmap stays until every context holding it has selected another or is gone.
  if (bitmap->InUse()) return FALSE;
  return kernel::Remove(static_cast<HANDLE>(ho)) ? TRUE : FALSE;
}
