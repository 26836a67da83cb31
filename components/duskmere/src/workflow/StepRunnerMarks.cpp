// The text-marking step: the words of its highlight, strike-out and redaction lists are
// searched in the document and every match on a page of the run is marked; on request the
// redaction is carried out and the pages with a match are bookmarked.
#include <set>

#include "../Page.h"
#include "StepRunner.h"

namespace duskmere::workflow {
namespace {

constexpr LONG kHighlight = 0, kStrikeOut = 1, kMarkForRedaction = 2;  // IDMFindText::Process actions
constexpr LONG kWholeWord = 1, kMatchCase = 2;

// The words of a list: separated by white space, commas or semicolons.
std::vector<std::u16string> Words(const std::u16string& list) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (char16_t c : list + u' ') {
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u',' || c == u';') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

}  // namespace

HRESULT StepRunner::MarkWords(const std::u16string& list, LONG flags, LONG action, const std::set<LONG>& pages,
                              std::set<LONG>& found, DM::IP<DM::IDMFindText>& last) {
  const std::vector<std::u16string> words = Words(list);
  if (words.empty()) return S_OK;
  std::vector<const OLECHAR*> terms;
  for (const std::u16string& word : words) terms.push_back(word.c_str());
  terms.push_back(nullptr);
  DM::IP<IUnknown> result;
  HRESULT hr = m_document->FindText(0, 0, terms.data(), flags, 0, &result);
  if (FAILED(hr) || result.empty()) return FAILED(hr) ? hr : S_OK;
  DM::IP<DM::IDMFindText> search;
  search = result.raw() ? result.raw() : result.get();
  if (!search) return E_NOINTERFACE;
  for (HRESULT step = S_OK; step == S_OK; step = search->Next()) {
    DM::DMFindTextContext context{};
    hr = search->GetContext(&context);
    if (FAILED(hr)) return hr;
    if (!pages.count(context.page)) continue;  // a page outside the run
    hr = search->Process(action, 1);
    if (FAILED(hr)) return hr;
    found.insert(context.page);
  }
  last = search;
  return S_OK;
}

HRESULT StepRunner::MarkText(WFStep& step) {
  if (!m_document) return kNoDocument;
  std::set<LONG> pages, found;
  for (const auto& page : m_pages) {
    LONG index = -1;
    if (SUCCEEDED(page->GetIndex(&index)) && index >= 0) pages.insert(index);
  }
  const LONG flags = (BoolParam(step, "stmWholeWord", true) ? kWholeWord : 0) |
                     (BoolParam(step, "stmMatchCase", false) ? kMatchCase : 0);
  DM::IP<DM::IDMFindText> redactions;
  DM::IP<DM::IDMFindText> other;
  HRESULT hr = MarkWords(TextParam(step.Params(), "stmHighlightList"), flags, kHighlight, pages, found, other);
  if (SUCCEEDED(hr))
    hr = MarkWords(TextParam(step.Params(), "stmStrikeoutList"), flags, kStrikeOut, pages, found, other);
  if (SUCCEEDED(hr))
    hr = MarkWords(TextParam(step.Params(), "stmRedactList"), flags, kMarkForRedaction, pages, found, redactions);
  if (SUCCEEDED(hr) && redactions &&
      (BoolParam(step, "stmRedactDocument", false) || BoolParam(step, "stmRedactText", false)))
    hr = redactions->Redact();
  if (FAILED(hr) || !BoolParam(step, "stmBookmarkPage", false)) return FAILED(hr) ? hr : S_OK;
  for (const auto& page : m_pages) {
    LONG index = -1;
    Page* own = Page::From(page.get());
    if (!own || FAILED(page->GetIndex(&index)) || !found.count(index)) continue;
    LONG old = own->ChangeBits(DM::DM_PS_BOOKMARKED, 0);
    own->RaiseStateChange(old, own->State());
  }
  return S_OK;
}

}  // namespace duskmere::workflow
