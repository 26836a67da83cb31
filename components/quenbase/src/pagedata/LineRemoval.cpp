// Line removal: the horizontal and vertical rules of an image's black-and-white variant are
// found by morphological opening with long thin bricks, erased from that variant and from
// what recognition reads, and kept as line records with the image.
#include <leptonica/allheaders.h>

#include <algorithm>
#include <memory>

#include "EngineHandles.h"
#include "ImageOptions.h"
#include "PageDataReader.h"
#include "Quenbase.h"

namespace quenbase {
namespace {

struct BoxaDeleter {
  void operator()(BOXA* boxes) const { boxaDestroy(&boxes); }
};
using BoxaPtr = std::unique_ptr<BOXA, BoxaDeleter>;

// A run must be this long to be a rule: a quarter inch, at least 40 pixels.
int MinimumLength(PIX* picture) {
  return std::max<int>(40, pixGetXRes(picture) / 4);
}
// And at most this thick: a twentieth of an inch, at least 6 pixels.
int MaximumThickness(PIX* picture) {
  return std::max<int>(6, pixGetXRes(picture) / 20);
}

// The area clipped to the picture, as a Leptonica box (null for the whole picture).
bool ClipArea(PIX* picture, const RECT* area, l_int32& x, l_int32& y, l_int32& w, l_int32& h) {
  const l_int32 width = pixGetWidth(picture), height = pixGetHeight(picture);
  x = 0, y = 0, w = width, h = height;
  if (!area) return true;
  const l_int32 left = std::clamp<l_int32>(area->left, 0, width), top = std::clamp<l_int32>(area->top, 0, height);
  const l_int32 right = std::clamp<l_int32>(area->right, 0, width), bottom = std::clamp<l_int32>(area->bottom, 0, height);
  if (right <= left || bottom <= top) return false;
  x = left, y = top, w = right - left, h = bottom - top;
  return true;
}

REC_LINE LineOf(l_int32 x, l_int32 y, l_int32 w, l_int32 h, bool vertical) {
  REC_LINE line{};
  if (vertical) {
    line.startX = line.endX = x + w / 2;
    line.startY = y;
    line.endY = y + h - 1;
    line.width = static_cast<uint16_t>(w);
    line.flags = kLineVertical;
  } else {
    line.startY = line.endY = y + h / 2;
    line.startX = x;
    line.endX = x + w - 1;
    line.width = static_cast<uint16_t>(h);
    line.flags = kLineHorizontal;
  }
  return line;
}

// Finds the rules of one direction in area (the picture's part at ax, ay, as it was before
// any erasing, so crossing rules are found whole), erases them from bw and adds their records.
RECERR RemoveDirection(PIX* bw, PIX* area, bool vertical, l_int32 ax, l_int32 ay, std::vector<REC_LINE>& lines) {
  const l_int32 length = MinimumLength(bw), thickness = MaximumThickness(bw);
  PixPtr runs(vertical ? pixOpenBrick(nullptr, area, 1, length) : pixOpenBrick(nullptr, area, length, 1));
  if (!runs) return MEM_ALLOCATION_ERR;
  BoxaPtr boxes(pixConnCompBB(runs.get(), 8));
  if (!boxes) return MEM_ALLOCATION_ERR;
  for (l_int32 i = 0; i < boxaGetCount(boxes.get()); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
    if ((vertical ? w : h) > thickness) continue;  // a solid block, not a rule
    pixRasterop(bw, ax + x, ay + y, w, h, PIX_DST & PIX_NOT(PIX_SRC), runs.get(), x, y);
    lines.push_back(LineOf(ax + x, ay + y, w, h, vertical));
  }
  return REC_OK;
}

// What recognition reads without the rules: its grey or colour picture with the erased
// pixels (and a pixel around them) made white; a black-and-white page reads bw itself.
PixPtr ReadingWithoutLines(EngineImage& image, PIX* before, PIX* bw) {
  PixPtr reading;
  if (image.CopyReadingSource(reading) != REC_OK) return nullptr;
  const l_int32 depth = pixGetDepth(reading.get());
  if (depth != 8 && depth != 32) return PixPtr(pixCopy(nullptr, bw));
  PixPtr erased(pixXor(nullptr, before, bw));
  if (erased) erased.reset(pixDilateBrick(nullptr, erased.get(), 3, 3));
  if (!erased || pixSetMasked(reading.get(), erased.get(), depth == 8 ? 255 : 0xffffff00) != 0) return nullptr;
  return reading;
}

}  // namespace
}  // namespace quenbase

RECERR kRecLineRemoval(int sid, HIMG img, const RECT* area) {
  using namespace quenbase;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  PixPtr bw;
  rc = image->CopyVariant(II_BW, bw);
  if (rc != REC_OK) return rc;
  PixPtr before(pixCopy(nullptr, bw.get()));
  if (!before) return MEM_ALLOCATION_ERR;
  auto data = std::make_shared<PageData>(*image->Data());
  data->lines.clear();
  l_int32 x = 0, y = 0, w = 0, h = 0;
  if (ClipArea(bw.get(), area, x, y, w, h)) {
    PixPtr part(pixCreate(w, h, 1));
    if (!part) return MEM_ALLOCATION_ERR;
    pixRasterop(part.get(), 0, 0, w, h, PIX_SRC, bw.get(), x, y);
    rc = RemoveDirection(bw.get(), part.get(), false, x, y, data->lines);
    if (rc == REC_OK) rc = RemoveDirection(bw.get(), part.get(), true, x, y, data->lines);
    if (rc != REC_OK) return rc;
  }
  PixPtr ocr = ReadingWithoutLines(*image, before.get(), bw.get());
  if (!ocr) return MEM_ALLOCATION_ERR;
  rc = image->SetVariant(II_BW, std::move(bw));
  if (rc == REC_OK) rc = image->SetVariant(II_OCR, std::move(ocr));
  if (rc == REC_OK) image->SetData(std::move(data));
  return rc;
}

RECERR kRecGetLineCount(HIMG img, int* count) {
  using namespace quenbase;
  if (!count) return API_PARAMETER_ERR;
  return ReadPageData(img, [&](const PageData& data) {
    *count = static_cast<int>(data.lines.size());
    return REC_OK;
  });
}

RECERR kRecGetLineInfo(HIMG img, int index, REC_LINE* line, int lineIndex) {
  using namespace quenbase;
  if (!line || index != II_BW) return API_PARAMETER_ERR;
  return ReadPageData(img, [&](const PageData& data) {
    if (lineIndex < 0 || static_cast<size_t>(lineIndex) >= data.lines.size()) return API_PARAMETER_ERR;
    *line = data.lines[static_cast<size_t>(lineIndex)];
    return REC_OK;
  });
}
