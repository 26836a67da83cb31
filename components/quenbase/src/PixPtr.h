// Owning pointers to Leptonica pictures. A PixPtr is a picture being built; a SharedPix is
// a variant stored in an engine image (one picture may serve as several variants of the same
// image). Leptonica's reference counts are not atomic and many of its functions take a
// passing reference on their input, so a stored picture is only ever handed to Leptonica
// under its image's lock (EngineImage::WithVariant); work that runs long takes a copy.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace quenbase {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};

using PixPtr = std::unique_ptr<PIX, PixDeleter>;
using SharedPix = std::shared_ptr<PIX>;

inline SharedPix Share(PixPtr pix) { return SharedPix(pix.release(), PixDeleter{}); }

}  // namespace quenbase
