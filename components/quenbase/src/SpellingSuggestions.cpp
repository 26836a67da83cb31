// Spelling suggestions and corrections for recognised words.
#include "SpellingSuggestions.h"

#include <string>

#include "Quenbase.h"
#include "languages/SpellChecker.h"

namespace quenbase {
namespace {

bool IsWordUnit(char16_t unit) {
  return unit >= 0x80 || (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z');
}

bool IsDigit(char16_t unit) { return unit >= '0' && unit <= '9'; }

}  // namespace

SpellingSuggestions& SpellingSuggestions::Instance() {
  static SpellingSuggestions suggestions;
  return suggestions;
}

RECERR SpellingSuggestions::Dictionaries(int sid, int& language, DictionaryPool*& pool) {
  RECERR rc = kRecGetSpellLanguage(sid, &language);
  if (rc != REC_OK) return rc;
  pool = SpellChecker::Instance().Dictionaries(language);
  return pool ? REC_OK : SPL_LANGUAGE_ERR;
}

void SpellingSuggestions::Clear() {
  SpellChecker::Instance().Clear();
  std::unique_lock verdicts(m_verdictLock);
  m_verdicts.clear();
}

void SpellingSuggestions::Add(PageResults& results, int sid, int language, DictionaryPool& pool) {
  int correct = 0;
  if (kRecGetSpellCorrection(sid, &correct) != REC_OK) return;
  PageCheck check{pool, static_cast<char16_t>(language + 1), correct != 0, UserDictionaries::PageWords(sid), std::nullopt};
  std::vector<REC_LETTERITEM>& letters = results.letters;
  size_t first = 0;
  for (size_t i = 0; i < letters.size(); ++i) {
    bool blank = letters[i].spaceCount > 0;  // a space or a leader ends a word
    if (blank || (letters[i].info.dataBits & kLetterEndOfWord)) {
      Suggest(check, first, blank ? i : i + 1, results);
      first = i + 1;
    }
  }
  Suggest(check, first, letters.size(), results);
}

void SpellingSuggestions::Suggest(PageCheck& check, size_t first, size_t end, PageResults& results) {
  std::vector<REC_LETTERITEM>& letters = results.letters;
  // The word without the punctuation around it; words with digits are not checked.
  while (first < end && !IsWordUnit(static_cast<char16_t>(letters[first].info.code))) ++first;
  while (end > first && !IsWordUnit(static_cast<char16_t>(letters[end - 1].info.code))) --end;
  if (end - first < 2) return;
  std::u16string key(1, check.language);
  key.reserve(end - first + 1);
  for (size_t i = first; i < end; ++i) {
    char16_t unit = static_cast<char16_t>(letters[i].info.code);
    if (IsDigit(unit)) return;
    key += unit;
  }
  Verdict verdict;
  if (!Kept(key, verdict)) {
    if (!check.dictionary) check.dictionary.emplace(check.pool);
    if (!*check.dictionary) return;
    verdict = Judge(**check.dictionary, key.substr(1));
    Keep(key, verdict);
  }
  if (verdict.known) return;
  // Only words the spelling dictionary lacks are looked up in the user dictionary, which is
  // the session's: its answer is not kept with the verdict.
  if (check.userWords.Accepts(std::u16string_view(key).substr(1))) {
    for (size_t i = first; i < end; ++i) letters[i].info.dataBits |= kLetterCertainWord;
    return;
  }
  if (check.correct && Correct(verdict, first, end, results)) return;
  letters[first].checkLength = static_cast<int32_t>(end - first);
  Apply(verdict, letters[first], results);
}

bool SpellingSuggestions::Kept(const std::u16string& key, Verdict& verdict) {
  std::shared_lock guard(m_verdictLock);
  auto kept = m_verdicts.find(key);
  if (kept == m_verdicts.end()) return false;
  verdict = kept->second;
  return true;
}

void SpellingSuggestions::Keep(const std::u16string& key, Verdict verdict) {
  std::unique_lock guard(m_verdictLock);
  if (m_verdicts.size() >= kMaxVerdicts) m_verdicts.clear();
  m_verdicts.emplace(key, std::move(verdict));
}

SpellingSuggestions::Verdict SpellingSuggestions::Judge(Hunspell& dictionary, const std::u16string& word) {
  Verdict verdict;
  verdict.known = SpellChecker::Spell(dictionary, word);
  if (verdict.known) return verdict;
  std::vector<std::u16string> suggestions = SpellChecker::Suggestions(dictionary, word);
  if (suggestions.size() > kMaxSuggestions) suggestions.resize(kMaxSuggestions);
  verdict.count = static_cast<int32_t>(suggestions.size());
  for (const std::u16string& suggestion : suggestions) {
    verdict.suggestions += suggestion;
    verdict.suggestions += u'\0';
  }
  return verdict;
}

void SpellingSuggestions::Apply(const Verdict& verdict, REC_LETTERITEM& letter, PageResults& results) {
  letter.suggestionFirst = static_cast<int32_t>(results.texts.size());
  letter.suggestionCount = verdict.count;
  results.texts += verdict.suggestions;
}

// The guesses of a letter (what was read first); its code alone when it has none.
std::u16string SpellingSuggestions::Guesses(const REC_LETTERITEM& letter, const PageResults& results) {
  const size_t at = static_cast<size_t>(letter.guessFirst), count = static_cast<size_t>(letter.guessCount);
  if (letter.guessFirst >= 0 && letter.guessCount > 0 && at + count <= results.texts.size())
    return results.texts.substr(at, count);
  return std::u16string(1, static_cast<char16_t>(letter.info.code));
}

// The suggestion the reading of [first, end) supports: the first, in the checker's order, with
// as many letters (each keeps its box) that differs in one letter (two in a word of five or
// more), each of them read below kDoubtfulConfidence or with the suggestion's letter among
// its guesses. Empty when there is none.
std::u16string_view SpellingSuggestions::Supported(const Verdict& verdict, size_t first, size_t end,
                                                   const PageResults& results) {
  const size_t length = end - first, most = length >= 5 ? 2 : 1;
  for (size_t at = 0; at < verdict.suggestions.size();) {
    const std::u16string_view suggestion(verdict.suggestions.c_str() + at);
    at += suggestion.size() + 1;
    if (suggestion.size() != length) continue;
    size_t changed = 0;
    for (size_t i = 0; i < length && changed <= most; ++i) {
      const REC_LETTERITEM& letter = results.letters[first + i];
      if (static_cast<char16_t>(letter.info.code) == suggestion[i]) continue;
      const bool doubtful = IsWordUnit(suggestion[i]) &&  // no space or hyphen put in a letter's box
                            (letter.info.confidence < kDoubtfulConfidence ||
                             Guesses(letter, results).find(suggestion[i]) != std::u16string::npos);
      changed += doubtful ? 1 : most + 1;
    }
    if (changed > 0 && changed <= most) return suggestion;
  }
  return {};
}

// Each letter the correction changes takes the suggestion's letter as its code and first
// guess, followed by its old guesses, and kCorrectedConfidence.
bool SpellingSuggestions::Correct(const Verdict& verdict, size_t first, size_t end, PageResults& results) {
  const std::u16string_view correction = Supported(verdict, first, end, results);
  if (correction.empty()) return false;
  for (size_t i = 0; i < correction.size(); ++i) {
    REC_LETTERITEM& letter = results.letters[first + i];
    if (static_cast<char16_t>(letter.info.code) == correction[i]) continue;
    const std::u16string read = Guesses(letter, results);
    letter.guessFirst = static_cast<int32_t>(results.texts.size());
    letter.guessCount = static_cast<int32_t>(read.size()) + 1;
    results.texts += correction[i];
    results.texts += read;
    letter.info.code = correction[i];
    letter.info.confidence = kCorrectedConfidence;
  }
  return true;
}

}  // namespace quenbase
