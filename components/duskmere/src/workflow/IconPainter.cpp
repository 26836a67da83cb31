/*
 * Draws icons pixel by pixel into a new bitmap: At sorts each pixel into outside, disc or bar, and
 * Paint gives each sort its colour.
 */
#include "IconPainter.h"

namespace duskmere::workflow {

IconPainter::Pixel IconPainter::At(LONG side, LONG x, LONG y) {
  // For side 32 centre and radius are both 15.5, and the bar covers rows 13 to 18 and columns 7 to
  // 24.
  const double centre = (side - 1) / 2.0, radius = side / 2.0 - 0.5;
  const double dx = x - centre, dy = y - centre;
  if (dx * dx + dy * dy > radius * radius) return Pixel::Outside;
  const bool bar = (dy < 0 ? -dy : dy) <= side / 10.0 && (dx < 0 ? -dx : dx) <= radius * 0.6;
  return bar ? Pixel::Bar : Pixel::Disc;
}

// The disc's pixels in disc, its bar's in bar, black outside.
HBITMAP IconPainter::Paint(LONG side, DWORD disc, DWORD bar) {
  BITMAPINFO info{};
  // The negative height puts the top row first, so y * side + x addresses a pixel directly; 32-bit
  // rows need no padding.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  DWORD* pixels = static_cast<DWORD*>(bits);
  for (LONG y = 0; y < side; ++y)
    for (LONG x = 0; x < side; ++x) {
      const Pixel pixel = At(side, x, y);
      pixels[y * side + x] = pixel == Pixel::Outside ? 0 : pixel == Pixel::Bar ? bar : disc;
    }
  return bitmap;
}

HBITMAP IconPainter::Disc(LONG side, DWORD colour) { return Paint(side, colour, 0xFFFFFF); }

// Disc and bar are both white, so the bar does not show in the mask.
HBITMAP IconPainter::DiscMask(LONG side) { return Paint(side, 0xFFFFFF, 0xFFFFFF); }

}  // namespace duskmere::workflow
