/*
 * Blacks out rectangles in the current variant in one pass: the engine's stored form is decoded by
 * Leptonica, painted, encoded again and stored back.
 */
#include "ImageFill.h"

#include <leptonica/allheaders.h>

#include "QuenbaseImages.h"

namespace duskmere {

HRESULT ImageFill::Black(int sid, void* image, const std::vector<RECT>& boxes) {
  HIMG img = static_cast<HIMG>(image);
  void* block = nullptr;
  size_t size = 0;
  RECERR rc = kRecEncodeImgM(sid, img, quenbase::II_CURRENT, &block, &size);
  if (rc < 0) return rc;
  PIX* pix = pixReadMem(static_cast<const l_uint8*>(block), size);
  // The decoded picture doesn't depend on the block, so the block is freed before the decode is
  // checked, which covers success and failure alike.
  kRecFree(block);
  if (!pix) return E_OUTOFMEMORY;
  l_uint32 black = 0;
  pixGetBlackOrWhiteVal(pix, L_GET_BLACK_VAL, &black);
  for (const RECT& r : boxes) {
    BOX* box = boxCreate(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (box) pixSetInRectArbitrary(pix, box, black);
    boxDestroy(&box);
  }
  l_uint8* data = nullptr;
  size_t written = 0;
  int failed = pixGetDepth(pix) == 1 ? pixWriteMemTiff(&data, &written, pix, IFF_TIFF_G4) : pixWriteMemPng(&data, &written, pix, 0);
  pixDestroy(&pix);
  if (failed || !data) return E_OUTOFMEMORY;
  // The current variant changes at this call, so an earlier failure leaves it as it was.
  rc = kRecSetImgVariantM(sid, img, quenbase::II_CURRENT, data, written);
  lept_free(data);
  return rc < 0 ? static_cast<HRESULT>(rc) : S_OK;
}

}  // namespace duskmere
