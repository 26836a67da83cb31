// Conversions between pictures that the engine's variants and loaders need.
#pragma once

#include "PixPtr.h"

namespace quenbase {

class PictureConversions {
 public:
  // The picture in one of the depths engine images hold: 1 bit (1 = black), 4 or 8 bits
  // with a palette, 8 bits gray, or 32-bit RGB without alpha (an alpha channel is laid over
  // white). A picture without a resolution gets kDefaultDpi. Null when it cannot be made.
  static PixPtr Normalize(PixPtr picture);

  // 1 bit per pixel with a global Otsu threshold.
  static PixPtr BlackAndWhite(PIX* picture);

  // At most kThumbnailSize pixels either way, keeping the aspect; 1-bit pictures become gray.
  static PixPtr Thumbnail(PIX* picture);

  // A paletted picture without its palette: 1-bit, 8-bit grey or 32-bit colour, as its
  // palette's colours need.
  static PixPtr Unpaletted(PIX* picture);

  // 8-bit gray of any picture.
  static PixPtr Gray(PIX* picture);

  static constexpr int kThumbnailSize = 128;
};

}  // namespace quenbase
