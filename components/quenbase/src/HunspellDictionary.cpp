/*
 * Makes and deletes Hunspell dictionaries under one mutex, a local static built on first use;
 * MakeHunspell returns a pointer whose deleter takes the same lock.
 */
#include "HunspellDictionary.h"

#include <hunspell/hunspell.hxx>

#include <mutex>

namespace quenbase {
namespace {

std::mutex& LifetimeLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void HunspellDelete::operator()(Hunspell* dictionary) const {
  std::lock_guard guard(LifetimeLock());
  delete dictionary;
}

HunspellPtr MakeHunspell(const char* affixFile, const char* wordFile) {
  std::lock_guard guard(LifetimeLock());
  return HunspellPtr(new Hunspell(affixFile, wordFile));
}

}  // namespace quenbase
