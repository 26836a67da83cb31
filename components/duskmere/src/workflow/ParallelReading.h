// Reads the engine images of a run's pages on several threads ahead of the run's thread,
// which waits for each page in page order and takes its results into the hub page there:
// the hub pages, their events and the run's page boundaries stay on the run's thread and in
// page order, as when the pages are read one after another. At most `threads` pages are read
// at once and at most twice that many wait, read, to be taken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "../ZoneReading.h"

namespace duskmere::workflow {

class ParallelReading {
 public:
  ParallelReading(int session, std::vector<ZoneReading::Request>& requests, size_t threads);
  // Lets no further page begin, and waits for those being read.
  ~ParallelReading();
  ParallelReading(const ParallelReading&) = delete;
  ParallelReading& operator=(const ParallelReading&) = delete;

  // Waits until page index is read (indices asked in order) and gives its result.
  HRESULT Wait(size_t index);

 private:
  void Work();

  const int m_session;
  std::vector<ZoneReading::Request>& m_requests;  // each read by one thread, then taken
  const size_t m_window;
  std::vector<HRESULT> m_results;
  std::vector<char> m_done;
  std::mutex m_lock;
  std::condition_variable m_changed;
  size_t m_next = 0;   // the next page to begin
  size_t m_taken = 0;  // pages the run's thread has asked for
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace duskmere::workflow
