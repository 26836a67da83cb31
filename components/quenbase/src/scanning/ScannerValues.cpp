// The settings of one scanner in one settings collection.
#include "ScannerValues.h"

#include <cmath>

#include "ScanCodes.h"

namespace quenbase::scanning {

// Derives a scanner's first values from what the device reports, with fixed values where it
// reports nothing; members not set here keep their initial values from the struct.
ScannerValues ScannerValues::Defaults(const DeviceCapabilities& caps) {
  ScannerValues v;
  v.source = caps.sources.empty() ? kSourceFlatbed : caps.sources.front().source;
  v.resolution = caps.NearestResolution(300);
  v.colourMode = caps.Mode(kModeBlackWhite) ? kModeBlackWhite : kModeGray8;
  // Steps count from the device's minimum: a range starting at -100 with a current value of 0
  // gives 100.
  v.brightness = caps.brightness.present ? static_cast<int>(std::lround(caps.brightness.current - caps.brightness.min))
                                         : kStandInDefault;
  v.contrast = caps.contrast.present ? static_cast<int>(std::lround(caps.contrast.current - caps.contrast.min))
                                     : kStandInDefault;
  v.paperSize = caps.maximum;
  v.area = {0, 0, caps.maximum.width, caps.maximum.height};
  return v;
}

}  // namespace quenbase::scanning
