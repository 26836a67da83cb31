// Page orientation by Tesseract.
#include "TessOrientation.h"

#include <filesystem>

namespace quenbase {
namespace {

// The least orientation confidence taken as an answer: below it the page's text is too
// little or too unlike letters to tell.
constexpr float kLeastConfidence = 2.0f;

}  // namespace

TessOrientation& TessOrientation::Instance() {
  // Built on the first call; the language makes this initialisation happen once even when several
  // threads arrive together.
  static TessOrientation detectors;
  return detectors;
}

RECERR TessOrientation::Take(const std::string& dataPath, Detector& detector) {
  {
    // The lock covers only the idle list. A new detector is started after it is released, so a
    // slow start does not hold up other pages.
    std::lock_guard guard(m_lock);
    if (!m_idle.empty()) {
      detector = std::move(m_idle.back());
      m_idle.pop_back();
      return REC_OK;
    }
  }
  std::error_code error;
  // Checked ahead of Init, so that missing data is told apart from a detector that fails to start.
  if (!std::filesystem::is_regular_file(dataPath + "/osd.traineddata", error)) return OCR_LANGUAGE_ERR;
  detector = std::make_unique<tesseract::TessBaseAPI>();
  if (detector->Init(dataPath.c_str(), "osd", tesseract::OEM_TESSERACT_ONLY) != 0) return OCR_RECOGNITION_ERR;
  detector->SetPageSegMode(tesseract::PSM_OSD_ONLY);
  return REC_OK;
}

void TessOrientation::GiveBack(Detector detector) {
  // Drops the page's picture and results but keeps the loaded data. No lock is needed yet, as this
  // call still owns the detector alone.
  detector->Clear();
  std::lock_guard guard(m_lock);
  m_idle.push_back(std::move(detector));
}

RECERR TessOrientation::Detect(const std::string& dataPath, PIX* picture, int* quarters) {
  *quarters = 0;
  Detector detector;
  RECERR rc = Take(dataPath, detector);
  if (rc != REC_OK) return rc;
  detector->SetImage(picture);
  // Tesseract wants the resolution after the image, not before it.
  detector->SetSourceResolution(pixGetXRes(picture));
  int degrees = 0;
  float confidence = 0, scriptConfidence = 0;
  const char* scriptName = nullptr;
  // A turn of 270 degrees gives 3. A failed or unsure detection leaves 0 and still counts as
  // REC_OK.
  if (detector->DetectOrientationScript(&degrees, &confidence, &scriptName, &scriptConfidence) &&
      confidence >= kLeastConfidence)
    *quarters = (degrees / 90) % 4;
  GiveBack(std::move(detector));
  return REC_OK;
}

}  // namespace quenbase
