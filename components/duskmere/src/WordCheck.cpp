#include "WordCheck.h"

#include <string>

#include "Document.h"
#include "EventBatch.h"
#include "Page.h"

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

}  // namespace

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
