// With checking on ("Kernel.Spell.Enabled"), Hunspell's suggestions for the recognised words
// that are not in the dictionary of the session's spelling language ("Kernel.Spell.Language"),
// attached to each such word's first letter. A Hunspell dictionary serves one word list at a
// time, so pages checked at once take one dictionary each from their language's pool.
// Suggesting is slow (milliseconds a word) and the same words come back page after page, so
// the verdict on each word checked is kept process-wide, per language: a word seen before
// costs one lookup and needs no dictionary.
//
// With correction on as well ("Kernel.Spell.Correction"), a rejected word takes the first
// suggestion that its reading supports: as long as the word, differing only in one or two
// doubtful letters (see Supported). A corrected word is known and not submitted.
#pragma once

#include <optional>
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

  // The session's spelling language and its dictionaries, reserved with a page's recognition
  // (DictionaryPool::Reservation); SPL_LANGUAGE_ERR when that language has none installed.
  static RECERR Dictionaries(int sid, int& language, DictionaryPool*& pool);

  // The suggestions for the words of results, from the dictionaries of language; a word that
  // the spelling dictionary lacks but the user dictionary of session sid accepts gets none
  // and counts as certain.
  void Add(PageResults& results, int sid, int language, DictionaryPool& pool);

  // Forgets the loaded dictionaries and the words checked.
  void Clear();

  static constexpr size_t kMaxSuggestions = 5;
  // Words kept at most; the verdicts are forgotten all at once beyond it.
  static constexpr size_t kMaxVerdicts = 1 << 16;
  // A letter read below this confidence is doubtful; a corrected letter takes
  // kCorrectedConfidence: above the rejection level, below a certain word's.
  static constexpr int32_t kDoubtfulConfidence = 80;
  static constexpr int32_t kCorrectedConfidence = 60;

 private:
  SpellingSuggestions() = default;

  // A word's verdict: known, or unknown with its suggestions, each followed by a null.
  struct Verdict {
    bool known = false;
    int32_t count = 0;
    std::u16string suggestions;
  };

  // What a page checks its words with; the dictionary is taken when its first new word comes.
  struct PageCheck {
    DictionaryPool& pool;
    char16_t language;  // the first unit of the verdicts' keys
    bool correct;
    UserDictionaries::PageWords userWords;
    std::optional<DictionaryPool::Lent> dictionary;
  };

  void Suggest(PageCheck& check, size_t first, size_t end, PageResults& results);
  // The kept verdict on the key, copied into verdict; false when none is kept.
  bool Kept(const std::u16string& key, Verdict& verdict);
  void Keep(const std::u16string& key, Verdict verdict);
  static Verdict Judge(Hunspell& dictionary, const std::u16string& word);
  static void Apply(const Verdict& verdict, REC_LETTERITEM& letter, PageResults& results);
  static std::u16string Guesses(const REC_LETTERITEM& letter, const PageResults& results);
  static std::u16string_view Supported(const Verdict& verdict, size_t first, size_t end, const PageResults& results);
  static bool Correct(const Verdict& verdict, size_t first, size_t end, PageResults& results);

  std::shared_mutex m_verdictLock;
  std::unordered_map<std::u16string, Verdict> m_verdicts;  // keyed by the language's unit and the word
};

}  // namespace quenbase
