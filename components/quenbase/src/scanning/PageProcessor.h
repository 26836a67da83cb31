// What the engine does to a scanned page for the settings SANE has no option for:
// dropout colour, brightness and contrast, black-and-white after a dropout, orientation.
#pragma once

#include "DeviceCapabilities.h"
#include "ScannerValues.h"

struct Pix;

namespace quenbase::scanning {

class PageProcessor {
 public:
  // Takes page and gives back the processed image (page itself or a new one that
  // replaces it; null only when memory ran out).
  static Pix* Process(Pix* page, const ScannerValues& values, const DeviceCapabilities& caps);

 private:
  static Pix* DropOut(Pix* page, int dropout);
  static Pix* Tone(Pix* page, int brightness, int contrast);
  static Pix* Orient(Pix* page, int orientation);
};

}  // namespace quenbase::scanning
