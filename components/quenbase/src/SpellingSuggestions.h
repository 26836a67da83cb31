// Hunspell's suggestions for the recognised words that are not in the spelling dictionary
// (American English, /usr/share/hunspell/en_US, until documents choose a spelling
// language), attached to each such word's first letter. A Hunspell dictionary serves one
// word list at a time, so pages checked at once take one dictionary each from a pool; a
// missing dictionary means no suggestions.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "HunspellDictionary.h"
#include "PageResults.h"

namespace quenbase {

class SpellingSuggestions {
 public:
  static SpellingSuggestions& Instance();
  ~SpellingSuggestions();

  // The suggestions for the words of results; a word that the spelling dictionary lacks but
  // the user dictionary of session sid accepts gets none and counts as certain.
  void Add(PageResults& results, int sid);

  // Forgets the loaded dictionaries.
  void Clear();

  static constexpr size_t kMaxSuggestions = 5;

 private:
  HunspellPtr Take();
  void GiveBack(HunspellPtr dictionary);
  void Suggest(Hunspell& dictionary, size_t first, size_t end, PageResults& results, int sid) const;

  std::mutex m_lock;
  std::vector<HunspellPtr> m_idle;
};

}  // namespace quenbase
