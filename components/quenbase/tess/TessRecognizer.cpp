// A started Tesseract recogniser.
#include "TessRecognizer.h"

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

RECERR TessRecognizer::Start(const std::string& dataPath, const std::string& languages) {
  if (!HasLanguageData(dataPath, languages)) return OCR_LANGUAGE_ERR;
  SilenceMessagesOnce();
  if (m_api.Init(dataPath.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return OCR_RECOGNITION_ERR;
  m_api.SetVariable("lstm_choice_mode", "2");  // alternatives per letter for the guesses
  m_api.SetPageSegMode(tesseract::PSM_AUTO);
  return REC_OK;
}

template <class Read>
RECERR TessRecognizer::Pass(const RecognitionRequest& request, Read&& read) {
  tesseract::ETEXT_DESC monitor;
  monitor.set_deadline_msecs(request.timeOut);
  int failed = m_api.Recognize(&monitor);
  if (request.timeOut > 0 && monitor.deadline_exceeded()) return API_TIMEOUT_ERR;
  if (failed != 0) return OCR_RECOGNITION_ERR;
  std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
  if (it) read(*it);
  return REC_OK;
}

RECERR TessRecognizer::Recognize(const RecognitionRequest& request, PageResults& results) {
  m_api.SetImage(request.picture);
  m_api.SetSourceResolution(pixGetXRes(request.picture));
  RECERR rc = REC_OK;
  if (request.zones) {
    rc = ReadZones(request, results);
  } else {
    TessPageReader reader(request);
    rc = Pass(request, [&](tesseract::ResultIterator& it) { reader.Read(it, results); });
    if (rc == REC_OK) reader.Finish(results);
  }
  m_api.Clear();  // the page's data goes; the languages stay loaded
  return rc;
}

namespace {

constexpr int32_t kNoOcr = 1 << 16;  // FM_NO_OCR

// The letters a filter lets through ("" for all).
std::string Allowed(int32_t filter) {
  std::string letters;
  if (filter & 1) letters += "0123456789";
  if (filter & 2) letters += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (filter & 4) letters += "abcdefghijklmnopqrstuvwxyz";
  if (filter & 8) letters += ".,;:!?'\"()-";
  if (filter & 16) letters += "+*/=%$&#@<>[]{}|\\^~_";
  return letters;
}

}  // namespace

RECERR TessRecognizer::ReadZones(const RecognitionRequest& request, PageResults& results) {
  TessPageReader reader(request);
  const int width = static_cast<int>(pixGetWidth(request.picture)), height = static_cast<int>(pixGetHeight(request.picture));
  m_api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  RECERR rc = REC_OK;
  for (int i = 0; i < request.zoneCount && rc == REC_OK; ++i) {
    const REC_READZONE& zone = request.zones[i];
    results.zones.push_back(REC_ZONE{zone.box, zone.type, 0, 0});
    // The box held to the image; an empty one, or a zone that is not text, reads nothing.
    const int left = std::clamp(static_cast<int>(zone.box.left), 0, width);
    const int top = std::clamp(static_cast<int>(zone.box.top), 0, height);
    const int right = std::clamp(static_cast<int>(zone.box.right), left, width);
    const int bottom = std::clamp(static_cast<int>(zone.box.bottom), top, height);
    if (right - left < 2 || bottom - top < 2 || zone.type == WT_IGNORE || zone.type == WT_GRAPHIC ||
        (zone.filling & kNoOcr))
      continue;
    m_api.SetVariable("tessedit_char_whitelist", Allowed(zone.filter).c_str());
    m_api.SetRectangle(left, top, right - left, bottom - top);
    rc = Pass(request, [&](tesseract::ResultIterator& it) { reader.ReadZone(it, results, i); });
  }
  m_api.SetVariable("tessedit_char_whitelist", "");
  m_api.SetPageSegMode(tesseract::PSM_AUTO);
  if (rc == REC_OK) reader.Finish(results);
  return rc;
}

}  // namespace quenbase
