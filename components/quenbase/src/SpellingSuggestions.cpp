// Spelling suggestions for recognised words.
#include "SpellingSuggestions.h"

#include <hunspell/hunspell.hxx>
#include <sys/stat.h>

#include <string>

#include "languages/UserDictionaries.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

constexpr const char* kAffixFile = "/usr/share/hunspell/en_US.aff";
constexpr const char* kWordFile = "/usr/share/hunspell/en_US.dic";

bool IsWordUnit(char16_t unit) {
  return unit >= 0x80 || (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z');
}

bool IsDigit(char16_t unit) { return unit >= '0' && unit <= '9'; }

bool Exists(const char* path) {
  struct stat status {};
  return ::stat(path, &status) == 0;
}

}  // namespace

SpellingSuggestions& SpellingSuggestions::Instance() {
  static SpellingSuggestions suggestions;
  return suggestions;
}

SpellingSuggestions::~SpellingSuggestions() = default;

HunspellPtr SpellingSuggestions::Take() {
  {
    std::lock_guard guard(m_lock);
    if (!m_idle.empty()) {
      HunspellPtr dictionary = std::move(m_idle.back());
      m_idle.pop_back();
      return dictionary;
    }
  }
  if (!Exists(kAffixFile) || !Exists(kWordFile)) return nullptr;
  return MakeHunspell(kAffixFile, kWordFile);
}

void SpellingSuggestions::GiveBack(HunspellPtr dictionary) {
  std::lock_guard guard(m_lock);
  m_idle.push_back(std::move(dictionary));
}

void SpellingSuggestions::Clear() {
  std::vector<HunspellPtr> idle;
  std::lock_guard guard(m_lock);
  idle.swap(m_idle);
}

void SpellingSuggestions::Add(PageResults& results, int sid) {
  HunspellPtr dictionary = Take();
  if (!dictionary) return;
  std::vector<REC_LETTERITEM>& letters = results.letters;
  size_t first = 0;
  for (size_t i = 0; i < letters.size(); ++i) {
    bool blank = letters[i].spaceCount > 0;  // a space or a leader ends a word
    if (blank || (letters[i].info.dataBits & kLetterEndOfWord)) {
      Suggest(*dictionary, first, blank ? i : i + 1, results, sid);
      first = i + 1;
    }
  }
  Suggest(*dictionary, first, letters.size(), results, sid);
  GiveBack(std::move(dictionary));
}

void SpellingSuggestions::Suggest(Hunspell& dictionary, size_t first, size_t end, PageResults& results,
                                  int sid) const {
  std::vector<REC_LETTERITEM>& letters = results.letters;
  // The word without the punctuation around it; words with digits are not checked.
  while (first < end && !IsWordUnit(static_cast<char16_t>(letters[first].info.code))) ++first;
  while (end > first && !IsWordUnit(static_cast<char16_t>(letters[end - 1].info.code))) --end;
  if (end - first < 2) return;
  std::u16string word;
  for (size_t i = first; i < end; ++i) {
    char16_t unit = static_cast<char16_t>(letters[i].info.code);
    if (IsDigit(unit)) return;
    word += unit;
  }
  std::string text = tav::ToUtf8(word);
  if (dictionary.spell(text)) return;
  // Only words the spelling dictionary lacks are looked up in the user dictionary.
  if (UserDictionaries::Instance().Accepts(sid, word)) {
    for (size_t i = first; i < end; ++i) letters[i].info.dataBits |= kLetterCertainWord;
    return;
  }
  std::vector<std::string> suggestions = dictionary.suggest(text);
  if (suggestions.size() > kMaxSuggestions) suggestions.resize(kMaxSuggestions);
  REC_LETTERITEM& letter = letters[first];
  letter.suggestionFirst = static_cast<int32_t>(results.texts.size());
  letter.suggestionCount = static_cast<int32_t>(suggestions.size());
  for (const std::string& suggestion : suggestions) {
    results.texts += tav::ToUtf16(suggestion);
    results.texts += u'\0';
  }
}

}  // namespace quenbase
