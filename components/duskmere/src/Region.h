// A rectilinear region: non-overlapping rectangles in bands from top to bottom (within a
// band, left to right, all of the band's height), with union and difference by a band sweep
// and an outline traced over the grid of its coordinates.
#pragma once

#include <vector>

#include "platform.h"

namespace duskmere {

class Region {
 public:
  Region() = default;
  explicit Region(const RECT& rect) { Set(rect); }

  const std::vector<RECT>& Rects() const { return m_rects; }
  bool Empty() const { return m_rects.empty(); }
  RECT Bounds() const;
  // An empty or inverted rectangle leaves the region empty.
  void Set(const RECT& rect);
  void Add(const RECT& rect);
  void Subtract(const RECT& rect);
  void Offset(LONG dx, LONG dy);
  // Every coordinate scaled about the bounding box's top-left, rounded.
  void Scale(double factor);
  // True when not empty and one 4-connected piece.
  bool Connected() const;
  // Closed loops, clockwise (y downwards) for outer boundaries, each from its top-left vertex.
  std::vector<POINT> Outline() const;
  // Replaces the rectangles (as read from a file); overlapping input is normalised.
  void Assign(const std::vector<RECT>& rects);

 private:
  // Combines with other band by band: union when add, else difference.
  void Combine(const std::vector<RECT>& other, bool add);
  std::vector<RECT> m_rects;
};

}  // namespace duskmere
