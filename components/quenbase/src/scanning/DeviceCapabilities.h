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

// One paper source: its RSDPS bit, the SANE source text, whether it scans both sides,
// and the largest area the geometry options allow while it is chosen (1/1200 inch).
struct PaperSource {
  int source = 0;
  std::string saneSource;
  bool duplex = false;
  KRECSCANSIZE maximum{0, 0};
};

struct DeviceCapabilities {
  std::vector<PaperSource> sources;  // every one in the device's order; empty: a flatbed without a source option
  int resolutionMin = 0;
  int resolutionMax = 0;
  std::vector<int> resolutions;  // a word list; empty when the device gives a range
  std::vector<ColourMode> modes;
  KRECSCANSIZE maximum{0, 0};  // the largest of the sources' areas, 1/1200 inch
  bool geometry = false;       // br-x and br-y can be set
  bool margins = false;        // tl-x and tl-y can be set
  OptionRange brightness;
  OptionRange contrast;

  int SourceBits() const;
  bool HasDuplex() const;
  int ModeBits() const;
  const ColourMode* Mode(int mode) const;
  // The source of the word's kind: in a duplex mode a two-sided one when the device has
  // one, otherwise a one-sided one first.
  const PaperSource* Source(int sourceWord, bool duplex = false) const;
  // The largest area of the source of the word's kind; {0, 0} when the device lacks it.
  KRECSCANSIZE SourceMaximum(int sourceWord) const;
  // The supported resolution nearest dpi.
  int NearestResolution(int dpi) const;
};

}  // namespace quenbase::scanning
