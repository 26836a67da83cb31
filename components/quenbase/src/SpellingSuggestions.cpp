// Spelling suggestions for recognised words.
#include "SpellingSuggestions.h"

#include <hunspell/hunspell.hxx>

#include <string>

#include "tav/win32.h"

namespace quenbase {
namespace {

constexpr const char* kAffixFile = "/usr/share/hunspell/en_US.aff";
constexpr const char* kWordFile = "/usr/share/hunspell/en_US.dic";

bool IsWordUnit(char16_t unit) {
  return unit >= 0x80 || (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z');
}

bool IsDigit(char16_t unit) { return unit >= '0' && unit <= '9'; }

}  // namespace

SpellingSuggestions& SpellingSuggestions::Instance() {
  static SpellingSuggestions suggestions;
  return suggestions;
}

SpellingSuggestions::SpellingSuggestions() : m_dictionaries(kAffixFile, kWordFile) {}

SpellingSuggestions::~SpellingSuggestions() = default;

void SpellingSuggestions::Clear() {
  m_dictionaries.Clear();
  std::unique_lock verdicts(m_verdictLock);
  m_verdicts.clear();
}

Hunspell* SpellingSuggestions::PageDictionary::Get() {
  if (!m_taken) {
    m_dictionary = m_pool.Take();
    m_taken = true;
  }
  return m_dictionary.get();
}

SpellingSuggestions::PageDictionary::~PageDictionary() {
  if (m_dictionary) m_pool.GiveBack(std::move(m_dictionary));
}

void SpellingSuggestions::Add(PageResults& results, int sid) {
  PageDictionary dictionary(m_dictionaries);
  UserDictionaries::PageWords userWords(sid);
  std::vector<REC_LETTERITEM>& letters = results.letters;
  size_t first = 0;
  for (size_t i = 0; i < letters.size(); ++i) {
    bool blank = letters[i].spaceCount > 0;  // a space or a leader ends a word
    if (blank || (letters[i].info.dataBits & kLetterEndOfWord)) {
      Suggest(dictionary, userWords, first, blank ? i : i + 1, results);
      first = i + 1;
    }
  }
  Suggest(dictionary, userWords, first, letters.size(), results);
}

void SpellingSuggestions::Suggest(PageDictionary& dictionary, UserDictionaries::PageWords& userWords, size_t first,
                                  size_t end, PageResults& results) {
  std::vector<REC_LETTERITEM>& letters = results.letters;
  // The word without the punctuation around it; words with digits are not checked.
  while (first < end && !IsWordUnit(static_cast<char16_t>(letters[first].info.code))) ++first;
  while (end > first && !IsWordUnit(static_cast<char16_t>(letters[end - 1].info.code))) --end;
  if (end - first < 2) return;
  std::u16string word;
  word.reserve(end - first);
  for (size_t i = first; i < end; ++i) {
    char16_t unit = static_cast<char16_t>(letters[i].info.code);
    if (IsDigit(unit)) return;
    word += unit;
  }
  Verdict verdict;
  if (!Kept(word, verdict)) {
    Hunspell* checker = dictionary.Get();
    if (!checker) return;
    verdict = Judge(*checker, word);
    Keep(word, verdict);
  }
  if (verdict.known) return;
  // Only words the spelling dictionary lacks are looked up in the user dictionary, which is
  // the session's: its answer is not kept with the verdict.
  if (userWords.Accepts(word)) {
    for (size_t i = first; i < end; ++i) letters[i].info.dataBits |= kLetterCertainWord;
    return;
  }
  letters[first].checkLength = static_cast<int32_t>(end - first);
  Apply(verdict, letters[first], results);
}

bool SpellingSuggestions::Kept(const std::u16string& word, Verdict& verdict) {
  std::shared_lock guard(m_verdictLock);
  auto kept = m_verdicts.find(word);
  if (kept == m_verdicts.end()) return false;
  verdict = kept->second;
  return true;
}

void SpellingSuggestions::Keep(const std::u16string& word, Verdict verdict) {
  std::unique_lock guard(m_verdictLock);
  if (m_verdicts.size() >= kMaxVerdicts) m_verdicts.clear();
  m_verdicts.emplace(word, std::move(verdict));
}

SpellingSuggestions::Verdict SpellingSuggestions::Judge(Hunspell& dictionary, const std::u16string& word) {
  Verdict verdict;
  std::string text = tav::ToUtf8(word);
  verdict.known = dictionary.spell(text);
  if (verdict.known) return verdict;
  std::vector<std::string> suggestions = dictionary.suggest(text);
  if (suggestions.size() > kMaxSuggestions) suggestions.resize(kMaxSuggestions);
  verdict.count = static_cast<int32_t>(suggestions.size());
  for (const std::string& suggestion : suggestions) {
    verdict.suggestions += tav::ToUtf16(suggestion);
    verdict.suggestions += u'\0';
  }
  return verdict;
}

void SpellingSuggestions::Apply(const Verdict& verdict, REC_LETTERITEM& letter, PageResults& results) {
  if (verdict.known) return;
  letter.suggestionFirst = static_cast<int32_t>(results.texts.size());
  letter.suggestionCount = verdict.count;
  results.texts += verdict.suggestions;
}

}  // namespace quenbase
