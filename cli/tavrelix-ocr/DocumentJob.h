// One input file recognised as one document: added, loaded, recognised, converted, removed.
#pragma once

#include <string>

#include "PageCleaning.h"
#include "Tavrelix.h"

namespace ocr {

struct JobResult {
  bool ok = false;
  std::string error;  // the server's description of what failed
  LONG pages = 0;
};

class DocumentJob {
 public:
  // threads: the recognitions of the whole engine at once (OCRThreadCount, engine-wide).
  DocumentJob(IEngine* engine, IConverter* converter, const PageCleaning& cleaning, LONG threads)
      : m_engine(engine), m_converter(converter), m_cleaning(cleaning), m_threads(threads) {}

  // Recognises input and writes the converter's output to target.
  JobResult Run(const std::string& input, const std::string& target) const;

 private:
  IEngine* m_engine;
  IConverter* m_converter;
  PageCleaning m_cleaning;
  LONG m_threads;
};

}  // namespace ocr
