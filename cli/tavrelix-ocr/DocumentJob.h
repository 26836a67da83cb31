// One input file recognised as one document: added, loaded, recognised, converted, removed.
#pragma once

#include <string>

#include "DocumentSettings.h"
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
  // threads: the recognitions of the whole engine at once (OCRThreadCount, engine-wide);
  // settings: document properties put into each document before it loads, or null.
  DocumentJob(IEngine* engine, IConverter* converter, const PageCleaning& cleaning, LONG threads,
              const PropertySettings* settings = nullptr)
      : m_engine(engine), m_converter(converter), m_cleaning(cleaning), m_threads(threads), m_settings(settings) {}

  // Recognises input and writes the converter's output to target.
  JobResult Run(const std::string& input, const std::string& target) const;

  // A new document of documents with the batch's settings, ready to load its pages; refused
  // names the setting the document refused, if one did. The document, once added, is handed
  // out even when a setting failed: the caller removes it.
  HRESULT NewDocument(IDocuments* documents, IDocument** document, std::string& refused) const;

 private:
  IEngine* m_engine;
  IConverter* m_converter;
  PageCleaning m_cleaning;
  LONG m_threads;
  const PropertySettings* m_settings;
};

}  // namespace ocr
