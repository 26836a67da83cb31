// The bit values of the scanning layer's words (the type library names them RSD*), and
// the conversions between the engine's unit (1/1200 inch) and millimetres.
#pragma once

#include <cmath>
#include <cstdint>

namespace quenbase::scanning {

// Paper sources (RSDPS).
inline constexpr int kSourceFlatbed = 1;
inline constexpr int kSourceAdfAuto = 4;
inline constexpr int kSourceTranspAuto = 8;
inline constexpr int kSourceAdf = 16;
inline constexpr int kSourceTransp = 32;
inline constexpr int kSourceMask = 0x3F;
inline constexpr int kSourceFeeder = kSourceAdfAuto | kSourceAdf;
inline constexpr int kSourceTransparency = kSourceTranspAuto | kSourceTransp;

// Duplex modes (RSDDX).
inline constexpr int kDuplexSingle = 1;
inline constexpr int kDuplexPage = 2;

// Start modes (RSDST): immediate start, never a user interface, transfer through memory.
inline constexpr int kStartModeCapability = 0x221;

// Colour modes (RSDII).
inline constexpr int kModeBlackWhite = 1;
inline constexpr int kModeHalftone = 2;
inline constexpr int kModeGray4 = 4;
inline constexpr int kModeGray8 = 8;
inline constexpr int kModeColor8 = 128;
inline constexpr int kModePacked = 0x1000;
inline constexpr int kModeMask = 0x1FF;

// Orientations (RSDOR) and dropout colours (RSDLC).
inline constexpr int kOrientNormal = 1;
inline constexpr int kOrientMirror = 2;
inline constexpr int kOrientRotate90 = 4;
inline constexpr int kOrientRotate180 = 8;
inline constexpr int kOrientRotate270 = 16;
inline constexpr int kOrientCapability = 31;
inline constexpr int kDropoutWhite = 1;
inline constexpr int kDropoutRed = 2;
inline constexpr int kDropoutGreen = 4;
inline constexpr int kDropoutBlue = 8;
inline constexpr int kDropoutCyan = 16;
inline constexpr int kDropoutMagenta = 32;
inline constexpr int kDropoutYellow = 64;
inline constexpr int kDropoutCapability = 127;

// Feeder states (RSDAS).
inline constexpr int kAdfNone = 0;
inline constexpr int kAdfEmpty = 1;
inline constexpr int kAdfReady = 2;
inline constexpr int kAdfBacksideReady = 4;

// Adjustment capability: paper size and margins can be set.
inline constexpr int kAdjustPaperSize = 0x2;
inline constexpr int kAdjustMargins = 0x8;

// Brightness and contrast without a device option: 255 steps, 128 leaves the page alone.
inline constexpr int kStandInSteps = 255;
inline constexpr int kStandInDefault = 128;

inline constexpr int kUnitsPerInch = 1200;

inline int32_t MillimetresToUnits(double mm) { return static_cast<int32_t>(std::lround(mm * kUnitsPerInch / 25.4)); }
inline double UnitsToMillimetres(int64_t units) { return static_cast<double>(units) * 25.4 / kUnitsPerInch; }

// The one bit of a word that holds exactly one bit.
inline bool SingleBit(int value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace quenbase::scanning
