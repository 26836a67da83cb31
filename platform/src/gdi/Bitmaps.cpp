/*
 * Keeps 32-bit uncompressed bitmaps in memory behind handles of the kernel-object table.
 * CreateDIBSection checks the header, builds a section and inserts it; GetObjectW and DeleteObject
 * find it again by its handle and refuse a handle to another kind of object. The caller reaches
 * the pixels directly through the pointer from CreateDIBSection, which holds while the section
 * lives because the pixel vector is not resized.
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/KernelObject.h"
#include "tav/gdi.h"

namespace {

// A bitmap section: its header and pixels.
class DibSection final : public tav::kernel::Object {
 public:
  explicit DibSection(const BITMAPINFOHEADER& header)
      : header_(header), pixels_(static_cast<size_t>(header.biWidth) * Rows() * 4) {}
  LONG Rows() const { return header_.biHeight < 0 ? -header_.biHeight : header_.biHeight; }
  const BITMAPINFOHEADER& Header() const { return header_; }
  BYTE* Pixels() { return pixels_.data(); }

 private:
  // Must stay declared before pixels_: the constructor sizes the pixels with Rows(), which reads
  // this header.
  BITMAPINFOHEADER header_;
  std::vector<BYTE> pixels_;
};

constexpr LONG kMaxSide = 1 << 15;
constexpr uint64_t kMaxBytes = uint64_t{1} << 28;

}  // namespace

EXTERN_C HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                         DWORD) {
  if (ppvBits) *ppvBits = nullptr;
  if (!pbmi || usage != DIB_RGB_COLORS || hSection) return nullptr;
  BITMAPINFOHEADER header = pbmi->bmiHeader;
  // The lower bound on biHeight also keeps Rows() from negating the smallest LONG, which would
  // overflow.
  if (header.biBitCount != 32 || header.biCompression != BI_RGB || header.biWidth <= 0 ||
      header.biWidth > kMaxSide || header.biHeight == 0 || header.biHeight < -kMaxSide || header.biHeight > kMaxSide)
    return nullptr;
  const uint64_t rows = static_cast<uint64_t>(header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight);
  // The side limits alone would admit 32768 x 32768 x 4 bytes, or 4 GiB. This cap is 256 MiB,
  // which 8192 x 8192 just meets.
  if (static_cast<uint64_t>(header.biWidth) * rows * 4 > kMaxBytes) return nullptr;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biPlanes = 1;
  std::shared_ptr<DibSection> section;
  try {
    section = std::make_shared<DibSection>(header);
  } catch (...) {
    return nullptr;
  }
  if (ppvBits) *ppvBits = section->Pixels();
  return reinterpret_cast<HBITMAP>(tav::kernel::Insert(section));
}

EXTERN_C int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  auto section = tav::kernel::FindAs<DibSection>(h);
  if (!section || !pv || c < static_cast<int>(sizeof(BITMAP))) return 0;
  const BITMAPINFOHEADER& header = section->Header();
  DIBSECTION out{};
  out.dsBm = BITMAP{0, header.biWidth, section->Rows(), header.biWidth * 4, 1, 32, section->Pixels()};
  out.dsBmih = header;
  // BITMAP is the first member of DIBSECTION, so a buffer too small for the whole structure gets
  // its leading part.
  const int size = c >= static_cast<int>(sizeof(DIBSECTION)) ? static_cast<int>(sizeof(DIBSECTION))
                                                              : static_cast<int>(sizeof(BITMAP));
  std::memcpy(pv, &out, static_cast<size_t>(size));
  return size;
}

EXTERN_C BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  HANDLE handle = static_cast<HANDLE>(ho);
  // Remove takes a handle of any kind, so the type is tested first; otherwise an event or a file
  // could be closed here.
  if (!tav::kernel::FindAs<DibSection>(handle)) return FALSE;
  return tav::kernel::Remove(handle) ? TRUE : FALSE;
}
