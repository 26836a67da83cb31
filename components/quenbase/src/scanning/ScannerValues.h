// The settings of one scanner in one settings collection: what the next scan uses.
#pragma once

#include "DeviceCapabilities.h"
#include "QuenbaseScanning.h"

namespace quenbase::scanning {

struct ScannerValues {
  int source = 1;       // RSDPS word
  int resolution = 300; // dpi
  int colourMode = 1;   // RSDII
  int brightness = 128; // steps
  int contrast = 128;   // steps
  int orientation = 1;  // RSDOR
  int dropout = 1;      // RSDLC
  int duplex = 1;       // RSDDX
  int startMode = 0x221;
  KRECSCANSIZE paperSize{0, 0};
  KRECSCANAREA area{0, 0, 0, 0};

  // The device's defaults.
  static ScannerValues Defaults(const DeviceCapabilities& caps);
};

}  // namespace quenbase::scanning
