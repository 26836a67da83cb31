// Starts the recognisers a batch will use while its first documents load their files: each
// on its own thread, in a document of the batch's settings that recognises one small blank
// page and reads nothing on it. The engine keeps the started recognisers for the batch's
// pages; a document waits for them before its recognition, so that it takes a started one
// rather than starting another.
#pragma once

#include <latch>
#include <thread>
#include <vector>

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

  // Counted down as each start ends, started or failed.
  const std::latch& Started() const { return m_started; }

 private:
  // One blank page recognised in a document of its own. A failure is left to the batch's
  // own documents to report.
  void StartOne();

  IEngine* m_engine;
  const DocumentJob& m_job;
  ATL::CComPtr<IMemoryBitmap> m_blank;
  std::latch m_started;
  std::vector<std::thread> m_threads;
};

}  // namespace ocr
