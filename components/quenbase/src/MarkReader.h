// The optical-mark reader: a mark zone is marked when enough of its box is dark. The
// session's mark values say how: fill (a mark must fill its box, not only tick or cross it),
// frame (OMR_FRAME: FRAME_AUTO finds a printed frame and measures inside it, FRAME_YES always
// measures inside the frame or an eighth in from each side, FRAME_NO measures the whole box)
// and sensitivity (OMR_SENSE: each lower level asks for more ink).
#pragma once

#include <leptonica/allheaders.h>

#include "Quenbase.h"

namespace quenbase {

struct MarkRead {
  bool marked = false;
  int confidence = 0;     // 50 at the threshold, 100 far from it
  double darkness = 0.0;  // the dark fraction measured
};

class MarkReader {
 public:
  // Reads the mark in box (pixels of picture, any depth); MEM_ALLOCATION_ERR when the box
  // cannot be cut out, API_PARAMETER_ERR for a box outside the picture.
  static RECERR Read(int sid, PIX* picture, const RECT& box, MarkRead& read);

  // The dark fraction a mark needs under the session's values.
  static double Threshold(int fill, int sensitivity);

  // True when a 1-bit picture has a printed frame on all four sides.
  static bool Framed(PIX* bw);
};

}  // namespace quenbase
