// A started Tesseract recogniser.
#include "TessRecognizer.h"

#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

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
  m_api.SetVariable("lstm_choice_mode", "2");  // alternatives per letter for the guesses
  m_api.SetPageSegMode(tesseract::PSM_AUTO);
  return REC_OK;
}

RECERR TessRecognizer::Recognize(const RecognitionRequest& request, PageResults& results) {
  m_api.SetImage(request.picture);
  m_api.SetSourceResolution(pixGetXRes(request.picture));
  tesseract::ETEXT_DESC monitor;
  monitor.set_deadline_msecs(request.timeOut);
  int failed = m_api.Recognize(&monitor);
  RECERR rc = REC_OK;
  if (request.timeOut > 0 && monitor.deadline_exceeded()) {
    rc = API_TIMEOUT_ERR;
  } else if (failed != 0) {
    rc = OCR_RECOGNITION_ERR;
  } else {
    std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
    TessPageReader reader(request);
    if (it) reader.Read(*it, results);
  }
  m_api.Clear();  // the page's data goes; the languages stay loaded
  return rc;
}

}  // namespace quenbase
