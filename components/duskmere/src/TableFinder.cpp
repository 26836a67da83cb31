#include "TableFinder.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "EnginePicture.h"
#include "QuenbaseImages.h"
#include "QuenbasePageData.h"

namespace duskmere {
namespace {

struct BoxaDeleter {
  void operator()(BOXA* b) const { boxaDestroy(&b); }
};
using BoxaPtr = std::unique_ptr<BOXA, BoxaDeleter>;

constexpr int kNear = 4;      // pixels: lines closer than this are one
constexpr int kEdge = 12;     // pixels: a line this near the zone's edge is the table's border

struct Line {
  int at;            // y of a horizontal line, x of a vertical one
  int from, to;      // its extent along the other axis
};

// The rulings' ink of the current variant inside the rectangle (pixels).
PixPtr Clip(void* image, const RECT& area) {
  Pix* ink = nullptr;
  if (kRecGetRulingInk(static_cast<HPAGE>(image), &area, &ink) < 0) return nullptr;
  return PixPtr(ink);
}

std::vector<Line> Lines(PIX* bw, bool horizontal) {
  // An opening by a line of 40 as a composite (8 x 5): the same pixels at a third of the work.
  PixPtr opened(horizontal ? pixOpenCompBrick(nullptr, bw, 40, 1) : pixOpenCompBrick(nullptr, bw, 1, 40));
  std::vector<Line> lines;
  if (!opened) return lines;
  BoxaPtr boxes(pixConnComp(opened.get(), nullptr, 8));
  for (l_int32 i = 0; boxes && i < boxaGetCount(boxes.get()); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
    if (horizontal)
      lines.push_back({y + h / 2, x, x + w});
    else
      lines.push_back({x + w / 2, y, y + h});
  }
  return lines;
}

// Boundaries along one axis of length `extent`: 0, the inner lines, extent.
std::vector<int> Boundaries(const std::vector<Line>& lines, int extent) {
  std::vector<int> at;
  for (const Line& l : lines)
    if (l.at > kEdge && l.at < extent - kEdge) at.push_back(l.at);
  std::sort(at.begin(), at.end());
  std::vector<int> out{0};
  for (int v : at)
    if (v - out.back() > kNear) out.push_back(v);
  out.push_back(extent);
  return out;
}

// True when a line near `at` runs through the span [from, to) (over its middle).
bool Ruled(const std::vector<Line>& lines, int at, int from, int to) {
  int middle = (from + to) / 2;
  return std::any_of(lines.begin(), lines.end(), [&](const Line& l) {
    return std::abs(l.at - at) <= kNear && l.from <= middle && middle <= l.to;
  });
}

// Track sizes in TWIPS from pixel boundaries, summing exactly to the zone's extent.
std::vector<LONG> Sizes(const std::vector<int>& edges, int pixels, LONG twips) {
  std::vector<LONG> sizes;
  LONG previous = 0;
  for (size_t i = 1; i < edges.size(); ++i) {
    LONG next = i + 1 == edges.size() ? twips : static_cast<LONG>(static_cast<long long>(edges[i]) * twips / pixels);
    sizes.push_back(next - previous);
    previous = next;
  }
  return sizes;
}

int Root(std::vector<int>& parent, int i) {
  while (parent[static_cast<size_t>(i)] != i) i = parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
  return i;
}

}  // namespace

HRESULT TableFinder::Find(int sid, void* image, const RECT& bounds, TableData& table) {
  IMG_INFO info{};
  if (!image || kRecGetImgInfo(sid, static_cast<HIMG>(image), quenbase::II_CURRENT, &info) < 0 || info.DPIX <= 0 ||
      info.DPIY <= 0)
    return E_FAIL;
  int left = static_cast<int>(bounds.left * static_cast<long long>(info.DPIX) / 1440);
  int top = static_cast<int>(bounds.top * static_cast<long long>(info.DPIY) / 1440);
  int right = std::min<int>(info.Width, static_cast<int>(bounds.right * static_cast<long long>(info.DPIX) / 1440));
  int bottom = std::min<int>(info.Height, static_cast<int>(bounds.bottom * static_cast<long long>(info.DPIY) / 1440));
  if (left < 0 || top < 0 || right - left < 2 * kNear || bottom - top < 2 * kNear) return DM::DOCUMENT_ZOP_ERR;
  PixPtr bw = Clip(image, RECT{left, top, right, bottom});
  if (!bw) return E_OUTOFMEMORY;
  int width = right - left, height = bottom - top;
  std::vector<Line> across = Lines(bw.get(), true), down = Lines(bw.get(), false);
  std::vector<int> xs = Boundaries(down, width), ys = Boundaries(across, height);
  size_t columns = xs.size() - 1, rows = ys.size() - 1;

  // Grid positions joined where the line between them is missing.
  std::vector<int> parent(columns * rows);
  std::iota(parent.begin(), parent.end(), 0);
  auto at = [&](size_t c, size_t r) { return static_cast<int>(r * columns + c); };
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < columns; ++c) {
      if (c + 1 < columns && !Ruled(down, xs[c + 1], ys[r], ys[r + 1])) parent[static_cast<size_t>(Root(parent, at(c + 1, r)))] = Root(parent, at(c, r));
      if (r + 1 < rows && !Ruled(across, ys[r + 1], xs[c], xs[c + 1])) parent[static_cast<size_t>(Root(parent, at(c, r + 1)))] = Root(parent, at(c, r));
    }
  TableData found;
  found.widths = Sizes(xs, width, bounds.right - bounds.left);
  found.heights = Sizes(ys, height, bounds.bottom - bounds.top);
  std::vector<bool> done(columns * rows, false);
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < columns; ++c) {
      if (done[static_cast<size_t>(at(c, r))]) continue;
      int root = Root(parent, at(c, r));
      size_t c1 = c, r1 = r;  // the rectangle the group spans from its top-left position
      while (c1 + 1 < columns && Root(parent, at(c1 + 1, r)) == root) ++c1;
      while (r1 + 1 < rows && Root(parent, at(c, r1 + 1)) == root) ++r1;
      bool rectangle = true;
      for (size_t y = r; y <= r1; ++y)
        for (size_t x = c; x <= c1; ++x) rectangle = rectangle && !done[static_cast<size_t>(at(x, y))] && Root(parent, at(x, y)) == root;
      if (!rectangle) c1 = c, r1 = r;  // a group of another shape keeps its positions apart
      for (size_t y = r; y <= r1; ++y)
        for (size_t x = c; x <= c1; ++x) done[static_cast<size_t>(at(x, y))] = true;
      found.cells.push_back({found.nextCellId++, static_cast<LONG>(c), static_cast<LONG>(c1), static_cast<LONG>(r),
                             static_cast<LONG>(r1), DM::DM_WT_FLOW});
    }
  found.SortCells();
  table = std::move(found);
  return S_OK;
}

}  // namespace duskmere
