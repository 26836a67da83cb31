// CWFUtil's icon utilities: bitmap sections copied to 32 bits and written as bitmap files.
#include <cstring>

#include "WFUtil.h"

namespace {

// The source drawn into the copy by the platform's BitBlt, which converts any depth and
// orientation.
bool Blit(HBITMAP source, HBITMAP copy, int width, int height) {
  // Both device contexts start out empty, and each takes one bitmap, so source must not be
  // selected into another context at the time.
  HDC from = CreateCompatibleDC(nullptr);
  HDC to = CreateCompatibleDC(nullptr);
  bool copied = false;
  if (from && to) {
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, copy);
    copied = oldFrom && oldTo && BitBlt(to, 0, 0, width, height, from, 0, 0, SRCCOPY);
    // The old objects go back before the contexts are deleted, because a bitmap still selected
    // into a context cannot be deleted by its owner.
    if (oldFrom) SelectObject(from, oldFrom);
    if (oldTo) SelectObject(to, oldTo);
  }
  if (from) DeleteDC(from);
  if (to) DeleteDC(to);
  return copied;
}

}  // namespace

// The caller owns the result and must delete it; source is only read. A null source or one without
// a positive size gives null.
HBITMAP CWFUtil::CopyToDIB32(HBITMAP source) {
  if (!source) return nullptr;
  DIBSECTION from{};
  // GetObjectW fills a whole DIBSECTION for a section but only the BITMAP part for a
  // device-dependent bitmap, so the returned size tells them apart below.
  const int size = GetObjectW(source, sizeof from, &from);
  if (size < static_cast<int>(sizeof(BITMAP)) || from.dsBm.bmWidth <= 0 || from.dsBm.bmHeight <= 0) return nullptr;
  BITMAPINFO info{};
  // The positive height makes the new section bottom-up, which the row copy further down counts
  // on.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), from.dsBm.bmWidth, from.dsBm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!copy) return nullptr;
  if (size != static_cast<int>(sizeof from) || from.dsBm.bmBitsPixel != 32 || !from.dsBm.bmBits) {
    // Another depth, or a bitmap that is no section: converted, its fourth bytes left 0.
    if (Blit(source, copy, from.dsBm.bmWidth, from.dsBm.bmHeight)) return copy;
    DeleteObject(copy);
    return nullptr;
  }
  // A 32-bit section is copied byte for byte (its fourth bytes kept); the copy's rows run
  // bottom-up, so a top-down source is turned over.
  const size_t row = static_cast<size_t>(from.dsBm.bmWidthBytes);
  const LONG rows = from.dsBm.bmHeight;
  const bool topDown = from.dsBmih.biHeight < 0;
  for (LONG y = 0; y < rows; ++y) {
    // With 3 rows in a top-down source, rows 0, 1 and 2 of the copy come from source rows 2, 1 and
    // 0.
    const LONG sourceRow = topDown ? rows - 1 - y : y;
    std::memcpy(static_cast<BYTE*>(bits) + row * static_cast<size_t>(y),
                static_cast<const BYTE*>(from.dsBm.bmBits) + row * static_cast<size_t>(sourceRow), row);
  }
  return copy;
}

// Works on copies of both bitmaps, because the premultiplying overwrites pixels. A missing mask or
// one of another size is an error; nothing is scaled.
HRESULT CWFUtil::CreateAlphaBitmapStream(HBITMAP colour, HBITMAP mask, IStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  HBITMAP image = CopyToDIB32(colour);
  if (!image) return E_FAIL;
  HBITMAP alpha = CopyToDIB32(mask);
  if (!alpha) {
    DeleteObject(image);
    return E_FAIL;
  }
  DIBSECTION picture{}, cover{};
  HRESULT hr = GetObjectW(image, sizeof picture, &picture) == static_cast<int>(sizeof picture) &&
                       GetObjectW(alpha, sizeof cover, &cover) == static_cast<int>(sizeof cover) &&
                       picture.dsBm.bmWidth == cover.dsBm.bmWidth && picture.dsBm.bmHeight == cover.dsBm.bmHeight
                   ? S_OK
                   : E_FAIL;
  if (SUCCEEDED(hr)) {
    BYTE* pixels = static_cast<BYTE*>(picture.dsBm.bmBits);
    const BYTE* shape = static_cast<const BYTE*>(cover.dsBm.bmBits);
    const size_t count = static_cast<size_t>(picture.dsBm.bmWidth) * static_cast<size_t>(picture.dsBm.bmHeight);
    for (size_t i = 0; i < count; ++i) {
      // The first byte of a 32-bit pixel is blue, and it is taken as the alpha of the colour pixel
      // at the same position.
      const unsigned a = shape[i * 4];
      // A colour byte of 200 under alpha 128 becomes 200 * 128 / 255 = 100. Alpha 255 keeps the
      // colour and alpha 0 turns it black.
      for (size_t c = 0; c < 3; ++c) pixels[i * 4 + c] = static_cast<BYTE>(pixels[i * 4 + c] * a / 255);
      pixels[i * 4 + 3] = static_cast<BYTE>(a);
    }
    BITMAPINFOHEADER header = picture.dsBmih;
    header.biSizeImage = static_cast<DWORD>(count * 4);
    // The pixels follow the two headers directly, at 14 + 40 = 54 bytes. A 16 by 16 icon has 1024
    // bytes of pixels, so its file size is 1078.
    const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    const BITMAPFILEHEADER file{0x4D42, offset + header.biSizeImage, 0, 0, offset};
    // TRUE lets the stream free its memory on the last release, so the caller only has to release
    // the stream.
    hr = CreateStreamOnHGlobal(nullptr, TRUE, stream);
    if (SUCCEEDED(hr)) hr = (*stream)->Write(&file, sizeof file, nullptr);
    if (SUCCEEDED(hr)) hr = (*stream)->Write(&header, sizeof header, nullptr);
    if (SUCCEEDED(hr)) hr = (*stream)->Write(pixels, header.biSizeImage, nullptr);
    if (SUCCEEDED(hr)) hr = (*stream)->Commit(0);
    if (SUCCEEDED(hr)) {
      LARGE_INTEGER start{};
      // Writing left the position at the end, where a reader would find no data.
      hr = (*stream)->Seek(start, STREAM_SEEK_SET, nullptr);
    }
    if (FAILED(hr) && *stream) {  // a partly written stream is not handed out
      (*stream)->Release();
      *stream = nullptr;
    }
  }
  DeleteObject(image);
  DeleteObject(alpha);
  return hr;
}
