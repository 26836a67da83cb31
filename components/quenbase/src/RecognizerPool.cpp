// The pool of started recognisers.
#include "RecognizerPool.h"

#include <cstdlib>

namespace quenbase {

RecognizerPool& RecognizerPool::Instance() {
  static RecognizerPool pool;
  return pool;
}

std::string RecognizerPool::DataPath() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  return prefix && *prefix ? prefix : "/usr/share/tesseract-ocr/5/tessdata";
}

RECERR RecognizerPool::Acquire(const TessModuleEntry* entry, const std::string& languages,
                               const std::string& userWords, Lease& lease) {
  {
    std::lock_guard guard(m_lock);
    m_entry = entry;
    lease.m_entry = entry;
    lease.m_key = languages + '\n' + userWords;
    lease.m_generation = m_generation;
    std::vector<void*>& idle = m_idle[lease.m_key];
    if (!idle.empty()) {
      lease.m_recognizer = idle.back();
      idle.pop_back();
      return REC_OK;
    }
  }
  void* started = nullptr;  // started outside the lock: other pages go on meanwhile
  RECERR rc = entry->start(DataPath().c_str(), languages.c_str(), userWords.c_str(), &started);
  if (rc == REC_OK) lease.m_recognizer = started;
  return rc;
}

void RecognizerPool::GiveBack(Lease& lease) {
  {
    std::lock_guard guard(m_lock);
    if (lease.m_generation == m_generation) {
      m_idle[lease.m_key].push_back(lease.m_recognizer);
      return;
    }
  }
  lease.m_entry->stop(lease.m_recognizer);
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
  for (auto& [languages, recognizers] : idle) {
    for (void* recognizer : recognizers) entry->stop(recognizer);
  }
}

RecognizerPool::Lease::~Lease() {
  if (m_recognizer) RecognizerPool::Instance().GiveBack(*this);
}

}  // namespace quenbase
