// The spelling dictionaries: one per language, found among the installed spelling
// dictionaries (xx_YY.dic with its .aff, in the system's folder and the engine's data
// folder); each is opened on first use and kept.
#pragma once

#include "../HunspellDictionary.h"

#include <hunspell/hunspell.hxx>

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenbase {

class SpellChecker {
 public:
  static SpellChecker& Instance();

  // The languages with a spelling dictionary, in LANGUAGES order.
  std::vector<int> Languages();
  // -1 when the language has no dictionary, else 1 or 0.
  int Check(int language, std::u16string_view word);
  bool Suggest(int language, std::u16string_view word, std::vector<std::u16string>& suggestions);

 private:
  struct Dictionary {
    std::string aff, dic;
    HunspellPtr checker;  // opened on first use
    std::string encoding;
  };

  SpellChecker() = default;
  // The language's dictionary, opened; null when it has none. Under m_lock.
  Dictionary* Open(int language);
  void Find();

  std::mutex m_lock;
  bool m_found = false;
  std::map<int, Dictionary> m_dictionaries;
};

}  // namespace quenbase
