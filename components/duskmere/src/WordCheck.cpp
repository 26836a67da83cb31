#include "WordCheck.h"

#include <string>

#include "Document.h"
#include "EventBatch.h"
#include "Page.h"
#include "Quenbase.h"
#include "QuenbaseLanguages.h"

namespace duskmere {
namespace {

constexpr LONG kUnresolved = 2;  // CW_UNRESOLVED
constexpr LONG kPossible = 3;    // CW_POSSIBLE; CW_SURE is 4

// The opinion the handlers left in the event, kUnresolved when it cannot be read.
LONG OpinionOf(const DM::IP<DM::_IDMEvent>& event) {
  DM::IP<DM::ICVVar> value;
  LONG opinion = kUnresolved;
  if (event && SUCCEEDED(event->GetParam("CheckOpinion", &value)) && value) value->GetAsLong(&opinion);
  return opinion;
}

// One word of a page's letters: its first letter, its length and its text.
struct Word {
  size_t first;
  size_t length;
  std::u16string text;
  LONG zone;
  LONG language;
};

bool IsWordLetter(const LetterData& letter) {
  const LONG code = letter.info.code;
  return letter.spaceCount == 0 && code > 32 && !(code >= 0x2000 && code <= 0x206F) &&
         std::u16string_view(u".,;:!?\"'()[]{}<>/-").find(static_cast<char16_t>(code)) == std::u16string_view::npos;
}

// The words of the letters: runs of word letters, ended by any other letter or by a letter
// that ends a word, line, zone or page.
std::vector<Word> WordsOf(const std::vector<LetterData>& letters) {
  constexpr LONG kEnds = quenbase::kLetterEndOfWord | quenbase::kLetterEndOfLine | quenbase::kLetterEndOfZone |
                         quenbase::kLetterEndOfPage | quenbase::kLetterEndOfCell;
  std::vector<Word> words;
  Word current{};
  for (size_t i = 0; i <= letters.size(); ++i) {
    const bool letter = i < letters.size() && IsWordLetter(letters[i]);
    if (letter) {
      if (current.text.empty()) current = {i, 0, {}, letters[i].zone, letters[i].info.language};
      current.text += static_cast<char16_t>(letters[i].info.code);
      ++current.length;
    }
    if ((!letter || (letters[i].info.dataBits & kEnds)) && !current.text.empty()) {
      words.push_back(std::move(current));
      current = {};
    }
  }
  return words;
}

}  // namespace

HRESULT WordCheck::Proofread(Page* page, int sid, bool markUnknown) {
  std::vector<Word> doubted;
  size_t count = 0;
  page->ReadResults([&](PageResults& results) {
    count = results.letters.size();
    for (Word& word : WordsOf(results.letters)) {
      bool certain = true;
      for (size_t k = word.first; k < word.first + word.length; ++k)
        certain = certain && (results.letters[k].info.dataBits & quenbase::kLetterCertainWord);
      if (!certain) doubted.push_back(std::move(word));
    }
    return S_OK;
  });
  DM::IP<DM::IDMDocument> owner = page->Owner();
  DM::IDuskmere* environment = owner ? Document::From(owner.get())->Environment() : nullptr;
  LONG index = -1;
  page->GetIndex(&index);
  // Each doubted word: known to the checker (nothing to do), resolved by a handler
  // (certain), or left unresolved.
  std::vector<std::pair<const Word*, bool>> changes;
  for (const Word& word : doubted) {
    int correct = 0;
    const LONG language = word.language >= 0 && word.language < quenbase::kLanguageCount ? word.language : 0;
    RECERR rc = kRecCheckWordW(sid, language, reinterpret_cast<LPCWSTR>(word.text.c_str()), &correct);
    if (rc < 0) return rc;
    if (correct) continue;
    LONG opinion = kUnresolved;
    if (environment) {
      EventBatch::Pending check{"DocMan", "ZoneCheckCallback", {}};
      check.Set("Index", index).Set("ZoneIndex", word.zone).Set("CheckWord", word.text);
      check.Set("CheckOpinion", kUnresolved);
      opinion = OpinionOf(EventBatch::RaiseOne(environment, check));
    }
    if (opinion >= kPossible) changes.emplace_back(&word, true);
    else if (markUnknown) changes.emplace_back(&word, false);
  }
  if (!changes.empty())
    page->EditResults(
        [&](PageResults& results) {
          if (results.letters.size() != count) return S_FALSE;  // the letters changed meanwhile
          for (const auto& [word, certain] : changes)
            for (size_t k = word->first; k < word->first + word->length; ++k) {
              LONG& bits = results.letters[k].info.dataBits;
              bits = certain ? bits | quenbase::kLetterCertainWord : bits & ~quenbase::kLetterCertainWord;
            }
          return S_OK;
        },
        false);
  page->Change(DM::DM_PS_PROOFED, 0);
  return S_OK;
}

void WordCheck::Submit(Page* page, const REC_LETTERITEM* items, std::vector<LetterData>& letters) {
  DM::IP<DM::IDMDocument> owner = page->Owner();
  if (!owner) return;
  DM::IDuskmere* environment = Document::From(owner.get())->Environment();
  LONG index = -1;
  page->GetIndex(&index);
  for (size_t i = 0; i < letters.size(); ++i) {
    const size_t length = items[i].checkLength > 0 ? static_cast<size_t>(items[i].checkLength) : 0;
    if (length == 0 || i + length > letters.size()) continue;
    std::u16string word;
    for (size_t k = i; k < i + length; ++k) word += static_cast<char16_t>(letters[k].info.code);
    EventBatch::Pending check{"DocMan", "ZoneCheckCallback", {}};
    check.Set("Index", index).Set("ZoneIndex", LONG{letters[i].zone}).Set("CheckWord", word);
    check.Set("CheckOpinion", kUnresolved);
    if (OpinionOf(EventBatch::RaiseOne(environment, check)) >= kPossible)
      for (size_t k = i; k < i + length; ++k) letters[k].info.dataBits |= quenbase::kLetterCertainWord;
    i += length - 1;  // on past the word
  }
}

}  // namespace duskmere
