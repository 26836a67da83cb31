// Post-processing of scanned pages with Leptonica.
#include "PageProcessor.h"

#include <leptonica/allheaders.h>

#include "ScanCodes.h"

namespace quenbase::scanning {
namespace {

// Replaces *page by next when next is a new image.
Pix* Replace(Pix* page, Pix* next) {
  if (next != page) pixDestroy(&page);
  return next;
}

}  // namespace

Pix* PageProcessor::Process(Pix* page, const ScannerValues& v, const DeviceCapabilities& caps) {
  const bool dropped = v.dropout != kDropoutWhite && pixGetDepth(page) == 32 && v.colourMode != kModeColor8;
  if (dropped) page = DropOut(page, v.dropout);
  if (page && (!caps.brightness.present || !caps.contrast.present))
    page = Tone(page, caps.brightness.present ? kStandInDefault : v.brightness,
                caps.contrast.present ? kStandInDefault : v.contrast);
  if (page && dropped && v.colourMode == kModeBlackWhite) page = Replace(page, pixThresholdToBinary(page, 128));
  if (page) page = Orient(page, v.orientation);
  return page;
}

Pix* PageProcessor::DropOut(Pix* page, int dropout) {
  // The channels in which ink of the dropout colour is as light as the paper.
  float r = 0, g = 0, b = 0;
  switch (dropout) {
    case kDropoutRed: r = 1; break;
    case kDropoutGreen: g = 1; break;
    case kDropoutBlue: b = 1; break;
    case kDropoutCyan: g = b = 0.5f; break;
    case kDropoutMagenta: r = b = 0.5f; break;
    case kDropoutYellow: r = g = 0.5f; break;
    default: return page;
  }
  return Replace(page, pixConvertRGBToGray(page, r, g, b));
}

Pix* PageProcessor::Tone(Pix* page, int brightness, int contrast) {
  if (pixGetDepth(page) < 8 || (brightness == kStandInDefault && contrast == kStandInDefault)) return page;
  // Brightness shifts the tones; contrast below the middle flattens them, above it
  // stretches them.
  const int shift = (brightness - kStandInDefault) * 2;
  const int flatten = contrast < kStandInDefault ? (kStandInDefault - contrast) * 2 : 0;
  if (shift || flatten) pixGammaTRC(page, page, 1.0f, -shift - flatten, 255 - shift + flatten);
  if (contrast > kStandInDefault)
    pixContrastTRC(page, page, static_cast<float>(contrast - kStandInDefault) / (kStandInSteps - kStandInDefault));
  return page;
}

Pix* PageProcessor::Orient(Pix* page, int orientation) {
  switch (orientation) {
    case kOrientMirror: return Replace(page, pixFlipLR(nullptr, page));
    case kOrientRotate90: return Replace(page, pixRotateOrth(page, 1));
    case kOrientRotate180: return Replace(page, pixRotateOrth(page, 2));
    case kOrientRotate270: return Replace(page, pixRotateOrth(page, 3));
    default: return page;
  }
}

}  // namespace quenbase::scanning
