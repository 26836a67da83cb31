/*
 * Copies an engine image into automation variants: pixels as a byte array, the palette as another,
 * and a description object. GetImgBitmap drives the sequence: read the image record, set the
 * memory format, size the array, read the rows, then add palette and description. The format must
 * be set before reading, because the array size and row offsets assume padded rows.
 */
#include "ImageData.h"

#include "ImageInfo.h"
#include "Quenbase.h"
#include "core/ByteArray.h"

namespace {
// The engine writes the palette without being told the buffer's size, so this must not be smaller
// than what it writes.
constexpr uint64_t kPaletteBytes = 768;
}  // namespace

HRESULT ImageData::SetMemoryFormat(LONG sid) {
  return kRecSetImgFormat(sid, quenbase::BOTTOM_UP, quenbase::PAD_DWORDBOUNDARY, quenbase::COLOR_BGR);
}

// The extra reference keeps the object alive while it is filled and queried; releasing it leaves
// the caller as the only holder, or destroys the object if the query failed.
HRESULT ImageData::NewImageInfo(const IMG_INFO& record, IImageInfo** info) {
  ATL::CComObject<CImageInfo>* object = nullptr;
  HRESULT hr = ATL::CComObject<CImageInfo>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  object->AddRef();
  object->SetInfo(record);
  hr = object->QueryInterface(IID_IImageInfo, reinterpret_cast<void**>(info));
  object->Release();
  return hr;
}

HRESULT ImageData::GetImgPaletteVariant(HIMG image, LONG sid, LONG index, VARIANT* palette) {
  if (!palette) return E_POINTER;
  VariantClear(palette);
  int paletted = 0;
  const HRESULT hr = kRecIsImgPalette(sid, image, index, &paletted);
  const bool full = SUCCEEDED(hr) && paletted;
  // An image without a palette, or a failed query, still gives the caller an array, one of zero
  // bytes.
  if (FAILED(ByteArray::Create(*palette, full ? kPaletteBytes : 0, nullptr))) return E_OUTOFMEMORY;
  if (!full) return hr;
  return kRecGetImgPalette(sid, image, index, static_cast<BYTE*>(palette->parray->pvData));
}

HRESULT ImageData::GetImgBitmap(HIMG image, LONG sid, LONG index, VARIANT* pixels, VARIANT* palette,
                                IImageInfo** info) {
  if (!pixels || !palette) return E_POINTER;
  VariantClear(pixels);
  VariantClear(palette);
  IMG_INFO record{};
  HRESULT hr = kRecGetImgInfo(sid, image, index, &record);
  if (SUCCEEDED(hr)) hr = SetMemoryFormat(sid);
  if (FAILED(hr)) return hr;
  // For example, 10 pixels of 24 bits take 30 bytes and are padded to 32.
  record.BytesPerLine = CImageInfo::BytesPerLine(record.Width, record.BitsPerPixel);  // rows padded to 4
  uint64_t bytes = 0;
  hr = GetImgInfoSize(record, &bytes);
  if (SUCCEEDED(hr)) hr = ByteArray::Create(*pixels, bytes, nullptr);
  if (FAILED(hr)) return hr;
  // Every row is read, or the call fails: a warning at the start or rows that run out early
  // would leave rows of zeros.
  hr = kRecStartReadImg(sid, image, index, 0, 1, 0);
  if (hr == S_OK) {
    // Rows come top first; the array holds them bottom-up.
    BYTE* rows = static_cast<BYTE*>(pixels->parray->pvData);
    // With a height of 3, the first row read lands at index 2 and the last at index 0.
    for (LONG y = record.Height - 1; y >= 0 && hr == S_OK; --y) {
      // Widened to 64 bits before multiplying: row 40000 at 120000 bytes per row starts at
      // 4800000000, beyond 32 bits.
      hr = kRecReadImg(sid, rows + static_cast<uint64_t>(y) * static_cast<uint32_t>(record.BytesPerLine));
    }
    // Ends a read that was started, also when a row failed.
    kRecStopReadImg(sid);
  }
  // No partly filled array is handed out, and a warning becomes E_FAIL so that callers cannot take
  // it for success.
  if (hr != S_OK) {
    VariantClear(pixels);
    return FAILED(hr) ? hr : E_FAIL;
  }
  hr = GetImgPaletteVariant(image, sid, index, palette);
  if (FAILED(hr)) return hr;
  return NewImageInfo(record, info);
}
