/*
 * Keeps an area as disjoint half-open rectangles and edits it by a sweep over the y coordinates
 * where either operand starts or ends. Add and Subtract go through Combine, which turns each band
 * between neighbouring coordinates into x spans, unites or cuts them, and writes them back as
 * rectangles. Assign and Scale rebuild the region by repeated Add, so their input may overlap.
 * Connected and Outline only read the result; Connected relies on the rectangles not overlapping,
 * since it looks for shared edges.
 */
#include "Region.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace duskmere {
namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;  // [left, right) in x, sorted, disjoint

// Tops count and bottoms do not, so a rectangle ending at y adds nothing there. Touching spans are
// merged too: [0,5) and [5,9) become [0,9). Combine needs that single form to compare one band
// with the next.
Spans SpansAt(const std::vector<RECT>& rects, LONG y) {
  Spans spans;
  for (const RECT& r : rects)
    if (r.top <= y && y < r.bottom) spans.emplace_back(r.left, r.right);
  std::sort(spans.begin(), spans.end());
  Spans merged;
  for (auto& s : spans) {
    if (!merged.empty() && s.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, s.second);
    else
      merged.push_back(s);
  }
  return merged;
}

// After sorting by left end, a span can only meet the last merged one. [0,4) and [10,12) united
// with [3,10) grow from [0,4) to [0,10) and then to [0,12).
Spans Unite(const Spans& a, const Spans& b) {
  Spans all(a);
  all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end());
  Spans merged;
  for (auto& s : all) {
    if (!merged.empty() && s.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, s.second);
    else
      merged.push_back(s);
  }
  return merged;
}

// The part of a outside b, where x is the left end of what is not yet handled. [0,10) cut by [2,4)
// and [6,12) gives [0,2), moves x to 4, gives [4,6), then x reaches 12 and nothing is left. Both
// inputs must be sorted and disjoint.
Spans Cut(const Spans& a, const Spans& b) {
  Spans out;
  for (auto [l, r] : a) {
    LONG x = l;
    for (auto [bl, br] : b) {
      if (br <= x || bl >= r) continue;
      if (bl > x) out.emplace_back(x, bl);
      x = std::max(x, br);
      if (x >= r) break;
    }
    if (x < r) out.emplace_back(x, r);
  }
  return out;
}

}  // namespace

RECT Region::Bounds() const {
  if (m_rects.empty()) return RECT{0, 0, 0, 0};
  // Starting from a real rectangle, not from zeros, keeps the origin out of the box of a region
  // that lies elsewhere.
  RECT b = m_rects.front();
  for (const RECT& r : m_rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

void Region::Set(const RECT& rect) {
  m_rects.clear();
  if (rect.right > rect.left && rect.bottom > rect.top) m_rects.push_back(rect);
}

void Region::Add(const RECT& rect) {
  if (rect.right > rect.left && rect.bottom > rect.top) Combine({rect}, true);
}

void Region::Subtract(const RECT& rect) {
  if (rect.right > rect.left && rect.bottom > rect.top) Combine({rect}, false);
}

// The old rectangles are cleared before the input is read, so rects must not be this region's own
// Rects().
void Region::Assign(const std::vector<RECT>& rects) {
  m_rects.clear();
  for (const RECT& r : rects) Add(r);
}

// Taking {2,4,6,8} from {0,0,10,10} gives the coordinates 0, 4, 8, 10 and the result {0,0,10,4},
// {0,4,2,8}, {6,4,10,8}, {0,8,10,10}. No rectangle starts or ends inside a band, so sampling the
// spans at its top is enough for its full height.
void Region::Combine(const std::vector<RECT>& other, bool add) {
  std::set<LONG> ys;
  for (const RECT& r : m_rects) ys.insert({r.top, r.bottom});
  for (const RECT& r : other) ys.insert({r.top, r.bottom});
  std::vector<RECT> result;
  Spans previous;
  std::vector<size_t> previousRects;  // indices in result of the band above, to extend downwards
  LONG previousBottom = 0;
  for (auto it = ys.begin(); it != ys.end() && std::next(it) != ys.end(); ++it) {
    LONG top = *it, bottom = *std::next(it);
    Spans a = SpansAt(m_rects, top), b = SpansAt(other, top);
    Spans spans = add ? Unite(a, b) : Cut(a, b);
    if (!spans.empty() && spans == previous && previousBottom == top) {
      for (size_t i : previousRects) result[i].bottom = bottom;  // same spans: one taller band
    } else {
      previousRects.clear();
      for (auto [l, r] : spans) {
        previousRects.push_back(result.size());
        result.push_back(RECT{l, top, r, bottom});
      }
    }
    // Empty spans are remembered as well, so a gap between two equal bands keeps them from being
    // joined across it.
    previous = spans;
    previousBottom = bottom;
  }
  // Swapped in only now, because each band above still reads the old m_rects.
  m_rects.swap(result);
}

// A shift keeps order and disjointness, so no new sweep is needed.
void Region::Offset(LONG dx, LONG dy) {
  for (RECT& r : m_rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

void Region::Scale(double factor) {
  if (m_rects.empty()) return;
  RECT b = Bounds();
  // Each edge is rounded on its own from a common origin, so a shared edge stays shared: with
  // factor 0.5, spans 0 to 3 and 3 to 7 become 0 to 2 and 2 to 4. Rounding a width instead could
  // open gaps.
  auto scale = [&](LONG v, LONG origin) { return origin + static_cast<LONG>(std::lround((v - origin) * factor)); };
  std::vector<RECT> scaled;
  for (const RECT& r : m_rects)
    scaled.push_back(RECT{scale(r.left, b.left), scale(r.top, b.top), scale(r.right, b.left), scale(r.bottom, b.top)});
  // Add drops rectangles that were rounded to nothing and joins bands that have become equal.
  Assign(scaled);
}

// A flood fill from the first rectangle; the region is connected if it reaches the rest. Marking a
// rectangle when it is pushed keeps it from being queued twice. {0,0,5,5} and {5,5,9,9} share only
// a corner, so neither overlap test holds and they do not count as joined.
bool Region::Connected() const {
  if (m_rects.empty()) return false;
  std::vector<bool> seen(m_rects.size(), false);
  std::vector<size_t> todo{0};
  seen[0] = true;
  auto touch = [](const RECT& a, const RECT& b) {  // sharing an edge of positive length
    bool xOverlap = std::min(a.right, b.right) > std::max(a.left, b.left);
    bool yOverlap = std::min(a.bottom, b.bottom) > std::max(a.top, b.top);
    return (xOverlap && (a.bottom == b.top || b.bottom == a.top)) || (yOverlap && (a.right == b.left || b.right == a.left));
  };
  while (!todo.empty()) {
    size_t i = todo.back();
    todo.pop_back();
    for (size_t j = 0; j < m_rects.size(); ++j)
      if (!seen[j] && touch(m_rects[i], m_rects[j])) {
        seen[j] = true;
        todo.push_back(j);
      }
  }
  return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

std::vector<POINT> Region::Outline() const {
  if (m_rects.empty()) return {};
  std::set<LONG> xsSet, ysSet;
  for (const RECT& r : m_rects) {
    xsSet.insert({r.left, r.right});
    ysSet.insert({r.top, r.bottom});
  }
  std::vector<LONG> xs(xsSet.begin(), xsSet.end()), ys(ysSet.begin(), ysSet.end());
  size_t nx = xs.size() - 1, ny = ys.size() - 1;
  std::vector<bool> filled(nx * ny, false);
  for (const RECT& r : m_rects) {
    size_t x0 = std::lower_bound(xs.begin(), xs.end(), r.left) - xs.begin();
    size_t x1 = std::lower_bound(xs.begin(), xs.end(), r.right) - xs.begin();
    size_t y0 = std::lower_bound(ys.begin(), ys.end(), r.top) - ys.begin();
    size_t y1 = std::lower_bound(ys.begin(), ys.end(), r.bottom) - ys.begin();
    for (size_t y = y0; y < y1; ++y)
      for (size_t x = x0; x < x1; ++x) filled[y * nx + x] = true;
  }
  // Outside the grid counts as empty, so cells on its border get their outer edges. The parameters
  // are signed because neighbours at -1 are asked for.
  auto at = [&](long x, long y) {
    return x >= 0 && y >= 0 && static_cast<size_t>(x) < nx && static_cast<size_t>(y) < ny && filled[y * nx + x];
  };
  // Directed boundary edges on grid points, the inside on the right (clockwise, y down).
  std::multimap<std::pair<long, long>, std::pair<long, long>> edges;
  for (long y = 0; y < static_cast<long>(ny); ++y)
    for (long x = 0; x < static_cast<long>(nx); ++x) {
      // Only sides facing an empty cell are recorded, so edges between two filled cells never
      // appear. Around a hole the same rule makes the loop run anticlockwise.
      if (!at(x, y)) continue;
      if (!at(x, y - 1)) edges.insert({{x, y}, {x + 1, y}});
      if (!at(x + 1, y)) edges.insert({{x + 1, y}, {x + 1, y + 1}});
      if (!at(x, y + 1)) edges.insert({{x + 1, y + 1}, {x, y + 1}});
      if (!at(x - 1, y)) edges.insert({{x, y + 1}, {x, y}});
    }
  std::vector<POINT> points;
  while (!edges.empty()) {
    // Start at the top-left-most remaining vertex (map order: x then y; choose by y then x).
    auto start = std::min_element(edges.begin(), edges.end(), [](const auto& a, const auto& b) {
      return std::make_pair(a.first.second, a.first.first) < std::make_pair(b.first.second, b.first.first);
    });
    std::pair<long, long> first = start->first, at0 = first;
    std::vector<std::pair<long, long>> loop;
    auto edge = start;
    while (true) {
      loop.push_back(at0);
      std::pair<long, long> next = edge->second;
      // Each edge is removed once walked, so the outer loop ends. Where two cells meet only at a
      // corner, two edges leave the same point; that is why a multimap is used, and either may be
      // followed.
      edges.erase(edge);
      if (next == first) break;
      edge = edges.find(next);
      if (edge == edges.end()) break;
      at0 = next;
    }
    // Keep only the corners.
    size_t n = loop.size();
    // Grid lines of other rectangles split straight sides into several edges; points in the middle
    // of a side are dropped here. The corners of all loops go into one flat list, loop after loop.
    for (size_t i = 0; i < n; ++i) {
      auto prev = loop[(i + n - 1) % n], cur = loop[i], next = loop[(i + 1) % n];
      bool straight = (prev.first == cur.first && cur.first == next.first) || (prev.second == cur.second && cur.second == next.second);
      if (!straight) points.push_back(POINT{xs[static_cast<size_t>(cur.first)], ys[static_cast<size_t>(cur.second)]});
    }
  }
  return points;
}

}  // namespace duskmere
