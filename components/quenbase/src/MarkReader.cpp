#include "MarkReader.h"

#include <algorithm>
#include <cmath>

#include "PixPtr.h"
#include "QuenbaseDocumentSettings.h"

namespace quenbase {
namespace {

constexpr int kFrameAuto = 0, kFrameNo = 1;
constexpr double kFrameLine = 0.6;  // a row or column this dark over the box is part of a frame

double DarkShare(PIX* bw, int x0, int y0, int x1, int y1) {
  if (x1 <= x0 || y1 <= y0) return 0.0;
  BOX* box = boxCreate(x0, y0, x1 - x0, y1 - y0);
  l_int32 count = 0;
  pixCountPixelsInRect(bw, box, &count, nullptr);
  boxDestroy(&box);
  return static_cast<double>(count) / (static_cast<double>(x1 - x0) * (y1 - y0));
}

// The inner edge of a frame seen from one side: one past the last frame line within the
// outer third of the box, or -1 when the side has none. `line(k)` is the dark share of
// row/column k counted from that side.
template <class Line>
int FrameEdge(int extent, Line&& line) {
  int edge = -1;
  for (int k = 0; k < std::max(1, extent / 3); ++k)
    if (line(k) >= kFrameLine) edge = k + 1;
  return edge;
}

}  // namespace

double MarkReader::Threshold(int fill, int sensitivity) {
  static constexpr double kBySensitivity[] = {1.0, 1.5, 2.0, 3.0};  // SENSE_NORMAL .. SENSE_LOWEST
  const double base = fill ? 0.4 : 0.12;
  return std::min(0.9, base * kBySensitivity[std::clamp(sensitivity, 0, 3)]);
}

bool MarkReader::Framed(PIX* bw) {
  const int w = static_cast<int>(pixGetWidth(bw)), h = static_cast<int>(pixGetHeight(bw));
  return FrameEdge(w, [&](int k) { return DarkShare(bw, k, 0, k + 1, h); }) >= 0 &&
         FrameEdge(w, [&](int k) { return DarkShare(bw, w - 1 - k, 0, w - k, h); }) >= 0 &&
         FrameEdge(h, [&](int k) { return DarkShare(bw, 0, k, w, k + 1); }) >= 0 &&
         FrameEdge(h, [&](int k) { return DarkShare(bw, 0, h - 1 - k, w, h - k); }) >= 0;
}

RECERR MarkReader::Read(int sid, PIX* picture, const RECT& box, MarkRead& read) {
  int fill = 0, frame = kFrameAuto, sensitivity = 0;
  RECERR rc = kRecGetOmrParams(sid, &fill, &frame, &sensitivity);
  if (rc != REC_OK) return rc;
  const int width = static_cast<int>(pixGetWidth(picture)), height = static_cast<int>(pixGetHeight(picture));
  const int left = std::clamp(static_cast<int>(box.left), 0, width), top = std::clamp(static_cast<int>(box.top), 0, height);
  const int right = std::clamp(static_cast<int>(box.right), left, width);
  const int bottom = std::clamp(static_cast<int>(box.bottom), top, height);
  if (right - left < 2 || bottom - top < 2) return API_PARAMETER_ERR;
  BOX* clip = boxCreate(left, top, right - left, bottom - top);
  PixPtr part(clip ? pixClipRectangle(picture, clip, nullptr) : nullptr);
  boxDestroy(&clip);
  PixPtr bw(part ? (pixGetDepth(part.get()) == 1 ? pixClone(part.get()) : pixConvertTo1(part.get(), 128)) : nullptr);
  if (!bw) return MEM_ALLOCATION_ERR;

  const int w = right - left, h = bottom - top;
  int x0 = 0, y0 = 0, x1 = w, y1 = h;
  if (frame != kFrameNo) {
    const int inLeft = FrameEdge(w, [&](int k) { return DarkShare(bw.get(), k, 0, k + 1, h); });
    const int inRight = FrameEdge(w, [&](int k) { return DarkShare(bw.get(), w - 1 - k, 0, w - k, h); });
    const int inTop = FrameEdge(h, [&](int k) { return DarkShare(bw.get(), 0, k, w, k + 1); });
    const int inBottom = FrameEdge(h, [&](int k) { return DarkShare(bw.get(), 0, h - 1 - k, w, h - k); });
    // FRAME_YES without a frame line on a side still leaves out an eighth there.
    const bool assumed = frame != kFrameAuto;
    auto edge = [&](int found, int extent) { return found >= 0 ? found + 1 : (assumed ? extent / 8 : 0); };
    x0 = edge(inLeft, w);
    x1 = w - edge(inRight, w);
    y0 = edge(inTop, h);
    y1 = h - edge(inBottom, h);
    if (x1 - x0 < 1 || y1 - y0 < 1) x0 = 0, y0 = 0, x1 = w, y1 = h;
  }
  read.darkness = DarkShare(bw.get(), x0, y0, x1, y1);
  const double threshold = Threshold(fill, sensitivity);
  read.marked = read.darkness >= threshold;
  const double distance = read.marked ? (read.darkness - threshold) / (1.0 - threshold) : (threshold - read.darkness) / threshold;
  read.confidence = 50 + static_cast<int>(std::lround(50.0 * std::clamp(distance, 0.0, 1.0)));
  return REC_OK;
}

}  // namespace quenbase
