// What one scanning device offers.
#include "DeviceCapabilities.h"

#include <algorithm>
#include <cstdlib>

#include "ScanCodes.h"

namespace quenbase::scanning {

int DeviceCapabilities::SourceBits() const {
  // An empty list means a device without a source option, which still counts as a flatbed rather
  // than as having no source.
  if (sources.empty()) return kSourceFlatbed;
  int bits = 0;
  for (const PaperSource& s : sources) bits |= s.source;
  return bits;
}

bool DeviceCapabilities::HasDuplex() const {
  return std::any_of(sources.begin(), sources.end(), [](const PaperSource& s) { return s.duplex; });
}

int DeviceCapabilities::ModeBits() const {
  int bits = 0;
  for (const ColourMode& m : modes) bits |= m.mode;
  return bits;
}

const ColourMode* DeviceCapabilities::Mode(int mode) const {
  for (const ColourMode& m : modes)
    if (m.mode == mode) return &m;
  return nullptr;
}

// A source of the right kind whose duplex flag matches wins at once; otherwise the first of that
// kind in device order is returned. A caller asking for duplex can therefore get a one-sided
// source and must check its flag. The pointer refers into sources and is valid only while that
// list is unchanged.
const PaperSource* DeviceCapabilities::Source(int sourceWord, bool duplex) const {
  const int wanted = sourceWord & kSourceMask;
  // The automatic variants map to the plain sources of the same kind.
  const int kind = (wanted & kSourceFeeder) ? kSourceAdf : (wanted & kSourceTransparency) ? kSourceTransp : wanted;
  const PaperSource* found = nullptr;
  for (const PaperSource& s : sources) {
    if (s.source != kind) continue;
    if (s.duplex == duplex) return &s;
    if (!found) found = &s;
  }
  return found;
}

KRECSCANSIZE DeviceCapabilities::SourceMaximum(int sourceWord) const {
  // Source finds nothing in an empty list, so the implied flatbed is answered here from the
  // device-wide maximum.
  if (sources.empty()) return (sourceWord & kSourceMask) == kSourceFlatbed ? maximum : KRECSCANSIZE{0, 0};
  const PaperSource* source = Source(sourceWord);
  return source ? source->maximum : KRECSCANSIZE{0, 0};
}

int DeviceCapabilities::NearestResolution(int dpi) const {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  if (resolutions.empty()) return std::clamp(dpi, resolutionMin, std::max(resolutionMin, resolutionMax));
  int best = resolutions.front();
  // The strict comparison keeps the earlier entry on a tie: 150 against a list of 100 and 200
  // gives 100.
  for (int r : resolutions)
    if (std::abs(static_cast<long>(r) - dpi) < std::abs(static_cast<long>(best) - dpi)) best = r;
  return best;
}

}  // namespace quenbase::scanning
