// Starts the recognisers a batch will use while its first documents load their files: on a
// thread of its own, a document of the batch's settings recognises one small blank page per
// recogniser, its pages at once, and reads nothing on them. The engine keeps the started
// recognisers for the batch's pages; a document waits for them before its recognition, so
// that it takes a started one rather than starting another.
#pragma once

#include <latch>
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

  // Counted down when the starts have ended, started or failed.
  const std::latch& Started() const { return m_started; }

 private:
  // A failure is left to the batch's own documents to report.
  void Start(size_t count);

  IEngine* m_engine;
  const DocumentJob& m_job;
  std::latch m_started;
  std::thread m_thread;
};

}  // namespace ocr
