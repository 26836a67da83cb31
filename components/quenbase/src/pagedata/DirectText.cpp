// Direct text output: the letters of recognised engine pages written straight to a file,
// without the hub's converters.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "EngineHandles.h"
#include "Quenbase.h"
#include "SessionNumbers.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

constexpr int kLastFormat = 7;  // DTXT_IOTPDF_MRC

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

void AddText(const PageResults& results, bool paragraphs, std::u16string& text) {
  for (const REC_LETTERITEM& item : results.letters) {
    text += static_cast<char16_t>(item.info.code);
    if (item.info.dataBits & kLetterEndOfLine) text += u'\n';
    if (paragraphs && (item.info.dataBits & kLetterEndOfParagraph)) text += u'\n';
  }
}

// One line per word: page, left, top, width, height, confidence (the lowest of its
// letters), text.
void AddWords(const PageResults& results, int page, std::string& out) {
  std::u16string word;
  RECT box{};
  int confidence = 100;
  auto flush = [&]() {
    if (word.empty()) return;
    out += std::to_string(page) + "," + std::to_string(box.left) + "," + std::to_string(box.top) + "," +
           std::to_string(box.right - box.left) + "," + std::to_string(box.bottom - box.top) + "," +
           std::to_string(confidence) + "," + tav::ToUtf8(word) + "\n";
    word.clear();
    confidence = 100;
  };
  for (const REC_LETTERITEM& item : results.letters) {
    const REC_LETTER& l = item.info;
    if (item.spaceCount > 0) {
      flush();
      continue;
    }
    const RECT letter{l.left, l.top, l.left + l.width, l.top + l.height};
    box = word.empty() ? letter
                       : RECT{std::min(box.left, letter.left), std::min(box.top, letter.top),
                              std::max(box.right, letter.right), std::max(box.bottom, letter.bottom)};
    word += static_cast<char16_t>(l.code);
    confidence = std::min(confidence, static_cast<int>(l.confidence));
    if (l.dataBits & (kLetterEndOfWord | kLetterEndOfLine)) flush();
  }
  flush();
}

}  // namespace
}  // namespace quenbase

RECERR kRecSetDTXTFormat(int sid, int format) {
  using namespace quenbase;
  if (format < DTXT_TXTS || format > kLastFormat) return API_PARAMETER_ERR;
  int milliseconds = 0;
  RECERR rc = kRecGetTimeOut(sid, &milliseconds);
  if (rc == REC_OK) SessionNumbers::DirectTextFormat().Set(sid, format);
  return rc;
}

RECERR kRecGetDTXTFormat(int sid, int* format) {
  using namespace quenbase;
  if (!format) return API_PARAMETER_ERR;
  int milliseconds = 0;
  RECERR rc = kRecGetTimeOut(sid, &milliseconds);
  if (rc == REC_OK) *format = SessionNumbers::DirectTextFormat().Get(sid);
  return rc;
}

RECERR kRecConvert2DTXTW(int sid, const HPAGE* pages, int count, LPCWSTR fileName) {
  using namespace quenbase;
  if (!pages || count < 1 || !fileName || !*fileName) return API_PARAMETER_ERR;
  int format = 0;
  RECERR rc = kRecGetDTXTFormat(sid, &format);
  if (rc != REC_OK) return rc;
  if (format != DTXT_TXTS && format != DTXT_TXTCSV && format != DTXT_TXTF && format != DTXT_BINARY)
    return IMG_FORMAT_ERR;
  std::string out;
  std::u16string text;
  for (int p = 0; p < count; ++p) {
    auto image = EngineHandles::Images().Find(pages[p]);
    if (!image) return API_PARAMETER_ERR;
    auto results = image->Results();
    if (!results) continue;  // a page never recognised adds nothing
    if (format == DTXT_TXTCSV) {
      AddWords(*results, p, out);
    } else if (format == DTXT_BINARY) {
      for (const REC_LETTERITEM& item : results->letters)
        out.append(reinterpret_cast<const char*>(&item.info), sizeof item.info);
    } else {
      AddText(*results, format == DTXT_TXTF, text);
    }
  }
  if (!text.empty()) out = tav::ToUtf8(text);
  FilePtr file(std::fopen(tav::ToUtf8(fileName).c_str(), "wb"));
  if (!file) return IMF_OPEN_ERR;
  if (!out.empty() && std::fwrite(out.data(), 1, out.size(), file.get()) != out.size()) return IMF_WRITE_ERR;
  return std::fclose(file.release()) == 0 ? REC_OK : IMF_WRITE_ERR;
}
