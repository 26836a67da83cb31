// A page image as a PDF image: CCITT G4 for black and white, Flate for grey, JPEG (or
// Flate when lossless) for colour. Other depths and colour maps are converted first.
#pragma once

#include <hpdf.h>

#include "WriteResult.h"
#include "WriterOptions.h"

struct Pix;

namespace duskmere::writers {

class PdfPageImage {
 public:
  // The image added to pdf, or null with the reason in result.
  static HPDF_Image Load(HPDF_Doc pdf, Pix* pix, ImageQuality quality, WriteResult& result);

 private:
  static HPDF_Image LoadBlackAndWhite(HPDF_Doc pdf, Pix* pix);
  static HPDF_Image LoadGrey(HPDF_Doc pdf, Pix* pix);
  static HPDF_Image LoadColour(HPDF_Doc pdf, Pix* pix, ImageQuality quality);
};

}  // namespace duskmere::writers
