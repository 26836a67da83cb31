// Paints rectangles of a page's current image black (redaction), through the engine's
// stored form of the variant.
#pragma once

#include <vector>

#include "platform.h"

namespace duskmere {

class ImageFill {
 public:
  // boxes in pixels of the current variant; the engine's failures as they are.
  static HRESULT Black(int sid, void* image, const std::vector<RECT>& boxes);
};

}  // namespace duskmere
