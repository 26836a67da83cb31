/*
 * Builds and combines 3x3 projective matrices, stored row by row and applied to column vectors (x,
 * y, 1). The static builders each produce a matrix, Then chains two of them in the order the edits
 * happen, and Inverse, Coefficients and Apply work on the result. Those last three return false
 * when the value they would divide by is smaller than 1e-12 in magnitude.
 */
#include "Geometry.h"

#include <cmath>

namespace quenbase {

Geometry Geometry::Scale(double sx, double sy) {
  Geometry g;
  g.m_m = {sx, 0, 0, 0, sy, 0, 0, 0, 1};
  return g;
}

Geometry Geometry::Stretch(int w, int h, int toW, int toH) {
  if (w == toW && h == toH) return Geometry();
  return Scale(double(toW) / w, double(toH) / h);
}

Geometry Geometry::Translation(double dx, double dy) {
  Geometry g;
  g.m_m = {1, 0, dx, 0, 1, dy, 0, 0, 1};
  return g;
}

Geometry Geometry::Turn(double angle, double cx, double cy) {
  const double c = std::cos(angle), s = std::sin(angle);
  Geometry g;
  // With y pointing down, this matrix turns clockwise on screen.
  g.m_m = {c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy, 0, 0, 1};
  return g;
}

Geometry Geometry::Orthogonal(int quarters, bool flipped, int w, int h) {
  // Negating x alone puts the picture at negative x, so it is moved back by w: with w = 100, x =
  // 30 goes to -30 and then to 70.
  Geometry g = flipped ? Geometry{Scale(-1, 1).Then(Translation(w, 0))} : Geometry{};
  Geometry turn;
  // The mask wraps other counts into 0 to 3: 5 acts as 1, and -1 as 3.
  switch (quarters & 3) {
    case 1:  // (x, y) -> (h - y, x)
      turn.m_m = {0, -1, double(h), 1, 0, 0, 0, 0, 1};
      break;
    case 2:
      turn.m_m = {-1, 0, double(w), 0, -1, double(h), 0, 0, 1};
      break;
    case 3:  // (x, y) -> (y, w - x)
      turn.m_m = {0, 1, 0, -1, 0, double(w), 0, 0, 1};
      break;
    default:
      break;
  }
  return g.Then(turn);
}

Geometry Geometry::Projection(const double* c) {
  Geometry g;
  g.m_m = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 1};
  return g;
}

Geometry Geometry::Then(const Geometry& next) const {
  Geometry g;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      // The matrix of next stands on the left because points are column vectors. Order matters:
      // doubling and then moving by 10 takes x = 3 to 16, the reverse takes it to 26.
      for (int k = 0; k < 3; ++k) sum += next.m_m[r * 3 + k] * m_m[k * 3 + c];
      g.m_m[r * 3 + c] = sum;
    }
  }
  return g;
}

bool Geometry::Inverse(Geometry& inverse) const {
  const auto& m = m_m;
  const double a = m[4] * m[8] - m[5] * m[7], b = m[5] * m[6] - m[3] * m[8], c = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * a + m[1] * b + m[2] * c;
  // The output must be a different object from this one, since the elements of m are read again
  // after this reset.
  inverse = Geometry();
  if (std::abs(det) < 1e-12) return false;
  inverse.m_m = {a / det,
                 (m[2] * m[7] - m[1] * m[8]) / det,
                 (m[1] * m[5] - m[2] * m[4]) / det,
                 b / det,
                 (m[0] * m[8] - m[2] * m[6]) / det,
                 (m[2] * m[3] - m[0] * m[5]) / det,
                 c / det,
                 (m[1] * m[6] - m[0] * m[7]) / det,
                 (m[0] * m[4] - m[1] * m[3]) / det};
  return true;
}

bool Geometry::Coefficients(std::array<double, 8>& coefficients) const {
  if (std::abs(m_m[8]) < 1e-12) return false;
  // Dividing every element by the same number leaves the mapping unchanged, because Apply divides
  // by w.
  for (int i = 0; i < 8; ++i) coefficients[i] = m_m[i] / m_m[8];
  return true;
}

bool Geometry::Apply(double& x, double& y) const {
  const auto& m = m_m;
  const double w = m[6] * x + m[7] * y + m[8];
  if (std::abs(w) < 1e-12) return false;
  // Both results are computed before either is stored, as y's formula needs the old x. On failure
  // the point keeps its values.
  const double nx = (m[0] * x + m[1] * y + m[2]) / w, ny = (m[3] * x + m[4] * y + m[5]) / w;
  x = nx, y = ny;
  return true;
}

}  // namespace quenbase
