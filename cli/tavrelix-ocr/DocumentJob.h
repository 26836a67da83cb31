// One input file recognised as one document: added, loaded, recognised, converted, removed.
#pragma once

#include <string>

#include "DocumentSettings.h"
#include "Tavrelix.h"

namespace ocr {

struct JobResult {
  bool ok = false;
  std::string error;  // the server's description of what failed
  LONG pages = 0;
};

class DocumentJob {
 public:
  DocumentJob(IEngine* engine, IConverter* converter, const PropertySettings* settings = nullptr)
      : m_engine(engine), m_converter(converter), m_settings(settings) {}

  // Recognises input and writes the converter's output to target.
  JobResult Run(const std::string& input, const std::string& target) const;

 private:
  IEngine* m_engine;
  IConverter* m_converter;
  const PropertySettings* m_settings;  // put into each document before it loads
};

}  // namespace ocr
