/*
 * Edits an engine image by a round trip: a variant comes out as a Leptonica picture, a callback
 * changes it in memory, and the result is encoded and stored back as that variant. Redaction and
 * resolution changes both take this path, on the current variant first, so a failure at the
 * original leaves the current one already changed.
 */
#include "ImageEdit.h"

#include <leptonica/allheaders.h>

#include "EnginePicture.h"
#include "QuenbaseImages.h"

namespace duskmere {
namespace {

// Runs change on the picture of a variant and puts the result back.
template <class F>
HRESULT Change(int sid, void* image, int variant, F change) {
  PixPtr pix;
  HRESULT hr = EnginePicture(sid, image, variant, pix);
  if (FAILED(hr)) return hr;
  change(pix.get());
  l_uint8* data = nullptr;
  size_t written = 0;
  // One-bit pictures go back as G4 TIFF, which holds just black and white; deeper ones go back as
  // PNG, which is lossless.
  int failed = pixGetDepth(pix.get()) == 1 ? pixWriteMemTiff(&data, &written, pix.get(), IFF_TIFF_G4)
                                           : pixWriteMemPng(&data, &written, pix.get(), 0);
  pix.reset();
  if (failed || !data) return E_OUTOFMEMORY;
  RECERR rc = kRecSetImgVariantM(sid, static_cast<HIMG>(image), variant, data, written);
  lept_free(data);
  return rc < 0 ? static_cast<HRESULT>(rc) : S_OK;
}

}  // namespace

HRESULT ImageEdit::Resolution(int sid, void* image, LONG dpiX, LONG dpiY) {
  if (dpiX <= 0 || dpiY <= 0) return E_INVALIDARG;
  auto set = [&](PIX* pix) { pixSetResolution(pix, dpiX, dpiY); };
  HRESULT hr = Change(sid, image, quenbase::II_CURRENT, set);
  return FAILED(hr) ? hr : Change(sid, image, quenbase::II_ORIGINAL, set);
}

void ImageEdit::BlackOut(PIX* pix, const std::vector<RECT>& boxes) {
  l_uint32 black = 0;
  // The value depends on the depth: black is 1 in a one-bit picture but 0 in an 8-bit grey one.
  pixGetBlackOrWhiteVal(pix, L_GET_BLACK_VAL, &black);
  for (const RECT& r : boxes) {
    // Right and bottom are exclusive: left 10 and right 30 give a box 20 wide, over columns 10 to
    // 29.
    BOX* box = boxCreate(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (box) pixSetInRectArbitrary(pix, box, black);
    boxDestroy(&box);
  }
}

HRESULT ImageEdit::Black(int sid, void* image, const std::vector<RECT>& boxes) {
  HIMG img = static_cast<HIMG>(image);
  IMG_INFO current{}, original{};
  RECERR rc = kRecGetImgInfo(sid, img, quenbase::II_CURRENT, &current);
  if (rc < 0) return rc;
  // A failed query of the original counts as a different size and so leads to its replacement.
  const bool sameSize = kRecGetImgInfo(sid, img, quenbase::II_ORIGINAL, &original) >= 0 &&
                        original.Width == current.Width && original.Height == current.Height;
  auto paint = [&](PIX* pix) { BlackOut(pix, boxes); };
  HRESULT hr = Change(sid, image, quenbase::II_CURRENT, paint);
  if (FAILED(hr)) return hr;
  if (sameSize) return Change(sid, image, quenbase::II_ORIGINAL, paint);
  void* block = nullptr;
  size_t size = 0;
  rc = kRecEncodeImgM(sid, img, quenbase::II_CURRENT, &block, &size);
  if (rc >= 0) rc = kRecSetImgVariantM(sid, img, quenbase::II_ORIGINAL, block, size);
  if (block) kRecFree(block);
  return rc < 0 ? static_cast<HRESULT>(rc) : S_OK;
}

}  // namespace duskmere
