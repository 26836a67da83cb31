/*
 * Worker threads claim page indices in rising order and hold back once they are a window ahead of
 * the pages asked for. Wait moves that window on and hands back the page's stored result, with
 * counters and results shared under one lock.
 */
#include "ParallelReading.h"

#include "Quenbase.h"

namespace duskmere::workflow {

ParallelReading::ParallelReading(int session, std::vector<ZoneReading::Request>& requests, size_t threads)
    : m_session(session),
      m_requests(requests),
      m_window(2 * threads),
      m_results(requests.size(), S_OK),
      m_done(requests.size(), 0) {
  // With 4 threads the window is 8: pages 0 to 7 may begin before the first Wait, and Wait(0) lets
  // page 8 begin.
  for (size_t t = 0; t < threads; ++t) m_threads.emplace_back([this] { Work(); });
}

ParallelReading::~ParallelReading() {
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
  }
  m_changed.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void ParallelReading::Work() {
  kSetSID(m_session);
  std::unique_lock guard(m_lock);
  for (;;) {
    m_changed.wait(guard, [&] {
      return m_stopping || m_next >= m_requests.size() || m_next < m_taken + m_window;
    });
    if (m_stopping || m_next >= m_requests.size()) return;
    const size_t index = m_next++;
    // Reads overlap only because the lock is dropped here; the index is already claimed, so no
    // other worker takes this request.
    guard.unlock();
    const HRESULT hr = ZoneReading::Read(m_session, m_requests[index]);
    guard.lock();
    m_results[index] = hr;
    m_done[index] = 1;
    m_changed.notify_all();
  }
}

HRESULT ParallelReading::Wait(size_t index) {
  std::unique_lock guard(m_lock);
  m_taken = index + 1;
  m_changed.notify_all();
  m_changed.wait(guard, [&] { return m_done[index] != 0; });
  return m_results[index];
}

}  // namespace duskmere::workflow
