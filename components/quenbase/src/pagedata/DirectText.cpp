// Direct text output: the letters of recognised engine pages written straight to a file,
// without the hub's converters. The searchable PDF and the hOCR formats go through the
// converters' own writers, fed with a view of the engine pages.
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DocumentView.h"
#include "EngineHandles.h"
#include "HocrWriter.h"
#include "PdfWriter.h"
#include "Quenbase.h"
#include "SessionNumbers.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

// A session's stored format number picks one of two paths in kRecConvert2DTXTW. The PDF formats
// and DTXT_XMLCOORD gather the pages in a PagesView and hand it to a writer, while the other
// formats build the whole output in memory and open the file last, so a bad page handle is
// reported before the target is touched. On both paths pages keep the order of the caller's array,
// and a page without results adds no text.
constexpr int kLastFormat = DTXT_IOTPDF_MRC;

// unique_ptr skips the deleter for null, so a failed fopen never reaches fclose. The result of
// fclose is lost here, which is why the success path closes the file by hand.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// With paragraphs set, a letter carrying both end flags is followed by two newlines, which leaves
// a blank line between paragraphs; without it the same letter gets one.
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
  // Does nothing for an empty word, so a space that follows an end-of-word letter writes no empty
  // row. The page number written is the position in the caller's array, from 0.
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
    // An item with a space count only ends the word; its own code is not added.
    if (item.spaceCount > 0) {
      flush();
      continue;
    }
    const RECT letter{l.left, l.top, l.left + l.width, l.top + l.height};
    // The first letter replaces the box left over from the previous word, and later ones widen it:
    // letters spanning 10 to 18 and 20 to 30 give left 10, width 20.
    box = word.empty() ? letter
                       : RECT{std::min(box.left, letter.left), std::min(box.top, letter.top),
                              std::max(box.right, letter.right), std::max(box.bottom, letter.bottom)};
    word += static_cast<char16_t>(l.code);
    confidence = std::min(confidence, static_cast<int>(l.confidence));
    if (l.dataBits & (kLetterEndOfWord | kLetterEndOfLine)) flush();
  }
  // The last word may carry no end flag.
  flush();
}

bool IsPdf(int format) { return format == DTXT_PDFIOT || format == DTXT_IOTPDF || format == DTXT_IOTPDF_MRC; }

// The writers' view of the engine pages: their current pictures (PDF only), resolutions,
// OCR zones and letters. Owns the picture copies; the letters' guesses point into the
// results it holds.
class PagesView {
 public:
  PagesView() = default;
  // A copy would destroy the same pictures twice.
  PagesView(const PagesView&) = delete;
  PagesView& operator=(const PagesView&) = delete;
  ~PagesView() {
    for (duskmere::writers::PageView& page : m_view.pages)
      if (page.image) pixDestroy(&page.image);
  }

  // The page entry is appended before anything can fail, so after an error the view holds a
  // partial page and must not be written.
  RECERR Add(EngineImage& image, bool withPicture) {
    duskmere::writers::PageView& page = m_view.pages.emplace_back();
    RECERR rc = image.WithVariant(II_CURRENT, [&](PIX* picture) {
      page.width = pixGetWidth(picture);
      page.height = pixGetHeight(picture);
      // A picture without a resolution counts as 300 dpi, and a missing vertical value follows the
      // horizontal one. Both are therefore above zero when Twips divides by them.
      page.xDpi = pixGetXRes(picture) > 0 ? pixGetXRes(picture) : 300;
      page.yDpi = pixGetYRes(picture) > 0 ? pixGetYRes(picture) : page.xDpi;
      if (withPicture) page.image = pixCopy(nullptr, picture);  // the page may change while writing
    });
    if (rc != REC_OK) return rc;
    if (withPicture && !page.image) return MEM_ALLOCATION_ERR;
    auto results = image.Results();
    if (!results) return REC_OK;  // a page never recognised has no text
    for (const REC_ZONE& zone : results->zones) {
      duskmere::writers::ZoneView& view = page.zones.emplace_back();
      view.type = static_cast<uint32_t>(zone.type);
      // Zones are converted to twips, while the letter boxes below are copied unscaled.
      view.rect = {Twips(zone.box.left, page.xDpi), Twips(zone.box.top, page.yDpi), Twips(zone.box.right, page.xDpi),
                   Twips(zone.box.bottom, page.yDpi)};
    }
    const std::u16string_view texts(results->texts);
    for (const REC_LETTERITEM& item : results->letters) {
      duskmere::writers::LetterView& view = page.letters.emplace_back();
      const REC_LETTER& l = item.info;
      view.info = {l.left, l.top, l.width, l.height, l.base, l.code, l.confidence, l.fontSize,
                   static_cast<uint32_t>(l.fontBits), static_cast<uint32_t>(l.dataBits), l.language, l.language2,
                   static_cast<uint32_t>(l.foreColor), static_cast<uint32_t>(l.backColor)};
      // A zone number outside this page's list becomes -1, so a writer never gets an index past
      // the zones.
      view.zone = item.zone >= 0 && static_cast<size_t>(item.zone) < page.zones.size() ? item.zone : -1;
      // Both numbers are widened before the addition so that the sum cannot overflow an int.
      if (item.guessFirst >= 0 && item.guessCount > 0 &&
          static_cast<size_t>(item.guessFirst) + static_cast<size_t>(item.guessCount) <= texts.size())
        view.guesses = texts.substr(static_cast<size_t>(item.guessFirst), static_cast<size_t>(item.guessCount));
    }
    // Keeps the text behind the guesses alive as long as the view; moving the shared pointer does
    // not move the results themselves.
    m_results.push_back(std::move(results));
    return REC_OK;
  }

  const duskmere::writers::DocumentView& View() const { return m_view; }

 private:
  static int32_t Twips(int32_t pixels, int32_t dpi) {
    // The product needs 64 bits beyond 1,491,308 pixels. For example, 150 pixels at 300 dpi give
    // 150 * 1440 / 300 = 720.
    return static_cast<int32_t>(static_cast<int64_t>(pixels) * 1440 / dpi);
  }

  duskmere::writers::DocumentView m_view;
  std::vector<std::shared_ptr<const PageResults>> m_results;
};

// The searchable PDF or the hOCR file of the pages.
RECERR WriteWithConverter(int format, const HPAGE* pages, int count, LPCWSTR fileName) {
  const bool pdf = IsPdf(format);
  PagesView view;
  for (int p = 0; p < count; ++p) {
    auto image = EngineHandles::Images().Find(pages[p]);
    if (!image) return API_PARAMETER_ERR;
    RECERR rc = view.Add(*image, pdf);
    if (rc != REC_OK) return rc;
  }
  const duskmere::writers::WriterOptions options;
  const std::string target = tav::ToUtf8(fileName);
  const duskmere::writers::WriteResult written =
      pdf ? duskmere::writers::PdfWriter(true).Write(view.View(), options, target)
          : duskmere::writers::HocrWriter().Write(view.View(), options, target);
  if (written.Ok()) return REC_OK;
  // Memory and argument failures keep their meaning; every other writer failure is reported as a
  // write error.
  if (written.code == E_OUTOFMEMORY) return MEM_ALLOCATION_ERR;
  return written.code == E_INVALIDARG ? API_PARAMETER_ERR : IMF_WRITE_ERR;
}

}  // namespace
}  // namespace quenbase

RECERR kRecSetDTXTFormat(int sid, int format) {
  using namespace quenbase;
  if (format < DTXT_TXTS || format > kLastFormat) return API_PARAMETER_ERR;
  int milliseconds = 0;
  // Called only for its return code: a session it rejects gets no format stored. The time itself
  // is not used.
  RECERR rc = kRecGetTimeOut(sid, &milliseconds);
  if (rc == REC_OK) SessionNumbers::DirectTextFormat().Set(sid, format);
  return rc;
}

RECERR kRecGetDTXTFormat(int sid, int* format) {
  using namespace quenbase;
  if (!format) return API_PARAMETER_ERR;
  int milliseconds = 0;
  RECERR rc = kRecGetTimeOut(sid, &milliseconds);
  // On failure the caller's value stays as it was.
  if (rc == REC_OK) *format = SessionNumbers::DirectTextFormat().Get(sid);
  return rc;
}

RECERR kRecConvert2DTXTW(int sid, const HPAGE* pages, int count, LPCWSTR fileName) {
  using namespace quenbase;
  if (!pages || count < 1 || !fileName || !*fileName) return API_PARAMETER_ERR;
  int format = 0;
  RECERR rc = kRecGetDTXTFormat(sid, &format);
  if (rc != REC_OK) return rc;
  if (IsPdf(format) || format == DTXT_XMLCOORD) return WriteWithConverter(format, pages, count, fileName);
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
      // The file holds the in-memory bytes of REC_LETTER, so changing that struct's fields or
      // padding changes the file format.
      for (const REC_LETTERITEM& item : results->letters)
        out.append(reinterpret_cast<const char*>(&item.info), sizeof item.info);
    } else {
      AddText(*results, format == DTXT_TXTF, text);
    }
  }
  // Only the plain text formats fill text, so rows or records already in out are not overwritten.
  if (!text.empty()) out = tav::ToUtf8(text);
  // Binary mode keeps the newlines as built. An empty result still creates or empties the file.
  FilePtr file(std::fopen(tav::ToUtf8(fileName).c_str(), "wb"));
  if (!file) return IMF_OPEN_ERR;
  if (!out.empty() && std::fwrite(out.data(), 1, out.size(), file.get()) != out.size()) return IMF_WRITE_ERR;
  // Buffered data may fail only on closing, so this result counts. The release stops FilePtr from
  // closing the file again.
  return std::fclose(file.release()) == 0 ? REC_OK : IMF_WRITE_ERR;
}
