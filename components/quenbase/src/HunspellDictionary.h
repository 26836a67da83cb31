// Hunspell dictionaries of the engine. Hunspell counts the users of one process-wide table
// without a lock when a dictionary is made or destroyed, so every dictionary of the engine
// is made and destroyed through these, under one lock.
#pragma once

#include <memory>

class Hunspell;

namespace quenbase {

struct HunspellDelete {
  void operator()(Hunspell* dictionary) const;
};
using HunspellPtr = std::unique_ptr<Hunspell, HunspellDelete>;

HunspellPtr MakeHunspell(const char* affixFile, const char* wordFile);

}  // namespace quenbase
