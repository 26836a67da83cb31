// The few changes the hub itself makes to a page's engine image, through the engine's
// stored form of its variants (Leptonica in between): painting rectangles black
// (redaction) and giving the picture a new resolution.
#pragma once

#include <vector>

#include "platform.h"

struct Pix;
typedef struct Pix PIX;

namespace duskmere {

class ImageEdit {
 public:
  // boxes in pixels of the current variant; the engine's failures as they are. The original
  // variant is blacked out the same way when it has the current one's size, and replaced by
  // the blacked current one otherwise, so no stored variant keeps what was painted over.
  static HRESULT Black(int sid, void* image, const std::vector<RECT>& boxes);
  // Paints the boxes black in a picture (clipped to it).
  static void BlackOut(PIX* pix, const std::vector<RECT>& boxes);
  // The original and current variants get the resolution (dots per inch, both above 0).
  static HRESULT Resolution(int sid, void* image, LONG dpiX, LONG dpiY);
};

}  // namespace duskmere
