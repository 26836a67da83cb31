// The few changes the hub itself makes to a page's engine image, through the engine's
// stored form of its variants (Leptonica in between): painting rectangles black
// (redaction) and giving the picture a new resolution.
#pragma once

#include <vector>

#include "platform.h"

namespace duskmere {

class ImageEdit {
 public:
  // boxes in pixels of the current variant; the engine's failures as they are.
  static HRESULT Black(int sid, void* image, const std::vector<RECT>& boxes);
  // The original and current variants get the resolution (dots per inch, both above 0).
  static HRESULT Resolution(int sid, void* image, LONG dpiX, LONG dpiY);
};

}  // namespace duskmere
