// The page-reading options of a session and the rejection symbols.
#include "PageReading.h"

#include "Quenbase.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

constexpr int kFilterPlus = 32;  // FILTER_PLUS: the FilterPlus letters as well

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
