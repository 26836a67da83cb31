// The page-reading options of a session and the rejection symbols.
#include "PageReading.h"

#include "Quenbase.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

constexpr int kFilterPlus = 32;  // FILTER_PLUS: the FilterPlus letters as well
constexpr int kFilterDigits = 1;

// Filling methods (FILLINGMETHOD) and recognition modules (RECOGNITIONMODULE) that read
// numerals only: hand-printed, dot-matrix and dashed digits, magnetic ink; and the one that
// reads nothing.
constexpr int kHandprint = 5, kMicr = 10, kDotDigit = 12, kDashDigit = 13, kNoOcr = 16;
constexpr int kHandprintModule = 6;

bool ReadsNumerals(int filling, int module) {
  return filling == kHandprint || filling == kMicr || filling == kDotDigit || filling == kDashDigit ||
         module == kHandprintModule;
}

// Tesseract's page segmentation modes used.
constexpr int kAutomatic = 3, kOneColumn = 4, kOneBlock = 6, kSparseText = 11;

// DCM_AUTO reads the page's own layout, one column when the column behaviour says so (1);
// DCM_STANDARD reads the page as one block of text, DCM_LEGACY as sparse text found
// anywhere, in no particular order.
int Segmentation(int sid) {
  int method = 0, description = 0;
  kRecGetDecompMethod(sid, &method);
  kRecGetPageDescription(sid, &description);
  switch (method) {
    case 1: return kOneBlock;
    case 2: return kSparseText;
    default: return (description & 0xFF) == 1 ? kOneColumn : kAutomatic;
  }
}

std::string Letters(RECERR (*read)(int, LPWSTR, int), int sid) {
  char16_t text[2048] = {};
  return read(sid, text, 2048) == REC_OK ? tav::ToUtf8(text) : std::string();
}

}  // namespace

PageReadingOptions PageReadingOf(int sid) {
  PageReadingOptions options;
  options.segmentation = Segmentation(sid);
  kRecGetDefaultFilter(sid, &options.filter);
  int filling = 0, module = 0;
  kRecGetDefaultFillingMethod(sid, &filling);
  kRecGetDefaultRecognitionModule(sid, &module);
  options.readNothing = filling == kNoOcr;
  if (ReadsNumerals(filling, module) && !(options.filter & 63)) options.filter = kFilterDigits;
  if (options.filter & kFilterPlus) options.extraLetters = Letters(kRecGetFilterPlus, sid);
  options.extraLetters += Letters(kRecGetLanguagesPlus, sid);
  kRecGetRMTradeoff(sid, &options.tradeOff);
  int tables = 0;
  kRecGetNongriddedTableDetect(sid, &tables);
  options.tables = tables != 0;
  return options;
}

void PutRejectionSymbols(int sid, PageResults& results) {
  WCHAR rejection = 0, missing = 0;
  kRecGetRejectionSymbol(sid, &rejection);
  kRecGetMissingSymbol(sid, &missing);
  for (REC_LETTERITEM& letter : results.letters) {
    REC_LETTER& info = letter.info;
    if (info.code == u' ' || info.code == 0 || (info.dataBits & kLetterCertainWord)) continue;
    if (info.code == 0xFFFD && missing) info.code = missing;
    else if (info.confidence < kRejectionConfidence && rejection) info.code = rejection;
  }
}

}  // namespace quenbase
