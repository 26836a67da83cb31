// A started Tesseract recogniser.
#include "TessRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>

#include "TessPageReader.h"

namespace quenbase {
namespace {

bool HasLanguageData(const std::string& dataPath, const std::string& languages) {
  std::istringstream list(languages);
  std::string language;
  bool any = false;
  while (std::getline(list, language, '+')) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(dataPath + "/" + language + ".traineddata", error)) return false;
    any = true;
  }
  return any;
}

// Tesseract's messages are not the caller's. "debug_file" is one of its process-wide
// parameters: written once, before the first recogniser starts, so that recognisers
// starting on several threads at once only read it.
void SilenceMessagesOnce() {
  static std::once_flag once;
  std::call_once(once, [] { tesseract::TessBaseAPI().SetVariable("debug_file", "/dev/null"); });
}

}  // namespace

TessRecognizer::~TessRecognizer() { m_api.End(); }

RECERR TessRecognizer::Start(const std::string& dataPath, const std::string& languages, const std::string& userWords) {
  if (!HasLanguageData(dataPath, languages)) return OCR_LANGUAGE_ERR;
  SilenceMessagesOnce();
  // The user words are read when the recogniser starts.
  std::vector<std::string> names, values;
  if (!userWords.empty()) {
    names.emplace_back("user_words_file");
    values.push_back(userWords);
  }
  if (m_api.Init(dataPath.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
    return OCR_RECOGNITION_ERR;
  // Alternatives per letter for the guesses: those of the recogniser's own decoding, and
  // one more decoding with each letter's best excluded, so every letter has its runner-up.
  // Each further decoding costs as much again (5, the default, adds a tenth to the page)
  // for more candidates the recogniser gives no confidence at all.
  m_api.SetVariable("lstm_choice_mode", "2");
  m_api.SetVariable("lstm_choice_iterations", "1");
  m_api.SetPageSegMode(tesseract::PSM_AUTO);
  return REC_OK;
}

namespace {

// Pages at least this tall are mostly columns of many lines, read in bands.
constexpr int kCheapLayoutInches = 6;

// The layout of a page read in bands is wanted for its blocks and the gaps between its lines,
// which show as well at half the resolution, at a quarter of the cost: a page of at least
// twice this resolution is laid out halved. Each band is read at the page's own resolution.
constexpr int kLayoutDpi = 150;

// The page at half its size for the layout: 1-bit pages keep a pixel black where any of its
// four was, so thin strokes and gaps stay; grey and colour pages are averaged.
PIX* HalvedForLayout(PIX* page) {
  PIX* plain = pixGetColormap(page) ? pixRemoveColormap(page, REMOVE_CMAP_BASED_ON_SRC) : pixClone(page);
  if (!plain) return nullptr;
  PIX* half = pixGetDepth(plain) == 1 ? pixReduceRankBinary2(plain, 1, nullptr)
              : pixGetDepth(plain) >= 8 ? pixScaleAreaMap2(plain) : nullptr;
  pixDestroy(&plain);
  if (half) pixSetResolution(half, pixGetXRes(page) / 2, pixGetYRes(page) / 2);
  return half;
}

// Moves the blocks and parts found on the halved page back onto the page itself.
void Doubled(std::vector<REC_ZONE>& blocks, std::vector<LayoutPart>& parts, int width, int height) {
  for (REC_ZONE& block : blocks) {
    block.box.left = std::min(2 * block.box.left, width);
    block.box.top = std::min(2 * block.box.top, height);
    block.box.right = std::min(2 * block.box.right, width);
    block.box.bottom = std::min(2 * block.box.bottom, height);
  }
  for (LayoutPart& part : parts) {
    part.top = std::min(2 * part.top, height);
    part.bottom = std::min(2 * part.bottom, height);
  }
}

// Tesseract's progress monitor, noting when the layout is done: the recogniser reports its
// progress from the first word it reads on.
struct TimedMonitor : tesseract::ETEXT_DESC {
  TimedMonitor() : started(std::chrono::steady_clock::now()), layoutDone(started) {
    progress_callback2 = &FirstWord;
  }
  static bool FirstWord(tesseract::ETEXT_DESC* monitor, int, int, int, int) {
    auto* self = static_cast<TimedMonitor*>(monitor);
    if (!self->reading) {
      self->reading = true;
      self->layoutDone = std::chrono::steady_clock::now();
    }
    return true;
  }
  std::chrono::steady_clock::time_point started, layoutDone;
  bool reading = false;
};

// Whether the first paragraph read goes on with one before it, as Tesseract's paragraph
// finder judges it (a "crown": its first line is flush where its paragraphs are indented).
bool ContinuesParagraph(tesseract::ResultIterator& it) {
  it.Begin();
  if (it.Empty(tesseract::RIL_PARA)) return false;
  tesseract::ParagraphJustification justification{};
  bool list = false, crown = false;
  int indent = 0;
  it.ParagraphInfo(&justification, &list, &crown, &indent);
  return crown;
}

}  // namespace

template <class Read>
RECERR TessRecognizer::Pass(const RecognitionRequest& request, PageResults& results, Read&& read) {
  TimedMonitor monitor;
  monitor.set_deadline_msecs(request.timeOut);
  int failed = m_api.Recognize(&monitor);
  if (request.timeOut > 0 && monitor.deadline_exceeded()) return API_TIMEOUT_ERR;
  if (failed != 0) return OCR_RECOGNITION_ERR;
  std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
  if (it) read(*it);
  // A page without words has spent all its time on the layout.
  const auto layoutDone = monitor.reading ? monitor.layoutDone : std::chrono::steady_clock::now();
  results.times.decomposition += Milliseconds(layoutDone - monitor.started);
  results.times.recognition += Milliseconds(std::chrono::steady_clock::now() - layoutDone);
  return REC_OK;
}

RECERR TessRecognizer::Recognize(const RecognitionRequest& request, PageResults& results) {
  m_api.SetVariable("thresholding_method", std::to_string(request.thresholding).c_str());
  m_api.SetImage(request.picture);
  m_api.SetSourceResolution(pixGetXRes(request.picture));
  RECERR rc = request.zones ? ReadZones(request, results) : request.block ? ReadBlock(request, results) : ReadPage(request, results);
  m_api.Clear();  // the page's data goes; the languages stay loaded
  return rc;
}

RECERR TessRecognizer::ReadPage(const RecognitionRequest& request, PageResults& results) {
  if (request.reading) ApplyPageOptions(m_api, *request.reading);
  TessPageReader reader(request);
  RECERR rc = Pass(request, results, [&](tesseract::ResultIterator& it) { reader.Read(it, results); });
  if (rc == REC_OK) reader.Finish(results);
  if (request.reading) ResetPageOptions();
  return rc;
}

namespace {

// Only the page's own layout (automatic or one column) is split into blocks; one block, a
// table, or sparse text, reads the whole page at once.
bool ReadsByLayout(const RecognitionRequest& request) {
  const int segmentation = request.reading ? request.reading->segmentation : tesseract::PSM_AUTO;
  return !request.zones && (segmentation == tesseract::PSM_AUTO || segmentation == tesseract::PSM_SINGLE_COLUMN);
}

// A table's cells are read better on the whole page, between its rule lines, and a page of
// one part is read whole: such a page keeps no blocks and no parts.
void KeepParts(std::vector<REC_ZONE>& blocks, std::vector<LayoutPart>& parts) {
  const bool table = std::any_of(blocks.begin(), blocks.end(), [](const REC_ZONE& b) { return b.type == WT_TABLE; });
  if (table || parts.size() < 2) {
    blocks.clear();
    parts.clear();
  }
}

}  // namespace

bool TessRecognizer::LaysOutAlone(const RecognitionRequest& request) {
  return ReadsByLayout(request) &&
         pixGetHeight(request.picture) >= kCheapLayoutInches * std::max(1, pixGetYRes(request.picture));
}

// The layout is wanted for the page's blocks and lines only: the cheap pitch model of CJK text
// spares the search for fixed-pitch lines, which the reading of each part does for its own
// lines, and a page of a high resolution is laid out halved. An analyser needs no language
// data, so it starts at once.
RECERR TessRecognizer::LayOut(const RecognitionRequest& request, PageResults& results, std::vector<REC_ZONE>& blocks,
                              std::vector<LayoutPart>& parts) {
  const auto started = std::chrono::steady_clock::now();
  SilenceMessagesOnce();
  tesseract::TessBaseAPI analyser;
  analyser.InitForAnalysePage();
  analyser.SetPageSegMode(tesseract::PSM_AUTO);
  const int width = static_cast<int>(pixGetWidth(request.picture)), height = static_cast<int>(pixGetHeight(request.picture));
  PIX* halved = pixGetXRes(request.picture) >= 2 * kLayoutDpi ? HalvedForLayout(request.picture) : nullptr;
  PIX* laidOut = halved ? halved : request.picture;
  analyser.SetVariable("thresholding_method", std::to_string(request.thresholding).c_str());
  analyser.SetVariable("textord_use_cjk_fp_model", "1");
  analyser.SetImage(laidOut);
  analyser.SetSourceResolution(pixGetXRes(laidOut));
  if (request.reading) ApplyPageOptions(analyser, *request.reading);
  std::unique_ptr<tesseract::PageIterator> layout(analyser.AnalyseLayout());
  if (layout) TessPageReader::Blocks(*layout, blocks, parts);
  layout.reset();
  analyser.End();
  if (halved) Doubled(blocks, parts, width, height);
  pixDestroy(&halved);
  KeepParts(blocks, parts);
  results.times.decomposition += Milliseconds(std::chrono::steady_clock::now() - started);
  return REC_OK;
}

RECERR TessRecognizer::ReadLayout(const RecognitionRequest& request, PageResults& results,
                                  std::vector<REC_ZONE>& blocks, std::vector<LayoutPart>& parts) {
  if (!ReadsByLayout(request)) {
    if (request.laidOut) request.laidOut(request.laidOutContext);
    return Recognize(request, results);
  }
  m_api.SetVariable("thresholding_method", std::to_string(request.thresholding).c_str());
  m_api.SetImage(request.picture);
  m_api.SetSourceResolution(pixGetXRes(request.picture));
  if (request.reading) ApplyPageOptions(m_api, *request.reading);
  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<tesseract::PageIterator> layout(m_api.AnalyseLayout());
  if (layout) TessPageReader::Blocks(*layout, blocks, parts);
  layout.reset();
  KeepParts(blocks, parts);
  results.times.decomposition += Milliseconds(std::chrono::steady_clock::now() - started);
  if (request.laidOut) request.laidOut(request.laidOutContext);
  RECERR rc = REC_OK;
  if (parts.empty()) {
    // The recogniser reads on the layout just analysed, its options still applied.
    TessPageReader reader(request);
    rc = Pass(request, results, [&](tesseract::ResultIterator& it) { reader.Read(it, results); });
    if (rc == REC_OK) reader.Finish(results);
  }
  if (request.reading) ResetPageOptions();
  m_api.Clear();
  return rc;
}

// The block, or its band of lines, is cut out of the page and read as a picture of its own
// (Tesseract misreads 1-bit pictures through SetRectangle), so that it is read alike
// whichever recogniser reads it. The layout's box is tight around the letters, which the
// recogniser misreads at a picture's edge: the cut-out takes a fiftieth of an inch of the page
// around the box (a band ends at its cuts between lines), and a white margin of a twentieth
// of an inch around that.
RECERR TessRecognizer::ReadBlock(const RecognitionRequest& request, PageResults& results) {
  const REC_ZONE& block = *request.block;
  const LayoutPart whole{0, block.box.top, block.box.bottom, true, true};
  const LayoutPart& band = request.part ? *request.part : whole;
  const int dpi = std::max(1, static_cast<int>(pixGetXRes(request.picture)));
  const int around = dpi / 50, margin = std::max(4, dpi / 20);
  const int width = static_cast<int>(pixGetWidth(request.picture)), height = static_cast<int>(pixGetHeight(request.picture));
  const int left = std::clamp(static_cast<int>(block.box.left) - around, 0, width);
  const int top = std::clamp(static_cast<int>(band.top) - (band.first ? around : 0), 0, height);
  const int right = std::clamp(static_cast<int>(block.box.right) + around, left, width);
  const int bottom = std::clamp(static_cast<int>(band.bottom) + (band.last ? around : 0), top, height);
  BOX* box = boxCreate(left, top, right - left, bottom - top);
  PIX* tight = box ? pixClipRectangle(request.picture, box, nullptr) : nullptr;
  boxDestroy(&box);
  PIX* part = tight ? pixAddBlackOrWhiteBorder(tight, margin, margin, margin, margin, L_GET_WHITE_VAL) : nullptr;
  pixDestroy(&tight);
  if (!part) return MEM_ALLOCATION_ERR;
  pixCopyResolution(part, request.picture);
  m_api.SetImage(part);
  m_api.SetSourceResolution(pixGetXRes(request.picture));
  if (request.reading) ApplyPageOptions(m_api, *request.reading);
  m_api.SetPageSegMode(block.type == WT_VERTTEXT ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_SINGLE_BLOCK);
  // Tesseract's search for fixed-pitch lines costs about a fourteenth of a page's reading,
  // while the recogniser reads each line whole and finds its spaces itself: the cheap pitch
  // model of CJK text spares the search.
  m_api.SetVariable("textord_use_cjk_fp_model", "1");
  TessPageReader reader(request);
  RECERR rc = Pass(request, results, [&](tesseract::ResultIterator& it) {
    reader.ReadBlock(it, results, block, left - margin, top - margin);
    if (request.continues && !band.first) *request.continues = ContinuesParagraph(it);
  });
  if (rc == REC_OK) reader.Finish(results);
  m_api.SetVariable("textord_use_cjk_fp_model", "0");
  ResetPageOptions();
  pixDestroy(&part);
  return rc;
}

namespace {

constexpr int32_t kNoOcr = 1 << 16;  // FM_NO_OCR

constexpr int32_t kFilterPlus = 32;

// The letters of a filter's classes.
std::string Allowed(int32_t filter) {
  std::string letters;
  if (filter & 1) letters += "0123456789";
  if (filter & 2) letters += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (filter & 4) letters += "abcdefghijklmnopqrstuvwxyz";
  if (filter & 8) letters += ".,;:!?'\"()-";
  if (filter & 16) letters += "+*/=%$&#@<>[]{}|\\^~_";
  return letters;
}

// The letters a zone's filter lets through ("" for all): its classes, and with FILTER_PLUS
// the session's extra characters. Hand print without a filter is read as numerals.
std::string ZoneAllowed(const REC_READZONE& zone, const char* plus) {
  const int32_t filter = zone.filter != 0 || !ReadsHandPrint(zone) ? zone.filter : 1;
  std::string letters;
  if (filter & kFilterPlus) letters += plus;
  return letters + Allowed(filter);
}

}  // namespace

// A filter lets its classes, the extra letters and the space through. A balanced or fast reading skips
// the second look at lines as white on black; a fast one also the letters' alternatives.
void TessRecognizer::ApplyPageOptions(tesseract::TessBaseAPI& api, const PageReadingOptions& options) {
  api.SetPageSegMode(static_cast<tesseract::PageSegMode>(options.segmentation));
  // The space stays allowed: without it the recogniser runs the words of a line together.
  if (options.filter & 63)
    api.SetVariable("tessedit_char_whitelist", (Allowed(options.filter) + options.extraLetters + " ").c_str());
  if (options.tradeOff >= 1) api.SetVariable("tessedit_do_invert", "0");
  if (options.tradeOff >= 2) api.SetVariable("lstm_choice_mode", "0");
  if (options.tables) api.SetVariable("textord_tablefind_recognize_tables", "1");
}

void TessRecognizer::ResetPageOptions() {
  m_api.SetPageSegMode(tesseract::PSM_AUTO);
  m_api.SetVariable("tessedit_char_whitelist", "");
  m_api.SetVariable("tessedit_do_invert", "1");
  m_api.SetVariable("lstm_choice_mode", "2");
  m_api.SetVariable("textord_tablefind_recognize_tables", "0");
}

// Each zone is read as a picture of its own: Tesseract misreads 1-bit pictures through
// SetRectangle, so the zone's part is cut out and its letters moved back onto the page.
RECERR TessRecognizer::ReadZones(const RecognitionRequest& request, PageResults& results) {
  TessPageReader reader(request);
  const int width = static_cast<int>(pixGetWidth(request.picture)), height = static_cast<int>(pixGetHeight(request.picture));
  // The pooled recogniser reads its next page as it read before, however this ends.
  struct Restore {
    tesseract::TessBaseAPI& api;
    ~Restore() {
      api.SetVariable("tessedit_char_whitelist", "");
      api.SetPageSegMode(tesseract::PSM_AUTO);
    }
  } restore{m_api};
  m_api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  RECERR rc = REC_OK;
  for (int i = 0; i < request.zoneCount && rc == REC_OK; ++i) {
    const REC_READZONE& zone = request.zones[i];
    results.zones.push_back(REC_ZONE{zone.box, zone.type, 0, 0});
    const std::string allowed = ZoneAllowed(zone, request.filterPlus ? request.filterPlus : "");
    // The box held to the image; an empty one, or a zone that is not text, reads nothing.
    const int left = std::clamp(static_cast<int>(zone.box.left), 0, width);
    const int top = std::clamp(static_cast<int>(zone.box.top), 0, height);
    const int right = std::clamp(static_cast<int>(zone.box.right), left, width);
    const int bottom = std::clamp(static_cast<int>(zone.box.bottom), top, height);
    if (right - left < 2 || bottom - top < 2 || zone.type == WT_IGNORE || zone.type == WT_GRAPHIC ||
        (zone.filling & kNoOcr) || ReadsBarcodes(zone) || ReadsMarks(zone) ||  // the engine's own readers
        (zone.filter != 0 && allowed.empty()))  // a filter that lets nothing through
      continue;
    BOX* box = boxCreate(left, top, right - left, bottom - top);
    PIX* part = box ? pixClipRectangle(request.picture, box, nullptr) : nullptr;
    boxDestroy(&box);
    if (!part) return MEM_ALLOCATION_ERR;
    pixCopyResolution(part, request.picture);
    // The space stays allowed: without it the recogniser runs the words of a line together.
    m_api.SetVariable("tessedit_char_whitelist", allowed.empty() ? "" : (allowed + " ").c_str());
    m_api.SetImage(part);
    m_api.SetSourceResolution(pixGetXRes(request.picture));
    rc = Pass(request, results, [&](tesseract::ResultIterator& it) { reader.ReadZone(it, results, i, left, top); });
    m_api.Clear();
    pixDestroy(&part);
  }
  if (rc == REC_OK) reader.Finish(results);
  return rc;
}

}  // namespace quenbase
