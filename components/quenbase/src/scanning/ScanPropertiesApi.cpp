// The scanning functions that read and set a session's scanner settings and read what the
// device offers.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "PaperFormats.h"
#include "QuenbaseScanning.h"
#include "ScanCodes.h"
#include "SelectedScanner.h"

using namespace quenbase;
using namespace quenbase::scanning;

namespace {

// The position of an entry is its bit in the capability word, so the order is part of the
// interface: 300 dpi is entry 5 and therefore bit 32. New values can only go at the end.
constexpr int kResolutionBits[] = {75, 100, 150, 200, 240, 300, 400, 500, 600, 800, 1200, 1600, 2400, 3200, 4800,
                                   6400, 9600};

// A setter of one value: f(caps, values) -> RECERR.
template <class F>
RECERR Set(int session, F&& f) {
  // The setter works on the values by reference and leaves the device alone; ScannerDevice::Apply
  // later turns the values into device options.
  return OnSelected(session, [&](ScannerDevice& d, ScannerValues& v) { return f(d.Capabilities(), v); });
}

// The size of a source of the device; {0, 0} and RSD_BADPAPERSOURCE when it lacks it.
RECERR SourceSize(const DeviceCapabilities& caps, int source, KRECSCANSIZE& size) {
  // The output is overwritten even when the call fails. A width of 0 is the sign of a missing
  // source.
  size = caps.SourceMaximum(source);
  return size.width > 0 ? REC_OK : RSD_BADPAPERSOURCE;
}

// Checks the pointer before looking up the scanner. The callable writes straight into the caller's
// structure, so its result there counts only when the returned code is not an error.
template <class F>
RECERR GetSize(int session, KRECSCANSIZE* size, F&& f) {
  if (!size) return API_PARAMETER_ERR;
  return OnSelected(session, [&](ScannerDevice& d, ScannerValues& v) { return f(d.Capabilities(), v, *size); }, false);
}

// The maximum of a source named by an RSDPS word; RSD_BADPAPERSOURCE when the device lacks it.
RECERR SourceMaximum(const DeviceCapabilities& caps, int sourceWord, KRECSCANSIZE& maximum) {
  // Bits above the mask are ignored: 0x41 is treated as 1, the flatbed.
  const int source = sourceWord & kSourceMask;
  if (source == kSourceFlatbed) return SourceSize(caps, kSourceFlatbed, maximum);
  // Refuses zero and combinations, such as 20 for both feeder bits.
  if (!SingleBit(source)) return RSD_BADPAPERSOURCE;
  // ReadCapabilities stores entries with the bits 1, 16 and 32 only. The size is therefore asked
  // for with the bit of the entry found, as the automatic bits 4 and 8 have no entry of their own.
  return SourceSize(caps, caps.Source(source) ? caps.Source(source)->source : source, maximum);
}

// The largest area of the values' source (the device's largest when it lacks that source).
KRECSCANSIZE CurrentMaximum(const DeviceCapabilities& caps, const ScannerValues& v) {
  const KRECSCANSIZE own = caps.SourceMaximum(v.source);
  return own.width > 0 && own.height > 0 ? own : caps.maximum;
}

int Steps(const OptionRange& range) { return range.present ? static_cast<int>(std::lround(range.max - range.min)) : kStandInSteps; }
// The option's current value as a step count: in a range from -100 to 100 a current value of 0 is
// step 100.
int DefaultSteps(const OptionRange& range) {
  return range.present ? static_cast<int>(std::lround(range.current - range.min)) : kStandInDefault;
}

// A value outside 0 to maximum is refused and the stored one stays as it was.
RECERR SetSteps(int steps, int maximum, int& target) {
  if (steps < 0 || steps > maximum) return API_PARAMETER_ERR;
  target = steps;
  return REC_OK;
}
RECERR SetPercent(int percent, int maximum, int& target) {
  if (percent < 0 || percent > 100) return API_PARAMETER_ERR;
  // Rounds to the nearest step: 50 percent of 255 is (12750 + 50) / 100 = 128. The product is
  // formed in 64 bits so that a wide range cannot overflow it.
  target = static_cast<int>((static_cast<int64_t>(percent) * maximum + 50) / 100);
  return REC_OK;
}
// Rounds down: 128 of 255 steps is 50.2 and gives 50. The test for a zero maximum avoids a
// division by zero on a range without width.
int Percent(int steps, int maximum) { return maximum ? static_cast<int>(static_cast<int64_t>(steps) * 100 / maximum) : 0; }

int ResolutionCapability(const DeviceCapabilities& caps) {
  int bits = 0;
  for (size_t i = 0; i < std::size(kResolutionBits); ++i) {
    const int dpi = kResolutionBits[i];
    // A device with a word list offers exactly its entries, any other device everything between
    // its limits. A device without a resolution option has both limits at 300, which leaves the
    // single bit 32.
    const bool offered = caps.resolutions.empty()
                             ? dpi >= caps.resolutionMin && dpi <= caps.resolutionMax
                             : std::find(caps.resolutions.begin(), caps.resolutions.end(), dpi) != caps.resolutions.end();
    if (offered) bits |= 1 << i;
  }
  return bits;
}

// One-sided scanning is always included, so the result is 1 or 3.
int DuplexCapability(const DeviceCapabilities& caps) { return kDuplexSingle | (caps.HasDuplex() ? kDuplexPage : 0); }

// The two bits are independent: a device with both a settable size and settable margins gives 2 |
// 8 = 10.
int AdjustCapability(const DeviceCapabilities& caps) {
  return (caps.geometry ? kAdjustPaperSize : 0) | (caps.margins ? kAdjustMargins : 0);
}

// SANE has no feeder commands: loading paper only tells the engine the feeder holds some.
RECERR FeederCommand(int session) {
  return OnSelected(
      session,
      [](ScannerDevice& d, ScannerValues& v) {
        // The test looks at the session's chosen source, not at what the device could do. Either
        // feeder bit, 4 or 16, is enough.
        if (!(v.source & kSourceFeeder)) return RSD_BADPAPERSOURCE;
        d.Refill();
        return REC_OK;
      },
      false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Start mode.

RECERR kRecGetScanStartMode(int session, int* mode) {
  return GetSelected(session, mode, [](ScannerDevice&, ScannerValues& v) { return v.startMode; });
}
RECERR kRecSetScanStartMode(int session, int mode) {
  return Set(session, [mode](const DeviceCapabilities&, ScannerValues& v) {
    v.startMode = mode;
    return REC_OK;
  });
}
RECERR kRecGetScanStartModeCapa(int session, int* capability) {
  return GetSelected(session, capability, [](ScannerDevice&, ScannerValues&) { return kStartModeCapability; });
}

// ---------------------------------------------------------------------------
// Sizes, paper size, area.

RECERR kRecGetScannerSize(int session, KRECSCANSIZE* size) {
  return GetSize(session, size, [](const DeviceCapabilities& caps, ScannerValues&, KRECSCANSIZE& out) {
    // The device's largest width and height, each taken over all its sources, so one source alone
    // may reach less.
    out = caps.maximum;
    return REC_OK;
  });
}
RECERR kRecGetScannerFlatbedSize(int session, KRECSCANSIZE* size) {
  return GetSize(session, size, [](const DeviceCapabilities& caps, ScannerValues&, KRECSCANSIZE& out) {
    return SourceSize(caps, kSourceFlatbed, out);
  });
}
RECERR kRecGetScannerADFSize(int session, KRECSCANSIZE* size) {
  return GetSize(session, size, [](const DeviceCapabilities& caps, ScannerValues&, KRECSCANSIZE& out) {
    return SourceSize(caps, kSourceAdf, out);
  });
}
RECERR kRecGetScannerTransparencySize(int session, KRECSCANSIZE* size) {
  return GetSize(session, size, [](const DeviceCapabilities& caps, ScannerValues&, KRECSCANSIZE& out) {
    return SourceSize(caps, kSourceTransp, out);
  });
}

RECERR kRecIsScanPaperSizeSupported(int session, int paperSize, int portrait, int paperSource, int* supported) {
  if (!supported) return API_PARAMETER_ERR;
  *supported = 0;
  return OnSelected(
      session,
      [&](ScannerDevice& d, ScannerValues&) {
        KRECSCANSIZE maximum{};
        // A source the device lacks is an error here, while kRecGetPaperSizesSupported answers the
        // same case with an empty list.
        RECERR rc = SourceMaximum(d.Capabilities(), paperSource, maximum);
        if (rc < 0) return rc;
        // Answered before the range check and without a size comparison, but only after the source
        // has been found.
        if (paperSize == -1) {  // the scanner's maximum
          *supported = 1;
          return REC_OK;
        }
        // The values from -4 to -2 pass this check. Where SizeOf then finds no size, the answer is
        // 0 with REC_OK rather than an error.
        if (paperSize < -4 || paperSize > PaperFormats::kLast) return API_PARAMETER_ERR;
        KRECSCANSIZE paper{};
        *supported = PaperFormats::SizeOf(paperSize, paper) && PaperFormats::Fits(paper, portrait != 0, maximum) ? 1 : 0;
        return REC_OK;
      },
      false);
}

RECERR kRecGetScanPaperSize(int session, KRECSCANSIZE* size) {
  return GetSize(session, size, [](const DeviceCapabilities&, ScannerValues& v, KRECSCANSIZE& out) {
    out = v.paperSize;
    return REC_OK;
  });
}

// Too large a size is cut to the current source's maximum, stored and answered with a warning, not
// refused. With a maximum width of 10200 a request for 12000 stores 10200. Apply limits the size
// once more, because the source can change after this call.
RECERR kRecSetScanPaperSize(int session, const KRECSCANSIZE* size) {
  if (!size) return API_PARAMETER_ERR;
  return Set(session, [size](const DeviceCapabilities& caps, ScannerValues& v) {
    if (size->width < 1 || size->height < 1) return API_PARAMETER_ERR;
    const KRECSCANSIZE maximum = CurrentMaximum(caps, v);
    v.paperSize = {std::min(size->width, maximum.width), std::min(size->height, maximum.height)};
    return v.paperSize.width == size->width && v.paperSize.height == size->height ? REC_OK : RSD_WARNPAPERSIZE;
  });
}

RECERR kRecGetScanArea(int session, KRECSCANAREA* area) {
  if (!area) return API_PARAMETER_ERR;
  return OnSelected(
      session,
      [area](ScannerDevice&, ScannerValues& v) {
        *area = v.area;
        return REC_OK;
      },
      false);
}

// Moves the area inside the current source's maximum and stores the result even when it returns
// the warning. The position is settled first, and the size then gets what is left: with a maximum
// width of 10200, left 9000 and width 3000 become left 9000 and width 1200.
RECERR kRecSetScanArea(int session, const KRECSCANAREA* area) {
  if (!area) return API_PARAMETER_ERR;
  return Set(session, [area](const DeviceCapabilities& caps, ScannerValues& v) {
    const KRECSCANSIZE maximum = CurrentMaximum(caps, v);
    const int32_t maxW = maximum.width, maxH = maximum.height;
    KRECSCANAREA clipped;
    // The limit of one less than the maximum keeps at least one unit for the size. The inner max
    // keeps the upper bound from falling below the lower one, which std::clamp does not allow.
    clipped.left = std::clamp(area->left, 0, std::max(maxW - 1, 0));
    clipped.top = std::clamp(area->top, 0, std::max(maxH - 1, 0));
    // A width or height of 0 is kept as it is: Apply reads it as the full size of the paper.
    clipped.width = static_cast<int32_t>(std::clamp<int64_t>(area->width, 0, maxW - clipped.left));
    clipped.height = static_cast<int32_t>(std::clamp<int64_t>(area->height, 0, maxH - clipped.top));
    v.area = clipped;
    const bool same = clipped.left == area->left && clipped.top == area->top && clipped.width == area->width &&
                      clipped.height == area->height;
    return same ? REC_OK : RSD_WARNPAPERSIZE;
  });
}

RECERR kRecGetScanStandardPaperSize(int paperSize, KRECSCANSIZE* size) {
  if (!size) return API_PARAMETER_ERR;
  // Filled in a local first, so the caller's structure stays untouched for a format without a
  // size. No scanner is needed for this call.
  KRECSCANSIZE found{};
  if (!PaperFormats::SizeOf(paperSize, found)) return API_PARAMETER_ERR;
  *size = found;
  return REC_OK;
}

// Works in two calls. With both arrays null it only counts the pairs of format and orientation;
// with both given, count is their capacity on entry and the number of entries written on return.
// One array without the other is refused. There are 67 formats in two orientations, so 134 entries
// are always enough.
RECERR kRecGetPaperSizesSupported(int session, uint64_t* count, int* sizes, int* orientations, int paperSource) {
  if (!count || (!sizes) != (!orientations)) return API_PARAMETER_ERR;
  return OnSelected(
      session,
      [&](ScannerDevice& d, ScannerValues&) {
        // A source the device lacks supports no paper.
        KRECSCANSIZE maximum{};
        if (SourceMaximum(d.Capabilities(), paperSource, maximum) < 0) maximum = {0, 0};
        uint64_t n = 0;
        // Read before the result overwrites count, which serves as input and output.
        const uint64_t capacity = sizes ? *count : 0;
        for (int format = PaperFormats::kFirst; format <= PaperFormats::kLast; ++format) {
          KRECSCANSIZE paper{};
          PaperFormats::SizeOf(format, paper);
          for (int orientation : {1, 2}) {  // RSDPO_PORTRAIT, RSDPO_LANDSCAPE
            if (!PaperFormats::Fits(paper, orientation == 1, maximum)) continue;
            // When the arrays are full the loop goes on counting but stores nothing more; the
            // minimum taken after the loop brings the count back to the entries written.
            if (sizes && n < capacity) {
              sizes[n] = format;
              orientations[n] = orientation;
            }
            ++n;
          }
        }
        *count = sizes ? std::min(n, capacity) : n;
        return REC_OK;
      },
      false);
}

RECERR kRecGetScanAdjustCapa(int session, int* capability) {
  return GetSelected(session, capability, [](ScannerDevice& d, ScannerValues&) { return AdjustCapability(d.Capabilities()); });
}

// Preload, unload and reload are the same command: each only clears the engine's mark that the
// feeder is empty.
RECERR kRecScanPreloadADF(int session) { return FeederCommand(session); }
RECERR kRecScanUnloadADF(int session) { return FeederCommand(session); }
RECERR kRecScanReloadADF(int session) { return FeederCommand(session); }

RECERR kRecGetScanADF(int session, int* status) {
  return GetSelected(session, status, [](ScannerDevice& d, ScannerValues& v) {
    // The session's chosen source decides first: without a feeder bit in it there is no feeder to
    // report on.
    if (!(v.source & kSourceFeeder)) return kAdfNone;
    // FeederStatus answers kAdfNone until Apply has switched the device to a feeder. A feeder that
    // so far is chosen only in the values is therefore reported as ready.
    return d.FeederMode() ? d.FeederStatus() : kAdfReady;
  });
}

// ---------------------------------------------------------------------------
// Paper source and duplex.

RECERR kRecGetScanPaperSource(int session, int* source) {
  return GetSelected(session, source, [](ScannerDevice&, ScannerValues& v) { return v.source; });
}
RECERR kRecSetScanPaperSource(int session, int source) {
  return Set(session, [source](const DeviceCapabilities& caps, ScannerValues& v) {
    const int bits = source & kSourceMask;
    // Exactly one source bit must be set. The flatbed is also accepted when the device lists no
    // sources at all; any other source needs an entry of its own.
    const bool offered = SingleBit(bits) && (bits == kSourceFlatbed ? caps.sources.empty() || caps.Source(bits) : caps.Source(bits) != nullptr);
    if (!offered) return RSD_BADPAPERSOURCE;
    // The whole word is stored, including bits above the mask, so the getter returns what the
    // caller passed.
    v.source = source;
    return REC_OK;
  });
}
RECERR kRecGetScanPaperSourceCapa(int session, int* capability) {
  return GetSelected(session, capability, [](ScannerDevice& d, ScannerValues&) { return d.Capabilities().SourceBits(); });
}

RECERR kRecGetScanDuplex(int session, int* duplex) {
  return GetSelected(session, duplex, [](ScannerDevice&, ScannerValues& v) { return v.duplex; });
}
RECERR kRecSetScanDuplex(int session, int duplex) {
  return Set(session, [duplex](const DeviceCapabilities& caps, ScannerValues& v) {
    // A mode the device cannot do is not an error: one-sided scanning is stored instead and a
    // warning returned. Apply treats any stored value other than kDuplexSingle as two-sided.
    const bool offered = duplex == kDuplexSingle || (caps.HasDuplex() && duplex != 0);
    v.duplex = offered ? duplex : kDuplexSingle;
    return offered ? REC_OK : RSD_WARNDUPLEX;
  });
}
RECERR kRecGetScanDuplexCapa(int session, int* capability) {
  return GetSelected(session, capability, [](ScannerDevice& d, ScannerValues&) { return DuplexCapability(d.Capabilities()); });
}

// ---------------------------------------------------------------------------
// Resolution, orientation, brightness, contrast, colour mode, dropout.

RECERR kRecGetScanResolutionCapa(int session, int* capability) {
  return GetSelected(session, capability, [](ScannerDevice& d, ScannerValues&) { return ResolutionCapability(d.Capabilities()); });
}
RECERR kRecGetScanResolution(int session, int* dpi) {
  return GetSelected(session, dpi, [](ScannerDevice&, ScannerValues& v) { return v.resolution; });
}
RECERR kRecSetScanResolution(int session, int dpi) {
  return Set(session, [dpi](const DeviceCapabilities& caps, ScannerValues& v) {
    if (dpi <= 0) return API_PARAMETER_ERR;
    // The nearest resolution the device offers is stored, and a warning tells the caller when it
    // differs from the request.
    v.resolution = caps.NearestResolution(dpi);
    return v.resolution == dpi ? REC_OK : RSD_WARNRESOLUTION;
  });
}

RECERR kRecGetScanOrientationCapa(int session, int* capability) {
  // The same for every scanner; no device option is consulted.
  return GetSelected(session, capability, [](ScannerDevice&, ScannerValues&) { return kOrientCapability; });
}
RECERR kRecGetScanOrientation(int session, int* orientation) {
  return GetSelected(session, orientation, [](ScannerDevice&, ScannerValues& v) { return v.orientation; });
}
RECERR kRecSetScanOrientation(int session, int orientation) {
  return Set(session, [orientation](const DeviceCapabilities&, ScannerValues& v) {
    // The value must be one of 1, 2, 4, 8 and 16: 3 fails as two bits, 32 lies outside the
    // capability word.
    if (!SingleBit(orientation) || (orientation & ~kOrientCapability)) return API_PARAMETER_ERR;
    v.orientation = orientation;
    return REC_OK;
  });
}

RECERR kRecGetScanAutoBrightnessCapa(int session, int* capability) {
  // Zero for every scanner: automatic brightness is not offered.
  return GetSelected(session, capability, [](ScannerDevice&, ScannerValues&) { return 0; });
}

RECERR kRecGetScanBrightness(int session, int* percent) {
  return GetSelected(session, percent,
                     [](ScannerDevice& d, ScannerValues& v) { return Percent(v.brightness, Steps(d.Capabilities().brightness)); });
}
RECERR kRecSetScanBrightness(int session, int percent) {
  return Set(session, [percent](const DeviceCapabilities& caps, ScannerValues& v) {
    // Converted with the same step count the getter uses; a percentage outside 0 to 100 leaves the
    // stored brightness alone.
    return SetPercent(percent, Steps(caps.brightness), v.brightness);
  });
}
RECERR kRecGetScanBrightnessVal(int session, int* steps) {
  return GetSelected(session, steps, [](ScannerDevice&, ScannerValues& v) { return v.brightness; });
}
RECERR kRecSetScanBrightnessVal(int session, int steps) {
  return Set(session, [steps](const DeviceCapabilities& caps, ScannerValues& v) {
    return SetSteps(steps, Steps(caps.brightness), v.brightness);
  });
}
RECERR kRecGetScanBrightnessMaxVal(int session, int* steps) {
  // Gives 255 for a device without a brightness option, so callers can always work with a range.
  return GetSelected(session, steps, [](ScannerDevice& d, ScannerValues&) { return Steps(d.Capabilities().brightness); });
}
RECERR kRecGetScanBrightnessDefVal(int session, int* steps) {
  return GetSelected(session, steps, [](ScannerDevice& d, ScannerValues&) { return DefaultSteps(d.Capabilities().brightness); });
}

// Contrast follows the scheme of brightness throughout: steps from the option's minimum in the
// values, percent only at the interface, and 255 steps with default 128 when the device has no
// such option.
RECERR kRecGetScanContrast(int session, int* percent) {
  return GetSelected(session, percent,
                     [](ScannerDevice& d, ScannerValues& v) { return Percent(v.contrast, Steps(d.Capabilities().contrast)); });
}
RECERR kRecSetScanContrast(int session, int percent) {
  return Set(session, [percent](const DeviceCapabilities& caps, ScannerValues& v) {
    return SetPercent(percent, Steps(caps.contrast), v.contrast);
  });
}
RECERR kRecGetScanContrastVal(int session, int* steps) {
  return GetSelected(session, steps, [](ScannerDevice&, ScannerValues& v) { return v.contrast; });
}
RECERR kRecSetScanContrastVal(int session, int steps) {
  return Set(session, [steps](const DeviceCapabilities& caps, ScannerValues& v) {
    return SetSteps(steps, Steps(caps.contrast), v.contrast);
  });
}
RECERR kRecGetScanContrastMaxVal(int session, int* steps) {
  return GetSelected(session, steps, [](ScannerDevice& d, ScannerValues&) { return Steps(d.Capabilities().contrast); });
}
RECERR kRecGetScanContrastDefVal(int session, int* steps) {
  return GetSelected(session, steps, [](ScannerDevice& d, ScannerValues&) { return DefaultSteps(d.Capabilities().contrast); });
}

RECERR kRecGetScanBitsPerSampleCapa(int session, int* capability) {
  return GetSelected(session, capability,
                     [](ScannerDevice& d, ScannerValues&) { return d.Capabilities().ModeBits() | kModePacked; });
}
RECERR kRecGetScanBitsPerSample(int session, int* mode) {
  return GetSelected(session, mode, [](ScannerDevice&, ScannerValues& v) { return v.colourMode; });
}
RECERR kRecSetScanBitsPerSample(int session, int mode) {
  return Set(session, [mode](const DeviceCapabilities& caps, ScannerValues& v) {
    // There is no fallback to a near mode as with resolution: one bit that the device offers, or
    // an error with the old mode kept.
    if (!SingleBit(mode) || !caps.Mode(mode)) return API_PARAMETER_ERR;
    v.colourMode = mode;
    return REC_OK;
  });
}

RECERR kRecGetScanDropoutCapa(int session, int* capability) {
  // All colours are offered on every scanner, since no device option is involved: Apply asks for a
  // colour scan where the device has one, and the dropout is worked out from that.
  return GetSelected(session, capability, [](ScannerDevice&, ScannerValues&) { return kDropoutCapability; });
}
RECERR kRecGetScanDropout(int session, int* colour) {
  return GetSelected(session, colour, [](ScannerDevice&, ScannerValues& v) { return v.dropout; });
}
RECERR kRecSetScanDropout(int session, int colour) {
  return Set(session, [colour](const DeviceCapabilities&, ScannerValues& v) {
    // One colour at a time: 6, red and green together, is refused.
    if (!SingleBit(colour) || (colour & ~kDropoutCapability)) return API_PARAMETER_ERR;
    v.dropout = colour;
    return REC_OK;
  });
}

// ---------------------------------------------------------------------------
// Raw access by number.

RECERR kRecGetScanCapa(int session, int capability, unsigned int* value) {
  if (!value) return API_PARAMETER_ERR;
  int got = 0;
  // Stays the result for a number outside 0 to 8.
  RECERR rc = API_PARAMETER_ERR;
  switch (capability) {
    case 0: rc = kRecGetScanStartModeCapa(session, &got); break;
    case 1: rc = kRecGetScanPaperSourceCapa(session, &got); break;
    case 2: rc = kRecGetScanDuplexCapa(session, &got); break;
    case 3: rc = kRecGetScanResolutionCapa(session, &got); break;
    case 4: rc = kRecGetScanOrientationCapa(session, &got); break;
    case 5: rc = kRecGetScanAutoBrightnessCapa(session, &got); break;
    case 6: rc = kRecGetScanBitsPerSampleCapa(session, &got); break;
    case 7: rc = kRecGetScanDropoutCapa(session, &got); break;
    case 8: rc = kRecGetScanAdjustCapa(session, &got); break;
    default: break;
  }
  // The caller's value is written for success and warnings only, and keeps its content after an
  // error.
  if (rc >= 0) *value = static_cast<unsigned int>(got);
  return rc;
}

RECERR kRecGetScanParam(int session, int parameter, unsigned int* value) {
  if (!value) return API_PARAMETER_ERR;
  using Getter = RECERR (*)(int, int*);
  // The index is the public parameter number, so this order must match kSetters, or a value would
  // be read and written under different numbers. From 5 on the numbers differ from those in
  // kRecGetScanCapa: 5 is brightness here but automatic brightness there.
  static constexpr Getter kGetters[] = {kRecGetScanStartMode,   kRecGetScanPaperSource,   kRecGetScanDuplex,
                                        kRecGetScanResolution,  kRecGetScanOrientation,   kRecGetScanBrightnessVal,
                                        kRecGetScanContrastVal, kRecGetScanBitsPerSample, kRecGetScanDropout};
  if (parameter < 0 || parameter >= static_cast<int>(std::size(kGetters))) return API_PARAMETER_ERR;
  int got = 0;
  const RECERR rc = kGetters[parameter](session, &got);
  if (rc >= 0) *value = static_cast<unsigned int>(got);
  return rc;
}

RECERR kRecSetScanParam(int session, int parameter, unsigned int value) {
  using Setter = RECERR (*)(int, int);
  static constexpr Setter kSetters[] = {kRecSetScanStartMode,   kRecSetScanPaperSource,   kRecSetScanDuplex,
                                        kRecSetScanResolution,  kRecSetScanOrientation,   kRecSetScanBrightnessVal,
                                        kRecSetScanContrastVal, kRecSetScanBitsPerSample, kRecSetScanDropout};
  if (parameter < 0 || parameter >= static_cast<int>(std::size(kSetters))) return API_PARAMETER_ERR;
  // The setter called makes all checks on the value. A number beyond the int range arrives as a
  // negative one.
  return kSetters[parameter](session, static_cast<int>(value));
}
