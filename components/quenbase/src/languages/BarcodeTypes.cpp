// The barcode types: their names, the enabled types of a settings collection (the setting
// "Kernel.OcrMgr.BarTypes": the names of the enabled types, separated by commas) and the
// reading of barcodes of those types.
#define ZX_USE_UTF8 1  // results give their text as UTF-8
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>

#include "Quenbase.h"
#include "SessionValues.h"
#include "TextLists.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

using ZXing::BarcodeFormat;
using ZXing::BarcodeFormats;

constexpr const char* kBarTypesSetting = "Kernel.OcrMgr.BarTypes";

// Several types share one format, C39 and C32 both being Code39 for example, so a format alone
// does not settle the type; TypeOf chooses among them.
struct BarType {
  const char* name;
  BarcodeFormats formats;  // None: no reader for the type
};

// In BAR_TYPE order, 0 to 40.
const BarType kBarTypes[] = {
    {"EAN", BarcodeFormat::EAN8 | BarcodeFormat::EAN13},
    {"EAN_SUPPL", BarcodeFormat::EAN13},
    {"UPC_A", BarcodeFormat::UPCA},
    {"UPC_E", BarcodeFormat::UPCE},
    {"ITF", BarcodeFormat::ITF},
    {"ITF_CDT", BarcodeFormat::ITF},
    {"C39", BarcodeFormat::Code39},
    {"C39_CDT", BarcodeFormat::Code39},
    {"C39_SST", BarcodeFormat::Code39},
    {"C39_EXT", BarcodeFormat::Code39},
    {"C128", BarcodeFormat::Code128},
    {"C128_CDT", BarcodeFormat::Code128},
    {"CB", BarcodeFormat::Codabar},
    {"CB_NO_SST", BarcodeFormat::Codabar},
    {"POSTNET", BarcodeFormat::None},
    {"A2of5", BarcodeFormat::None},
    {"UCC128", BarcodeFormat::Code128},
    {"2of5", BarcodeFormat::None},
    {"C93", BarcodeFormat::Code93},
    {"PATCH", BarcodeFormat::None},
    {"PDF417", BarcodeFormat::PDF417},
    {"PLANET", BarcodeFormat::None},
    {"C32", BarcodeFormat::Code39},
    {"DMATRIX", BarcodeFormat::DataMatrix},
    {"C39_NSS", BarcodeFormat::Code39},
    {"4STATE", BarcodeFormat::None},
    {"QR", BarcodeFormat::QRCode | BarcodeFormat::MicroQRCode},
    {"MAT25", BarcodeFormat::None},
    {"4STATE_DK1", BarcodeFormat::None},
    {"AZTEC", BarcodeFormat::Aztec},
    {"CODE11", BarcodeFormat::None},
    {"ITAPOST25", BarcodeFormat::None},
    {"MSI", BarcodeFormat::None},
    {"BOOKLAND", BarcodeFormat::EAN13},
    {"ITF14", BarcodeFormat::ITF},
    {"EAN14", BarcodeFormat::Code128},
    {"SSCC18", BarcodeFormat::Code128},
    {"DATABAR_LTD", BarcodeFormat::None},
    {"DATABAR_EXP", BarcodeFormat::DataBarExpanded},
    {"4STATE_USPS", BarcodeFormat::None},
    {"4STATE_AUSPOST", BarcodeFormat::None},
};
// A type's number is its row in the table. This catches a missing or extra row at build time but
// not two rows in the wrong order.
static_assert(std::size(kBarTypes) == kBarTypeCount);

// Rows of kBarTypes that need special treatment; they must change together with the table when a
// row moves.
constexpr int kEanSupplement = 1, kCode39Extended = 9, kBookland = 33, kItf14 = 34;

// The enabled type a reading stands for: the first enabled type of its format that its
// text fits.
int TypeOf(const ZXing::Result& result, const int* flags) {
  const std::string text = result.text();
  // Lower numbers win. With EAN (0) and BOOKLAND (33) both on, an EAN-13 text starting with 978 is
  // reported as 0; it comes out as 33 when EAN and EAN_SUPPL are off.
  for (int type = 0; type < kBarTypeCount; ++type) {
    if (flags[type] != 1 || !kBarTypes[type].formats.testFlag(result.format())) continue;
    if (type == kItf14 && text.size() != 14) continue;
    if (type == kBookland && text.rfind("978", 0) != 0 && text.rfind("979", 0) != 0) continue;
    return type;
  }
  // Reached when the text fits no enabled type, such as a 12-digit ITF reading while ITF14 is the
  // one ITF type enabled.
  return -1;
}

}  // namespace

// Reads with the union of the enabled types' formats in a single pass, then maps each result back
// to an enabled type through TypeOf. The list is emptied first, so a failure leaves no readings of
// an earlier call in it.
RECERR ReadBarcodes(int sid, const uint8_t* gray, int width, int height, int stride,
                    std::vector<BarcodeRead>& found) {
  found.clear();
  // The picture has one byte per pixel, so a row cannot take fewer than width bytes.
  if (!gray || width <= 0 || height <= 0 || stride < width) return API_PARAMETER_ERR;
  int flags[kBarTypeCount];
  RECERR rc = kRecGetBarTypes(sid, flags);
  if (rc != REC_OK) return rc;
  ZXing::DecodeHints hints;
  BarcodeFormats formats;
  for (int type = 0; type < kBarTypeCount; ++type)
    if (flags[type] == 1) formats |= kBarTypes[type].formats;
  // ZXing takes an empty format set to mean every format, so without this return a session with no
  // readable type enabled would search for all of them.
  if (formats.empty()) return REC_OK;
  hints.setFormats(formats);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  // The options hold for the whole pass: with C39_EXT on, Code 39 symbols that end up as another
  // Code 39 type are read in extended mode too.
  if (flags[kCode39Extended] == 1) hints.setTryCode39ExtendedMode(true);
  // Read takes an add-on when there is one; EAN symbols without it are still returned.
  if (flags[kEanSupplement] == 1) hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read);
  // The view refers to the caller's pixels without copying them, so gray must stay valid until the
  // reading is done.
  const ZXing::ImageView image(gray, width, height, ZXing::ImageFormat::Lum, stride);
  for (const ZXing::Result& result : ZXing::ReadBarcodes(image, hints)) {
    if (!result.isValid()) continue;
    const int type = TypeOf(result, flags);
    if (type < 0) continue;
    BarcodeRead read;
    read.text = tav::ToUtf16(result.text());
    read.type = type;
    // The limits start inverted so that the first corner replaces all four.
    read.left = read.top = INT_MAX;
    read.right = read.bottom = INT_MIN;
    // The box encloses the four corners, which need not be level when the symbol is turned:
    // (10,12), (50,8), (52,30) and (12,34) give left 10, top 8, right 52, bottom 34.
    for (const auto& point : result.position()) {
      read.left = std::min(read.left, point.x);
      read.top = std::min(read.top, point.y);
      read.right = std::max(read.right, point.x);
      read.bottom = std::max(read.bottom, point.y);
    }
    found.push_back(std::move(read));
  }
  return REC_OK;
}

}  // namespace quenbase

// flags must have room for kBarTypeCount entries. They are written after the setting has been
// read, so an error leaves them as they were. Names must match the table exactly, including case;
// an unknown name is skipped.
RECERR kRecGetBarTypes(int sid, int flags[]) {
  using namespace quenbase;
  if (!flags) return API_PARAMETER_ERR;
  std::string text;
  RECERR rc = GetSessionText(sid, kBarTypesSetting, text);
  if (rc != REC_OK) return rc;
  std::fill(flags, flags + kBarTypeCount, 0);
  for (const std::string& name : SplitList(text, ','))
    for (int type = 0; type < kBarTypeCount; ++type)
      if (name == kBarTypes[type].name) flags[type] = 1;
  return REC_OK;
}

// Here any nonzero flag enables a type, while ReadBarcodes tests for exactly 1. A flag of 2 is
// stored as the type's name and so comes back from kRecGetBarTypes as 1.
RECERR kRecSetBarTypes(int sid, const int flags[]) {
  using namespace quenbase;
  if (!flags) return API_PARAMETER_ERR;
  std::vector<std::string> names;
  for (int type = 0; type < kBarTypeCount; ++type)
    if (flags[type] != 0) names.emplace_back(kBarTypes[type].name);
  return SetSessionText(sid, kBarTypesSetting, JoinList(names, ','));
}

// The name handed out is a literal of the static table, so the caller must not free it; a number
// out of range leaves a null name.
RECERR kRecGetBarTypeName(int type, const char** name) {
  using namespace quenbase;
  if (!name) return API_PARAMETER_ERR;
  *name = nullptr;
  if (type < 0 || type >= kBarTypeCount) return API_PARAMETER_ERR;
  *name = kBarTypes[type].name;
  return REC_OK;
}
