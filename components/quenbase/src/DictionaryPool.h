// Hunspell dictionaries of one word list (one language), kept and reused: making one reads the whole list
// (tens of milliseconds), and dictionaries are made one at a time (HunspellDictionary.h),
// so pages finishing together would wait on each other's. A page that will want one
// reserves it when its recognition starts; the pool's own thread makes it meanwhile.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HunspellDictionary.h"

namespace quenbase {

class DictionaryPool {
 public:
  DictionaryPool(std::string affixFile, std::string wordFile);
  DictionaryPool(const DictionaryPool&) = delete;
  DictionaryPool& operator=(const DictionaryPool&) = delete;
  ~DictionaryPool();

  // Held by a page from the start of its recognition until its check is done.
  class Reservation {
   public:
    explicit Reservation(DictionaryPool& pool);
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation();

   private:
    DictionaryPool& m_pool;
  };

  // An idle dictionary, the next one made, or a new one; null when the files are missing.
  // A dictionary taken is given back.
  HunspellPtr Take();
  void GiveBack(HunspellPtr dictionary);

  // A dictionary taken for as long as the holder lives (null when none can be had).
  class Lent {
   public:
    explicit Lent(DictionaryPool& pool) : m_pool(pool), m_dictionary(pool.Take()) {}
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    ~Lent() {
      if (m_dictionary) m_pool.GiveBack(std::move(m_dictionary));
    }
    explicit operator bool() const { return m_dictionary != nullptr; }
    Hunspell& operator*() const { return *m_dictionary; }
    Hunspell* get() const { return m_dictionary.get(); }

   private:
    DictionaryPool& m_pool;
    HunspellPtr m_dictionary;
  };

  // Stops making dictionaries and forgets the idle ones.
  void Clear();

 private:
  void Reserve();
  void Release();
  HunspellPtr Make() const;
  void MakeReserved();  // the pool's thread

  const std::string m_affixFile, m_wordFile;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<HunspellPtr> m_idle;
  size_t m_reserved = 0;  // pages holding a reservation
  size_t m_wanted = 0;    // dictionaries the thread is still to make
  size_t m_making = 0;    // dictionaries the thread is making
  size_t m_taken = 0;     // dictionaries taken and not given back
  bool m_stopping = false;
  std::thread m_maker;
};

}  // namespace quenbase
