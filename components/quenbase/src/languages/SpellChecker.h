// The spelling dictionaries: one per language, found among the installed spelling
// dictionaries (xx_YY.dic with its .aff, in the system's folder and the engine's data
// folder). Each language has a pool of its Hunspell dictionaries (DictionaryPool), made on
// first use and shared by every session and thread that checks words of that language.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../DictionaryPool.h"

namespace quenbase {

class SpellChecker {
 public:
  static SpellChecker& Instance();

  // The languages with a spelling dictionary, in LANGUAGES order.
  std::vector<int> Languages();
  // The dictionaries of a language; null when it has no spelling dictionary installed.
  DictionaryPool* Dictionaries(int language);
  // -1 when the language has no dictionary, else 1 or 0.
  int Check(int language, std::u16string_view word);
  bool Suggest(int language, std::u16string_view word, std::vector<std::u16string>& suggestions);
  // Forgets the dictionaries made (the list of languages stays).
  void Clear();

  // A word checked with one dictionary, in the dictionary's own encoding: false for a word
  // it lacks or cannot write.
  static bool Spell(Hunspell& dictionary, std::u16string_view word);
  static std::vector<std::u16string> Suggestions(Hunspell& dictionary, std::u16string_view word);

 private:
  SpellChecker() = default;
  void Find();  // under m_lock

  std::mutex m_lock;
  bool m_found = false;
  std::map<int, std::unique_ptr<DictionaryPool>> m_dictionaries;
};

}  // namespace quenbase
