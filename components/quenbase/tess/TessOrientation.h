// Page orientation by Tesseract's orientation and script detection (osd.traineddata, the
// legacy engine). Started detectors are kept for the next pages, one per page at a time.
#pragma once

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Quenbase.h"

namespace quenbase {

class TessOrientation {
 public:
  static TessOrientation& Instance();

  // The clockwise quarter turns (0 to 3) that the picture's text is turned by, 0 when the
  // detector is not sure; OCR_LANGUAGE_ERR when osd.traineddata is missing in dataPath.
  RECERR Detect(const std::string& dataPath, PIX* picture, int* quarters);

 private:
  using Detector = std::unique_ptr<tesseract::TessBaseAPI>;
  RECERR Take(const std::string& dataPath, Detector& detector);
  void GiveBack(Detector detector);

  std::mutex m_lock;
  std::vector<Detector> m_idle;
};

}  // namespace quenbase
