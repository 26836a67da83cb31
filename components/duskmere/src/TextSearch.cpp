/*
 * Finds words in the recognised letters of a document and lets the caller step through the
 * matches, mark them and remove marked text. Start copies the letters of each page, cuts them into
 * words, matches these against the terms and hands the ordered matches to a new search object.
 * GetContext, Next and Process then work on that copy through one shared position, m_current,
 * which m_lock guards. Redact takes its input from the marks stored in the document's client data,
 * not from the match list, and edits the live pages and their images.
 */
#include "TextSearch.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "Document.h"
#include "EventBatch.h"
#include "ImageEdit.h"
#include "Page.h"
#include "SearchMarks.h"

namespace duskmere {
namespace {

constexpr LONG kWholeWord = 1, kMatchCase = 2, kFuzzy = 4, kBackward = 8;

bool IsSpace(const LetterData& l) { return l.info.code == 32 || l.info.code == 9 || l.spaceCount > 0; }

// A word's letters are consecutive and each adds one unit to its text, so an offset in the text is
// also an offset from first. MatchWord relies on this to turn a find position into a letter index.
// The last index is inclusive.
std::vector<TextSearch::Word> Words(const std::vector<LetterData>& letters) {
  std::vector<TextSearch::Word> words;
  TextSearch::Word current{0, 0, {}};
  // Runs of spaces, or a space after an end-of-word letter, reach this with empty text and so make
  // no empty word.
  auto close = [&] {
    if (!current.text.empty()) words.push_back(current);
    current.text.clear();
  };
  for (size_t i = 0; i < letters.size(); ++i) {
    if (IsSpace(letters[i])) {
      close();
      continue;
    }
    if (current.text.empty()) current.first = i;
    current.last = i;
    current.text += static_cast<char16_t>(letters[i].info.code);
    if (letters[i].info.dataBits & 3) close();  // end of word or of line
  }
  close();
  return words;
}

// Simple case folding maps one unit to one unit, so the length stays the same and positions found
// in folded text still fit the letters.
std::u16string Fold(std::u16string text) {
  for (char16_t& c : text) c = static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT) & 0xFFFF);
  return text;
}

// True when a and b differ by at most one insertion, deletion or change.
bool NearlyEqual(const std::u16string& a, const std::u16string& b) {
  if (a.size() > b.size() + 1 || b.size() > a.size() + 1) return false;
  size_t i = 0, j = 0, edits = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      ++i, ++j;
      continue;
    }
    if (++edits > 1) return false;
    // After a mismatch only the longer string moves on, which treats its extra unit as the edit.
    // For "house" and "hose", u against s costs one edit, then s and e match and the result is
    // true. With equal lengths both move on, as for a changed unit.
    if (a.size() > b.size())
      ++i;
    else if (b.size() > a.size())
      ++j;
    else
      ++i, ++j;
  }
  // What is left of the longer string counts as edits too: "form" and "forms" leave the loop with
  // 0 edits and one unit over, which makes 1.
  return edits + (a.size() - i) + (b.size() - j) <= 1;
}

// The match of a term in a word, if any: letters [first, last] of the word, and whether fuzzy.
bool MatchWord(const TextSearch::Word& word, const std::u16string& term, LONG flags, size_t& first, size_t& last,
               bool& fuzzy) {
  // The term must already be folded under the same flag, as Start does; only the word is folded
  // here.
  std::u16string text = flags & kMatchCase ? word.text : Fold(word.text);
  fuzzy = false;
  if (flags & kWholeWord ? text == term : text.find(term) != std::u16string::npos) {
    size_t at = flags & kWholeWord ? 0 : text.find(term);
    // For "port" in "report" with the word's first letter at 10, at is 2 and the match is letters
    // 12 to 15. A term must not be empty, or last would fall before first; Start drops empty ones.
    first = word.first + at;
    last = first + term.size() - 1;
    return true;
  }
  // Tried only once the exact test has failed. It compares the term with the whole word even
  // without kWholeWord, so the match covers the whole word. Terms under 4 units must match
  // exactly.
  if ((flags & kFuzzy) && term.size() >= 4 && NearlyEqual(text, term)) {
    first = word.first;
    last = word.last;
    fuzzy = true;
    return true;
  }
  return false;
}

}  // namespace

HRESULT TextSearch::Start(DM::IP<DM::IDMDocument> document, LONG page, LONG position, const OLECHAR** words,
                          LONG flags, LONG environment, DM::IP<IUnknown>& result) {
  result.clear();
  if (!words) return E_POINTER;
  std::vector<std::u16string> terms;
  for (const OLECHAR** w = words; *w; ++w)
    if (**w) terms.push_back(flags & kMatchCase ? std::u16string(*w) : Fold(*w));
  if (terms.empty()) return E_INVALIDARG;

  // The pages are collected under the document's lock, which is released before their results are
  // read one by one.
  std::vector<DM::IP<DM::IDMPage>> held;
  {
    Document* d = Document::From(document.get());
    std::lock_guard guard(d->Lock());
    for (size_t i = 0; i < d->Pages().Count(); ++i) held.push_back(d->Pages().Item(i));
  }
  // A document without pages accepts a page number of 0 or more here and ends in S_FALSE below.
  if (page < 0 || (page >= static_cast<LONG>(held.size()) && !held.empty())) return DISP_E_BADINDEX;
  std::vector<PageText> pages;
  for (const DM::IP<DM::IDMPage>& p : held) {
    Page* hubPage = Page::From(p.get());
    PageText text{hubPage->Id(), {}, {}};
    hubPage->ReadResults([&](PageResults& results) {
      text.letters = results.letters;
      return S_OK;
    });
    text.words = Words(text.letters);
    pages.push_back(std::move(text));
  }
  std::vector<Match> matches;
  for (size_t p = 0; p < pages.size(); ++p)
    for (size_t w = 0; w < pages[p].words.size(); ++w)
      for (const std::u16string& term : terms) {
        // A word gives at most one match, from the first term in the caller's order that fits. The
        // loops leave the matches in ascending page and word order.
        Match m{p, w, 0, 0, false};
        if (!MatchWord(pages[p].words[w], term, flags, m.first, m.last, m.fuzzy)) continue;
        matches.push_back(m);
        break;
      }
  // From the start: forwards from (page, position), or backwards from it.
  size_t from = static_cast<size_t>(page);
  bool backward = flags & kBackward;
  // With position 20, a match starting at letter 20 belongs to the forward search and one at 19 to
  // the backward search. A negative position skips the start page going forwards and takes all of
  // it going backwards.
  auto wanted = [&](const Match& m) {
    if (m.page != from) return backward ? m.page < from : m.page > from;
    if (position < 0) return backward;  // from the page's end
    return backward ? m.first < static_cast<size_t>(position) : m.first >= static_cast<size_t>(position);
  };
  std::vector<Match> ordered;
  for (const Match& m : matches)
    if (wanted(m)) ordered.push_back(m);
  if (backward) std::reverse(ordered.begin(), ordered.end());
  // A search object is never made without matches, so m_matches[Current()] is valid from the
  // start.
  if (ordered.empty()) return S_FALSE;
  DM::IP<DM::IDMFindText> search = MakeObject<TextSearch>(document, std::move(pages), std::move(ordered), environment);
  if (!search) return E_OUTOFMEMORY;
  result = DM::IP<IUnknown>(search.get());
  return S_OK;
}

// Takes m_lock itself, and std::mutex is not recursive, so it must not be called with the lock
// held. Next reads m_current directly for that reason.
size_t TextSearch::Current() {
  std::lock_guard guard(m_lock);
  return m_current;
}

STDMETHODIMP TextSearch::GetContext(void* record) {
  if (!record) return E_POINTER;
  auto& context = *static_cast<DM::DMFindTextContext*>(record);
  const Match& m = m_matches[Current()];
  const PageText& page = m_pages[m.page];
  // A negative environment counts as 0. The comparison keeps the unsigned subtraction from
  // wrapping: word 2 with an environment of 5 starts at word 0.
  size_t firstWord = m.word >= static_cast<size_t>(std::max<LONG>(m_environment, 0)) ? m.word - static_cast<size_t>(std::max<LONG>(m_environment, 0)) : 0;
  size_t lastWord = std::min(page.words.size() - 1, m.word + static_cast<size_t>(std::max<LONG>(m_environment, 0)));
  std::u16string text;
  std::vector<RECT> rects;
  size_t start = 0;
  for (size_t w = firstWord; w <= lastWord; ++w) {
    if (w > firstWord) {
      text += u' ';
      // The joining space gets an empty rectangle so that text and rects keep the same length and
      // index.
      rects.push_back(RECT{0, 0, 0, 0});
    }
    const Word& word = page.words[w];
    for (size_t i = word.first; i <= word.last; ++i) {
      if (i == m.first) start = text.size();
      const DM::DMLetterInfo& l = page.letters[i].info;
      text += static_cast<char16_t>(l.code);
      rects.push_back(RECT{l.left, l.top, l.left + l.width, l.top + l.height});
    }
  }
  if (text.size() > 256) {  // keep the match inside the 256 units
    // A match at 300 of length 5 ends past 256, so the cut is 300 and the match moves to 0. One at
    // 100 stays there and only the tail goes. A match longer than 256 is shortened by textLength
    // below.
    size_t cut = start + (m.last - m.first + 1) > 256 ? start : 0;
    text = text.substr(cut, 256);
    rects.erase(rects.begin(), rects.begin() + static_cast<long>(cut));
    rects.resize(text.size());
    start -= cut;
  }
  context.page = static_cast<LONG>(m.page);
  context.position = static_cast<LONG>(m.first);
  context.validLetters = static_cast<LONG>(text.size());
  std::fill(std::begin(context.text), std::end(context.text), u'\0');
  std::copy(text.begin(), text.end(), context.text);
  std::copy(rects.begin(), rects.end(), context.rects);
  context.textStart = static_cast<LONG>(start);
  context.textLength = static_cast<LONG>(std::min<size_t>(m.last - m.first + 1, text.size() - start));
  context.fuzzy = m.fuzzy ? 1 : 0;
  return S_OK;
}

STDMETHODIMP TextSearch::Next() {
  std::lock_guard guard(m_lock);
  // At the last match the position stays put, so GetContext still returns that match.
  if (m_current + 1 >= m_matches.size()) return S_FALSE;
  ++m_current;
  return S_OK;
}

STDMETHODIMP TextSearch::Process(LONG action, LONG set) {
  if (action < 0 || action > 2) return E_INVALIDARG;
  const Match& m = m_matches[Current()];
  Document* document = Document::From(m_document.get());
  // Actions 0, 1 and 2 become the bits 1, 2 and 4; Redact picks up bit 4. The mark carries the
  // page's id, not its index, and Redact looks the page up by that id.
  SearchMarks::Change(*document->ClientData(),
                      {m_pages[m.page].id, static_cast<LONG>(m.first), static_cast<LONG>(m.last), 0}, 1 << action,
                      set != 0);
  document->MarkModified();
  return S_OK;
}

STDMETHODIMP TextSearch::Redact() {
  Document* document = Document::From(m_document.get());
  std::vector<SearchMark> marks = SearchMarks::Load(*document->ClientData()), kept;
  std::map<LONG, std::vector<SearchMark>> byPage;
  for (const SearchMark& mark : marks) (mark.actions & 4 ? byPage[mark.page] : kept).push_back(mark);
  if (byPage.empty()) return S_FALSE;
  int sid = 0;
  document->GetSessionId(&sid);
  EventBatch events;
  for (auto& entry : byPage) {
    const auto id = entry.first;
    auto& pageMarks = entry.second;  // a plain reference: the edit below captures it
    DM::IP<DM::IDMPage> page;
    {
      std::lock_guard guard(document->Lock());
      long index = document->Pages().IndexOfId(id);
      if (index < 0) continue;  // the page left the document
      page = document->Pages().Item(static_cast<size_t>(index));
    }
    Page* hubPage = Page::From(page.get());
    std::vector<RECT> boxes;
    HRESULT hr = hubPage->EditResults(
        [&](PageResults& results) {
          // Highest position first, so an erase does not move the marks still to come. With marks
          // 3-5 and 10-12, erasing 3-5 first would shift the other to 7-9.
          std::sort(pageMarks.begin(), pageMarks.end(), [](const SearchMark& a, const SearchMark& b) { return a.first > b.first; });
          for (const SearchMark& mark : pageMarks) {
            // Marks that no longer fit the page's letters are passed over; they add no box.
            if (mark.first < 0 || mark.last < mark.first || static_cast<size_t>(mark.last) >= results.letters.size()) continue;
            for (LONG i = mark.first; i <= mark.last; ++i) {
              const DM::DMLetterInfo& l = results.letters[static_cast<size_t>(i)].info;
              // The boxes must be taken before the erase below, as the letters hold the
              // coordinates.
              boxes.push_back(RECT{l.left, l.top, l.left + l.width, l.top + l.height});
            }
            results.letters.erase(results.letters.begin() + mark.first, results.letters.begin() + mark.last + 1);
          }
          return S_OK;
        },
        false);
    if (FAILED(hr)) return hr;
    DM::HENGINEPAGE image = nullptr;
    hubPage->GetHPage(&image);
    if (image && !boxes.empty()) {
      hr = ImageEdit::Black(sid, image, boxes);
      if (FAILED(hr)) return hr;
      LONG index = -1;
      page->GetIndex(&index);
      events.Add("PImageChanged").Set("Index", index).Set("PageId", id);
    }
  }
  // Only marks without bit 4 are written back, so those of pages that have left the document go
  // too.
  SearchMarks::Save(*document->ClientData(), kept);
  document->MarkModified();
  document->Raise(events);
  return S_OK;
}

}  // namespace duskmere
