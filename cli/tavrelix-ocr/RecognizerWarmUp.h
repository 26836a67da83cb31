// Starts the recognisers a batch will use while its first documents load their files: on a
// thread of its own, a document of the batch's settings recognises one small blank page per
// recogniser, its pages at once, and reads nothing on them. The engine keeps the started
// recognisers for the batch's pages: a page that finds none idle waits for a place among the
// batch's recognitions, which the starts hold, or starts its own while its layout is
// analysed.
#pragma once

#include <thread>

#include "DocumentJob.h"
#include "Tavrelix.h"
#include "atl/atl.h"

namespace ocr {

class RecognizerWarmUp {
 public:
  // Starts count recognisers (none for 0) with the settings of job's documents.
  RecognizerWarmUp(IEngine* engine, const DocumentJob& job, size_t count);
  RecognizerWarmUp(const RecognizerWarmUp&) = delete;
  RecognizerWarmUp& operator=(const RecognizerWarmUp&) = delete;
  // Waits for the starts still running.
  ~RecognizerWarmUp();

 private:
  // A failure is left to the batch's own documents to report.
  void Start(size_t count);

  IEngine* m_engine;
  const DocumentJob& m_job;
  std::thread m_thread;
};

}  // namespace ocr
