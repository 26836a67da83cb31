// Copies of engine image variants as Leptonica pictures, for the hub's own work on pictures
// (exports, edits, table finding).
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

#include "platform.h"

namespace duskmere {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// A copy of the variant's picture; the engine's failure as it is (picture empty then).
HRESULT EnginePicture(int sid, void* image, int variant, PixPtr& picture);

}  // namespace duskmere
