// The pool of started recognisers.
#include "RecognizerPool.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "QuenbaseSettings.h"

namespace quenbase {

// Lends started recognisers to callers and caps how many are out at once. A caller first gets a
// slot, counted in m_busy: Reserve waits for one, TryAcquire gives up. TakeIdle then reuses a
// recogniser with the same languages and words, or StartNew starts one. The lease's destructor
// returns it through GiveBack, which frees the slot and wakes a waiter.
RecognizerPool& RecognizerPool::Instance() {
  static RecognizerPool pool;
  return pool;
}

std::string RecognizerPool::DataPath() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  return prefix && *prefix ? prefix : "/usr/share/tesseract-ocr/5/tessdata";
}

int RecognizerPool::Threads() {
  static const HSETTING handle = [] {
    HSETTING found = 0;
    return kRecSettingGetHandle(0, "Kernel.RPPEx.RecThreadCount", &found, nullptr) == REC_OK ? found : 0;
  }();
  int threads = 0;
  // The value is read on each call, while the handle is looked up once. Zero, negative or
  // unreadable counts fall back to the cores, at least 1 because hardware_concurrency may return
  // 0.
  if (!handle || kRecSettingGetInt(0, handle, &threads) != REC_OK) threads = 0;
  if (threads > 0) return threads;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void RecognizerPool::Reserve() {
  std::unique_lock guard(m_lock);
  // While this count is above zero RoomHeld refuses, so TryAcquire cannot overtake a caller that
  // is waiting here.
  ++m_waiting;
  m_freed.wait(guard, [&] { return m_busy < Threads(); });
  --m_waiting;
  ++m_busy;
}

RECERR RecognizerPool::Acquire(const TessModuleEntry* entry, const std::string& languages,
                               const std::string& userWords, Lease& lease) {
  Reserve();
  return TakeIdle(entry, languages, userWords, lease) ? REC_OK : StartNew(languages, userWords, lease);
}

RECERR RecognizerPool::AcquireWhile(const TessModuleEntry* entry, const std::string& languages,
                                    const std::string& userWords, Lease& lease,
                                    const std::function<void()>& meanwhile) {
  Reserve();
  if (TakeIdle(entry, languages, userWords, lease)) {
    meanwhile();
    return REC_OK;
  }
  RECERR rc = REC_OK;
  std::jthread starter;
  try {
    // The thread writes rc and lease, so both are settled only after the join. If meanwhile
    // throws, starter is destroyed before rc and joins first.
    starter = std::jthread([&] { rc = StartNew(languages, userWords, lease); });
  } catch (const std::system_error&) {  // no thread to start it on: it starts first
    rc = StartNew(languages, userWords, lease);
  }
  meanwhile();
  if (starter.joinable()) starter.join();
  return rc;
}

bool RecognizerPool::TryAcquire(const TessModuleEntry* entry, const std::string& languages,
                                const std::string& userWords, Lease& lease) {
  {
    std::lock_guard guard(m_lock);
    if (!RoomHeld()) return false;
    // Counted under the same lock as the check: with a limit of 4 and 3 busy, a second caller sees
    // 4 and is refused.
    ++m_busy;
  }
  return TakeIdle(entry, languages, userWords, lease) || StartNew(languages, userWords, lease) == REC_OK;
}

bool RecognizerPool::Wanted() {
  std::lock_guard guard(m_lock);
  return m_waiting > 0;
}

bool RecognizerPool::HasRoom() {
  std::lock_guard guard(m_lock);
  return RoomHeld();
}

// The caller must hold m_lock.
bool RecognizerPool::RoomHeld() const { return m_busy < Threads() && m_waiting == 0; }

bool RecognizerPool::TakeIdle(const TessModuleEntry* entry, const std::string& languages,
                              const std::string& userWords, Lease& lease) {
  std::lock_guard guard(m_lock);
  m_entry = entry;
  lease.m_entry = entry;
  lease.m_key = languages + '\n' + userWords;
  lease.m_generation = m_generation;
  std::vector<void*>& idle = m_idle[lease.m_key];
  // The lease's entry, key and generation are filled in even on a miss, as StartNew and GiveBack
  // need them.
  if (idle.empty()) return false;
  lease.m_recognizer = idle.back();
  idle.pop_back();
  return true;
}

RECERR RecognizerPool::StartNew(const std::string& languages, const std::string& userWords, Lease& lease) {
  void* started = nullptr;  // started outside the lock: other pages go on meanwhile
  RECERR rc = lease.m_entry->start(DataPath().c_str(), languages.c_str(), userWords.c_str(), &started);
  if (rc == REC_OK) {
    lease.m_recognizer = started;
    return rc;
  }
  {
    std::lock_guard guard(m_lock);
    // A failed start leaves no recogniser in the lease for its destructor to return, so the slot
    // is given up here.
    --m_busy;
  }
  m_freed.notify_one();
  return rc;
}

void RecognizerPool::GiveBack(Lease& lease) {
  bool kept = false;
  {
    std::lock_guard guard(m_lock);
    --m_busy;
    // A recogniser lent at generation 3 and returned after Clear made it 4 is stopped instead of
    // kept.
    kept = lease.m_generation == m_generation;
    if (kept) m_idle[lease.m_key].push_back(lease.m_recognizer);
  }
  m_freed.notify_one();
  if (!kept) lease.m_entry->stop(lease.m_recognizer);
}

void RecognizerPool::Clear() {
  std::map<std::string, std::vector<void*>> idle;
  const TessModuleEntry* entry = nullptr;
  {
    std::lock_guard guard(m_lock);
    idle.swap(m_idle);
    entry = m_entry;
    ++m_generation;
  }
  // Each stop frees a recogniser's language data, piece by piece: they stop side by side.
  std::vector<std::jthread> stopping;
  for (auto& [languages, recognizers] : idle) {
    for (void* recognizer : recognizers) {
      try {
        // The threads join when the vector is destroyed, so Clear returns after the last stop.
        stopping.emplace_back([entry, recognizer] { entry->stop(recognizer); });
      } catch (const std::system_error&) {
        entry->stop(recognizer);
      }
    }
  }
}

RecognizerPool::Lease::~Lease() {
  if (m_recognizer) RecognizerPool::Instance().GiveBack(*this);
}

}  // namespace quenbase
