// The hub's icons: a disc of one colour with a white bar across it, and its mask (white on
// the disc, black around it), each a 32-bit top-down bitmap section of the platform's handle
// table that the caller frees with DeleteObject. Links and workflow steps draw theirs here.
#pragma once

#include "platform.h"

namespace duskmere::workflow {

class IconPainter {
 public:
  // A side x side picture in colour (0x00RRGGBB); null when the section cannot be made.
  static HBITMAP Disc(LONG side, DWORD colour);
  // The mask of Disc(side, ...); null when the section cannot be made.
  static HBITMAP DiscMask(LONG side);

 private:
  enum class Pixel { Outside, Disc, Bar };
  static Pixel At(LONG side, LONG x, LONG y);
  static HBITMAP Paint(LONG side, DWORD disc, DWORD bar);
};

}  // namespace duskmere::workflow
