// The filling method of a zone's content, told apart by its picture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "EngineHandles.h"
#include "MarkReader.h"
#include "PixPtr.h"
#include "Quenbase.h"

namespace {

using namespace quenbase;

constexpr int kOmnifont = 1, kBarcode = 3, kOmr = 4, kHandPrint = 5, kBarcode2D = 11, kNoOcr = 16;
constexpr double kEmpty = 0.003;        // dark share below which a box holds nothing
constexpr double kCheckBoxInch = 0.6;   // a check box is at most this wide and high
constexpr double kHandPrintInch = 0.14; // hand print: letters at least this high (median) ...
constexpr double kHandPrintSpread = 0.25;  // ... whose heights vary by this much

// Leptonica's destroy function takes the address of the pointer to clear it; here that is only the
// deleter's own copy.
struct BoxaDeleter {
  void operator()(BOXA* b) const { boxaDestroy(&b); }
};

// Goes by the exact type name, not by the number. A type without a name, or with one not listed
// here, counts as one-dimensional.
bool TwoDimensional(int type) {
  const char* name = nullptr;
  if (kRecGetBarTypeName(type, &name) != REC_OK || !name) return false;
  for (const char* kind : {"PDF417", "DMATRIX", "QR", "AZTEC"})
    if (std::strcmp(name, kind) == 0) return true;
  return false;
}

// A barcode the session reads in the grey picture: its filling method, or 0.
RECERR BarcodeMethod(int sid, PIX* part, int& method) {
  method = 0;
  PixPtr grey(pixConvertTo8(part, 0));
  if (!grey) return MEM_ALLOCATION_ERR;
  const int width = static_cast<int>(pixGetWidth(grey.get())), height = static_cast<int>(pixGetHeight(grey.get()));
  std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
  const l_int32 wpl = pixGetWpl(grey.get());
  const l_uint32* data = pixGetData(grey.get());
  // Leptonica pads rows to 32-bit words and its byte order within a word depends on the machine,
  // so the pixels are copied one at a time into tight rows. A row 5 pixels wide takes 8 bytes in
  // the picture and 5 here, which is why the width is also passed as the row stride.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rows[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(GET_DATA_BYTE(data + y * wpl, x));
  std::vector<BarcodeRead> found;
  RECERR rc = ReadBarcodes(sid, rows.data(), width, height, width, found);
  if (rc != REC_OK) return rc;
  // The first barcode found decides for the whole zone.
  if (!found.empty()) method = TwoDimensional(found.front().type) ? kBarcode2D : kBarcode;
  return REC_OK;
}

// Large letters of uneven height: the heights of the connected parts (specks aside).
bool LooksHandPrinted(PIX* bw, int dpi) {
  // With 8-connectivity, strokes that touch only at a corner still make one part. If the search
  // fails, the loop below does not run and the answer is false.
  std::unique_ptr<BOXA, BoxaDeleter> parts(pixConnComp(bw, nullptr, 8));
  std::vector<double> heights;
  for (l_int32 i = 0; parts && i < boxaGetCount(parts.get()); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(parts.get(), i, &x, &y, &w, &h);
    if (w >= 3 && h >= 3) heights.push_back(h);
  }
  // Fewer than three heights say nothing about spread; this also keeps the divisions below away
  // from zero.
  if (heights.size() < 3) return false;
  std::sort(heights.begin(), heights.end());
  const double median = heights[heights.size() / 2];
  double mean = 0, spread = 0;
  for (double h : heights) mean += h;
  mean /= static_cast<double>(heights.size());
  for (double h : heights) spread += (h - mean) * (h - mean);
  // The standard deviation over the mean, so the measure does not depend on resolution. Heights
  // 30, 45 and 60 have mean 45 and deviation 12.2, a spread of 0.27, which passes; at 300 dpi the
  // median 45 also passes the limit of 42 pixels.
  spread = std::sqrt(spread / static_cast<double>(heights.size())) / mean;
  return median >= kHandPrintInch * dpi && spread >= kHandPrintSpread;
}

}  // namespace

// The tests run from the most specific to the most general: barcode, empty, check box, hand print,
// and machine print for what is left. filling is written only when the call succeeds.
RECERR kRecDetectFillingMethod(int sid, HPAGE page, const RECT* box, int* filling) {
  if (!box || !filling) return API_PARAMETER_ERR;
  auto image = EngineHandles::Images().Find(page);
  if (!image) return API_PARAMETER_ERR;
  PixPtr picture;
  RECERR rc = image->CopyVariant(II_CURRENT, picture);
  if (rc != REC_OK) return rc;
  const int width = static_cast<int>(pixGetWidth(picture.get())), height = static_cast<int>(pixGetHeight(picture.get()));
  // The box is cut to the picture. Right and bottom are clamped from left and top upwards, so an
  // inverted box or one outside the picture ends up with no extent and is refused below.
  const int left = std::clamp(static_cast<int>(box->left), 0, width), top = std::clamp(static_cast<int>(box->top), 0, height);
  const int right = std::clamp(static_cast<int>(box->right), left, width);
  const int bottom = std::clamp(static_cast<int>(box->bottom), top, height);
  if (right - left < 2 || bottom - top < 2) return API_PARAMETER_ERR;
  BOX* clip = boxCreate(left, top, right - left, bottom - top);
  PixPtr part(clip ? pixClipRectangle(picture.get(), clip, nullptr) : nullptr);
  boxDestroy(&clip);
  if (!part) return MEM_ALLOCATION_ERR;
  int method = 0;
  rc = BarcodeMethod(sid, part.get(), method);
  if (rc != REC_OK) return rc;
  if (method) return *filling = method, REC_OK;
  // A picture of 1 bit per pixel is shared, not copied; others turn black where they are darker
  // than 128.
  PixPtr bw(pixGetDepth(part.get()) == 1 ? pixClone(part.get()) : pixConvertTo1(part.get(), 128));
  if (!bw) return MEM_ALLOCATION_ERR;
  l_int32 dark = 0;
  pixCountPixels(bw.get(), &dark, nullptr);
  // The share of black pixels in the clipped box: 50 in a box of 200 by 100 give 0.0025, which
  // counts as empty.
  const double share = static_cast<double>(dark) / (static_cast<double>(right - left) * (bottom - top));
  // The inch limits need a resolution, so 300 stands in where the picture has none; a check box
  // may then be up to 180 pixels wide and high.
  const int dpi = pixGetXRes(picture.get()) > 0 ? pixGetXRes(picture.get()) : 300;
  if (share < kEmpty)
    method = kNoOcr;
  else if (right - left <= kCheckBoxInch * dpi && bottom - top <= kCheckBoxInch * dpi && MarkReader::Framed(bw.get()))
    method = kOmr;
  else if (LooksHandPrinted(bw.get(), dpi))
    method = kHandPrint;
  else
    method = kOmnifont;
  *filling = method;
  return REC_OK;
}
