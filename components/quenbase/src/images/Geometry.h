// A plane projective transformation of picture coordinates (a 3x3 matrix), composed edit by
// edit, so that a point of one variant can be found on another after rotations, deskewing,
// cropping and scaling. Coordinates are continuous: pixel (x, y) covers [x, x+1) x [y, y+1).
#pragma once

#include <array>

namespace quenbase {

class Geometry {
 public:
  Geometry() = default;  // the identity

  static Geometry Scale(double sx, double sy);
  // The scale from a w x h picture to one of toW x toH (the identity at the same size).
  static Geometry Stretch(int w, int h, int toW, int toH);
  static Geometry Translation(double dx, double dy);
  // A turn of angle radians, clockwise on screen, about (cx, cy).
  static Geometry Turn(double angle, double cx, double cy);
  // The turn of a w x h picture by quarters (1: 90 degrees clockwise) after a left-right
  // flip when flipped, with the result at the origin.
  static Geometry Orthogonal(int quarters, bool flipped, int w, int h);
  // The projection whose 8 coefficients (Leptonica's order) take a point to
  // ((c0 x + c1 y + c2) / (c6 x + c7 y + 1), (c3 x + c4 y + c5) / (c6 x + c7 y + 1)).
  static Geometry Projection(const double* coefficients);

  // This transformation followed by next.
  Geometry Then(const Geometry& next) const;
  // The inverse; false (and the identity) for a singular matrix.
  bool Inverse(Geometry& inverse) const;
  // The point moved; false when it goes to infinity.
  bool Apply(double& x, double& y) const;
  // The 8 coefficients of Projection for this transformation; false when it cannot be
  // written so (its last matrix element is 0).
  bool Coefficients(std::array<double, 8>& coefficients) const;
  bool IsIdentity() const { return m_m == Geometry().m_m; }

 private:
  std::array<double, 9> m_m{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

}  // namespace quenbase
