/*
 * Checks words against Hunspell dictionaries and suggests replacements. The first request searches
 * the dictionary folders and makes one pool per language; after that, a check takes the language's
 * pool, borrows a dictionary from it, converts the word to that dictionary's encoding and asks
 * Hunspell. The exported functions list the languages that have a dictionary, and accept a word if
 * the language's dictionary, the user's dictionaries or the vertical ones know it.
 */
#include "SpellChecker.h"

#include <unicode/unistr.h>

#include <hunspell/hunspell.hxx>

#include <cctype>
#include <filesystem>
#include <set>

#include "EngineFolders.h"
#include "Quenbase.h"
#include "UserDictionaries.h"
#include "VerticalWords.h"

namespace quenbase {
namespace {

// Each thread has its own place in the language list, so listings on two threads do not disturb
// each other.
thread_local size_t t_spellPosition = 0;

// The word in the dictionary's encoding; false when it cannot be written in it.
bool Encode(std::u16string_view word, const std::string& encoding, std::string& out) {
  // The false argument says that the text is not null-terminated; the string refers to word's
  // characters without copying them.
  const icu::UnicodeString text(false, word.data(), static_cast<int32_t>(word.size()));
  if (encoding.empty() || encoding == "UTF-8") {
    text.toUTF8String(out);
    return true;
  }
  // The first extract just measures the length in bytes, the second writes them.
  const int32_t needed = text.extract(0, text.length(), nullptr, 0, encoding.c_str());
  out.assign(static_cast<size_t>(needed), '\0');
  text.extract(0, text.length(), out.data(), needed, encoding.c_str());
  // The converter puts a substitute for a character the encoding lacks, so the word is converted
  // back and compared: "ő" in ISO 8859-1 does not return as itself, and the result is false.
  icu::UnicodeString back(out.data(), needed, encoding.c_str());
  return back == text;
}

std::u16string Decode(const std::string& text, const std::string& encoding) {
  const icu::UnicodeString unicode = encoding.empty() || encoding == "UTF-8"
                                         ? icu::UnicodeString::fromUTF8(text)
                                         : icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()), encoding.c_str());
  return std::u16string(reinterpret_cast<const char16_t*>(unicode.getBuffer()), static_cast<size_t>(unicode.length()));
}

}  // namespace

SpellChecker& SpellChecker::Instance() {
  static SpellChecker checker;
  return checker;
}

// The caller must hold m_lock. The search runs once even if it finds nothing, so dictionaries
// installed later are not noticed.
void SpellChecker::Find() {
  if (m_found) return;
  m_found = true;
  std::set<int> own;  // languages whose own dictionary was found
  // The engine's own folder comes first, so its dictionaries win where the first one found stays.
  for (const std::string& folder : {DataFolder() + "hunspell/", std::string("/usr/share/hunspell/")}) {
    for (const std::string& file : FilesEndingIn(folder, ".dic")) {
      const std::string stem = file.substr(0, file.size() - 4);
      // "de_DE" and "de_DE_frami" both give "de"; a stem whose first part is not two characters
      // long is skipped.
      const std::string code = stem.substr(0, stem.find_first_of("_-"));
      int language = -1;
      if (code.size() != 2 || kRecFindLanguageA(code.c_str(), &language) != REC_OK) continue;
      std::error_code ignored;
      // Hunspell needs the affix file along with the word list, so a .dic without its .aff is
      // passed over.
      if (!std::filesystem::is_regular_file(folder + stem + ".aff", ignored)) continue;
      // xx_XX (de_DE) is the language's own dictionary; otherwise the first found stays.
      const bool isOwn = stem.size() == 5 && std::toupper(stem[0]) == stem[3] && std::toupper(stem[1]) == stem[4];
      auto [entry, added] = m_dictionaries.try_emplace(language);
      // With de_AT and de_DE in a folder, de_AT is added first and de_DE then replaces it; a de_DE
      // in the second folder no longer does, as own already holds the language. For en_GB and
      // en_US neither counts as own, so en_GB stays.
      if (added || (isOwn && !own.count(language)))
        entry->second = std::make_unique<DictionaryPool>(folder + stem + ".aff", folder + file);
      if (isOwn) own.insert(language);
    }
  }
}

std::vector<int> SpellChecker::Languages() {
  std::lock_guard guard(m_lock);
  Find();
  std::vector<int> languages;
  for (const auto& [language, dictionary] : m_dictionaries) languages.push_back(language);
  return languages;
}

// The lock covers the lookup alone; the spelling itself runs after it is released.
DictionaryPool* SpellChecker::Dictionaries(int language) {
  std::lock_guard guard(m_lock);
  Find();
  auto found = m_dictionaries.find(language);
  return found == m_dictionaries.end() ? nullptr : found->second.get();  // pools live as long as the checker
}

// Clears the pools but keeps them in the map, so pointers handed out by Dictionaries stay valid.
void SpellChecker::Clear() {
  std::lock_guard guard(m_lock);
  for (auto& [language, dictionary] : m_dictionaries) dictionary->Clear();
}

// A word that the dictionary's encoding cannot express counts as misspelled.
bool SpellChecker::Spell(Hunspell& dictionary, std::u16string_view word) {
  std::string encoded;
  return Encode(word, dictionary.get_dict_encoding(), encoded) && dictionary.spell(encoded);
}

std::vector<std::u16string> SpellChecker::Suggestions(Hunspell& dictionary, std::u16string_view word) {
  std::vector<std::u16string> suggestions;
  const std::string encoding = dictionary.get_dict_encoding();
  std::string encoded;
  if (!Encode(word, encoding, encoded)) return suggestions;
  for (const std::string& suggestion : dictionary.suggest(encoded)) suggestions.push_back(Decode(suggestion, encoding));
  return suggestions;
}

// Gives -1 when the language has no dictionary, 1 for a known word, and 0 for an unknown one or
// when the pool could lend no dictionary.
int SpellChecker::Check(int language, std::u16string_view word) {
  DictionaryPool* pool = Dictionaries(language);
  if (!pool) return -1;
  DictionaryPool::Lent dictionary(*pool);
  return dictionary && Spell(*dictionary, word) ? 1 : 0;
}

// The return value tells whether the language has a dictionary, not whether there were
// suggestions; true can come with an empty list.
bool SpellChecker::Suggest(int language, std::u16string_view word, std::vector<std::u16string>& suggestions) {
  suggestions.clear();
  DictionaryPool* pool = Dictionaries(language);
  if (!pool) return false;
  DictionaryPool::Lent dictionary(*pool);
  if (dictionary) suggestions = Suggestions(*dictionary, word);
  return true;
}

RECERR SpellSuggest(int language, std::u16string_view word, std::vector<std::u16string>& suggestions) {
  if (language < 0 || language >= kLanguageCount) return API_PARAMETER_ERR;
  // The result is ignored on purpose of the return code: a language without a dictionary gives
  // REC_OK and an empty list.
  SpellChecker::Instance().Suggest(language, word, suggestions);
  return REC_OK;
}

}  // namespace quenbase

// Sets this thread's place back to the start and must come before a new listing with
// kRecGetNextSpellLanguage.
RECERR kRecGetFirstSpellLanguage(int* language) {
  using namespace quenbase;
  if (!language) return API_PARAMETER_ERR;
  t_spellPosition = 0;
  return kRecGetNextSpellLanguage(language);
}

RECERR kRecGetNextSpellLanguage(int* language) {
  using namespace quenbase;
  if (!language) return API_PARAMETER_ERR;
  const std::vector<int> languages = SpellChecker::Instance().Languages();
  // At the end of the list the caller's variable is left unchanged and the place does not move, so
  // further calls give the same warning.
  if (t_spellPosition >= languages.size()) return SPL_NOMORE_WARN;
  *language = languages[t_spellPosition++];
  return REC_OK;
}

RECERR kRecCheckWordW(int sid, int language, LPCWSTR word, int* correct) {
  using namespace quenbase;
  if (!word || !correct || language < 0 || language >= kLanguageCount) return API_PARAMETER_ERR;
  int milliseconds = 0;
  // Serves to reject a session that does not exist; the time-out is not used.
  RECERR rc = kRecGetTimeOut(sid, &milliseconds);
  if (rc != REC_OK) return rc;
  // The sources are asked in turn until one accepts the word. Check's -1 is not a 1, so a language
  // without a Hunspell dictionary can still have its words accepted by the other two.
  const std::u16string_view text(word);
  *correct = SpellChecker::Instance().Check(language, text) == 1 || UserDictionaries::Instance().Accepts(sid, text) ||
                     VerticalDictionariesAccept(sid, language, text)
                 ? 1
                 : 0;
  return REC_OK;
}
