// With checking on ("Kernel.Spell.Enabled"), Hunspell's suggestions for the recognised words
// that are not in the spelling dictionary (American English, /usr/share/hunspell/en_US,
// until documents choose a spelling language), attached to each such word's first letter.
// A Hunspell dictionary serves one word list at a time, so pages checked at once take one
// dictionary each from a pool; a missing dictionary means no suggestions. Suggesting is slow (milliseconds a word) and
// the same words come back page after page, so the verdict on each word checked is kept
// process-wide: a word seen before costs one lookup and needs no dictionary.
#pragma once

#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "DictionaryPool.h"
#include "languages/UserDictionaries.h"
#include "PageResults.h"

namespace quenbase {

class SpellingSuggestions {
 public:
  static SpellingSuggestions& Instance();
  SpellingSuggestions();
  ~SpellingSuggestions();

  // Reserved with a page's recognition (DictionaryPool::Reservation).
  DictionaryPool& Dictionaries() { return m_dictionaries; }

  // The suggestions for the words of results; a word that the spelling dictionary lacks but
  // the user dictionary of session sid accepts gets none and counts as certain.
  void Add(PageResults& results, int sid);

  // Forgets the loaded dictionaries and the words checked.
  void Clear();

  static constexpr size_t kMaxSuggestions = 5;
  // Words kept at most; the verdicts are forgotten all at once beyond it.
  static constexpr size_t kMaxVerdicts = 1 << 16;

 private:
  // A word's verdict: known, or unknown with its suggestions, each followed by a null.
  struct Verdict {
    bool known = false;
    int32_t count = 0;
    std::u16string suggestions;
  };

  // The dictionary a page checks its new words with, taken when its first new word comes.
  class PageDictionary {
   public:
    explicit PageDictionary(DictionaryPool& pool) : m_pool(pool) {}
    ~PageDictionary();
    Hunspell* Get();

   private:
    DictionaryPool& m_pool;
    HunspellPtr m_dictionary;
    bool m_taken = false;
  };

  void Suggest(PageDictionary& dictionary, UserDictionaries::PageWords& userWords, size_t first, size_t end,
               PageResults& results);
  // The kept verdict on the word, copied into verdict; false when none is kept.
  bool Kept(const std::u16string& word, Verdict& verdict);
  void Keep(const std::u16string& word, Verdict verdict);
  static Verdict Judge(Hunspell& dictionary, const std::u16string& word);
  static void Apply(const Verdict& verdict, REC_LETTERITEM& letter, PageResults& results);

  DictionaryPool m_dictionaries;
  std::shared_mutex m_verdictLock;
  std::unordered_map<std::u16string, Verdict> m_verdicts;
};

}  // namespace quenbase
