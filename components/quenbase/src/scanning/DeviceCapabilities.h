// What one scanning device offers, read from its SANE options when it is opened.
#pragma once

#include <string>
#include <vector>

#include "QuenbaseScanning.h"

namespace quenbase::scanning {

// A SANE option with a numeric range (fixed-point values already turned into doubles).
struct OptionRange {
  bool present = false;
  double min = 0;
  double max = 0;
  double current = 0;
};

// One colour mode of the device: the SANE mode text and bit depth that give it.
struct ColourMode {
  int mode = 0;  // one RSDII bit
  std::string saneMode;
  int depth = 0;  // 0: the device has no depth option
};

// One paper source: its RSDPS bit and the SANE source text.
struct PaperSource {
  int source = 0;
  std::string saneSource;
  bool duplex = false;
};

struct DeviceCapabilities {
  std::vector<PaperSource> sources;  // in the device's order; empty: a flatbed without a source option
  int resolutionMin = 0;
  int resolutionMax = 0;
  std::vector<int> resolutions;  // a word list; empty when the device gives a range
  std::vector<ColourMode> modes;
  KRECSCANSIZE maximum{0, 0};  // the geometry options' range, 1/1200 inch
  bool geometry = false;       // br-x and br-y can be set
  bool margins = false;        // tl-x and tl-y can be set
  OptionRange brightness;
  OptionRange contrast;

  int SourceBits() const;
  bool HasDuplex() const;
  int ModeBits() const;
  const ColourMode* Mode(int mode) const;
  const PaperSource* Source(int sourceWord) const;
  // The supported resolution nearest dpi.
  int NearestResolution(int dpi) const;
};

}  // namespace quenbase::scanning
