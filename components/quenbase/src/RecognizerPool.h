// Started recognisers, kept per language set and reused: starting one loads its language
// data, which costs far more than recognising a small page. A page being recognised holds
// one recogniser; pages recognised at once hold one each, so the pool grows to the number of
// pages recognised at the same time. The engine's recognition threads (Threads) bound the
// recognisers in use at once, over all documents and sessions: an Acquire beyond them waits
// for one to be given back. The last kRecQuit stops the idle recognisers; busy ones are
// stopped when their page is done.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "TessModuleEntry.h"

namespace quenbase {

class RecognizerPool {
 public:
  static RecognizerPool& Instance();

  // A recogniser taken from the pool for one page, given back when the lease ends.
  class Lease {
   public:
    Lease() = default;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    void* Recognizer() const { return m_recognizer; }

   private:
    friend class RecognizerPool;
    const TessModuleEntry* m_entry = nullptr;
    std::string m_key;  // languages and user words
    void* m_recognizer = nullptr;
    uint64_t m_generation = 0;
  };

  // An idle recogniser for the languages and user words file (empty for none), or a newly
  // started one.
  RECERR Acquire(const TessModuleEntry* entry, const std::string& languages, const std::string& userWords,
                 Lease& lease);

  // As Acquire, running meanwhile on the calling thread once the lease has its place: while
  // the recogniser starts on a thread of its own when none is idle, after taking an idle one.
  RECERR AcquireWhile(const TessModuleEntry* entry, const std::string& languages, const std::string& userWords,
                      Lease& lease, const std::function<void()>& meanwhile);

  // As Acquire, but only when a recogniser is free within the bound at once and no Acquire
  // waits (false, and no lease, otherwise): for reading parts of a page that already holds one.
  bool TryAcquire(const TessModuleEntry* entry, const std::string& languages, const std::string& userWords,
                  Lease& lease);

  // Whether an Acquire waits for a recogniser: one taken by TryAcquire is then better given back.
  bool Wanted();

  // Whether TryAcquire would lend a recogniser now.
  bool HasRoom();

  // The recognitions the engine runs at once: "Kernel.RPPEx.RecThreadCount" of the engine's
  // own collection, one per core when it is 0 or less.
  static int Threads();

  // Stops the idle recognisers; those in use are stopped when given back.
  void Clear();

  // Where Tesseract's language data is: TESSDATA_PREFIX when set, else the system's folder.
  static std::string DataPath();

 private:
  void GiveBack(Lease& lease);
  // Waits for a place among the recognisers in use and counts the lease in.
  void Reserve();
  // Whether a recogniser is free within the bound and no Acquire waits; m_lock held.
  bool RoomHeld() const;
  // Ties a lease counted in use to its languages and user words, and gives it an idle
  // recogniser of them if there is one.
  bool TakeIdle(const TessModuleEntry* entry, const std::string& languages, const std::string& userWords,
                Lease& lease);
  // Starts a recogniser for a lease TakeIdle found none for; a failed start gives its place back.
  RECERR StartNew(const std::string& languages, const std::string& userWords, Lease& lease);

  std::mutex m_lock;
  std::map<std::string, std::vector<void*>> m_idle;
  const TessModuleEntry* m_entry = nullptr;  // of the recognisers in m_idle
  uint64_t m_generation = 0;                 // grows with every Clear
  int m_busy = 0;                            // leases out
  int m_waiting = 0;                         // Acquire calls waiting for one
  std::condition_variable m_freed;
};

}  // namespace quenbase
