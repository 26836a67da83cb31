// The pool of Hunspell dictionaries of one word list.
#include "DictionaryPool.h"

#include <sys/stat.h>

#include <new>

namespace quenbase {
namespace {

// Lends out Hunspell dictionaries, made ahead of need on one background thread. A reservation
// raises the demand, and MakeReserved builds outside the lock and adds the result to the idle
// ones. Take hands out an idle one, waits while the thread still has some to make, or builds its
// own; GiveBack returns it for reuse. The idle list and the counts are shared under m_lock.
bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

DictionaryPool::DictionaryPool(std::string affixFile, std::string wordFile)
    : m_affixFile(std::move(affixFile)), m_wordFile(std::move(wordFile)) {}

DictionaryPool::~DictionaryPool() { Clear(); }

DictionaryPool::Reservation::Reservation(DictionaryPool& pool) : m_pool(pool) { m_pool.Reserve(); }

DictionaryPool::Reservation::~Reservation() { m_pool.Release(); }

void DictionaryPool::Reserve() {
  std::lock_guard guard(m_lock);
  ++m_reserved;
  // Dictionaries idle, ordered, being made and lent out all count as supply: with two reservations
  // and one dictionary lent out, 1 >= 2 fails and one more is ordered.
  if (m_stopping || m_idle.size() + m_wanted + m_making + m_taken >= m_reserved) return;
  ++m_wanted;
  if (!m_maker.joinable()) m_maker = std::thread(&DictionaryPool::MakeReserved, this);
  m_changed.notify_all();
}

void DictionaryPool::Release() {
  std::lock_guard guard(m_lock);
  --m_reserved;
}

HunspellPtr DictionaryPool::Make() const {
  if (!Exists(m_affixFile) || !Exists(m_wordFile)) return nullptr;
  return MakeHunspell(m_affixFile.c_str(), m_wordFile.c_str());
}

void DictionaryPool::MakeReserved() {
  std::unique_lock guard(m_lock);
  for (;;) {
    m_changed.wait(guard, [this] { return m_stopping || m_wanted > 0; });
    if (m_stopping) return;
    --m_wanted;
    ++m_making;
    guard.unlock();
    HunspellPtr made;
    try {
      made = Make();
    } catch (const std::bad_alloc&) {
      // A page then makes its own, or goes without suggestions.
    }
    guard.lock();
    --m_making;
    if (made) m_idle.push_back(std::move(made));
    m_changed.notify_all();
  }
}

HunspellPtr DictionaryPool::Take() {
  {
    std::unique_lock guard(m_lock);
    // Waits only while the thread has dictionaries to make, each made in bounded time.
    m_changed.wait(guard, [this] { return !m_idle.empty() || m_wanted + m_making == 0 || m_stopping; });
    if (!m_idle.empty()) {
      ++m_taken;
      HunspellPtr dictionary = std::move(m_idle.back());
      m_idle.pop_back();
      return dictionary;
    }
  }
  HunspellPtr made = Make();
  if (made) {
    std::lock_guard guard(m_lock);
    ++m_taken;
  }
  return made;
}

void DictionaryPool::GiveBack(HunspellPtr dictionary) {
  std::lock_guard guard(m_lock);
  --m_taken;
  m_idle.push_back(std::move(dictionary));
  m_changed.notify_all();
}

void DictionaryPool::Clear() {
  std::thread maker;
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
    m_wanted = 0;
    maker.swap(m_maker);
    m_changed.notify_all();
  }
  // Joined without the lock, which the thread needs to finish; a dictionary it was still making
  // lands in m_idle and is dropped below.
  if (maker.joinable()) maker.join();
  // Declared before the guard, so the dictionaries are destroyed after the lock is let go.
  std::vector<HunspellPtr> idle;
  std::lock_guard guard(m_lock);
  idle.swap(m_idle);
  m_stopping = false;
}

}  // namespace quenbase
