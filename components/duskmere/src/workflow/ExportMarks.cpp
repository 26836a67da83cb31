/*
 * Turns the search marks stored with a document into changes to one page of an export view. Of
 * picks the page's marks out of the document's client data, and Apply plays them against the
 * page's letters. Apply appends highlight and strike-out rectangles to the view, but for redaction
 * it only flags the letters and blackens the picture, so the caller has to leave the flagged
 * letters out itself.
 */
#include "ExportMarks.h"

#include <algorithm>

#include "../Document.h"
#include "../ImageEdit.h"
#include "../Page.h"

namespace duskmere::workflow {
namespace {
constexpr LONG kHighlight = 1, kStrikeOut = 2, kRedact = 4;  // the marks' action bits
}  // namespace

std::vector<SearchMark> ExportMarks::Of(Page& page) {
  std::vector<SearchMark> marks;
  DM::IP<DM::IDMDocument> owner = page.Owner();
  Document* document = owner ? Document::From(owner.get()) : nullptr;
  // A page without a document, or a document without client data, simply has no marks.
  if (!document || !document->ClientData()) return marks;
  for (const SearchMark& mark : SearchMarks::Load(*document->ClientData()))
    if (mark.page == page.Id()) marks.push_back(mark);
  return marks;
}

std::vector<bool> ExportMarks::Apply(const std::vector<SearchMark>& marks, const std::vector<LetterData>& letters,
                                     writers::PageView& view) {
  std::vector<bool> dropped(letters.size(), false);
  std::vector<RECT> black;
  for (const SearchMark& mark : marks) {
    // Marks hold letter indexes, first and last inclusive. A range that does not fit this page's
    // letters is skipped whole, and testing first >= 0 and last >= first beforehand keeps the cast
    // of last from wrapping.
    if (mark.first < 0 || mark.last < mark.first || static_cast<size_t>(mark.last) >= letters.size()) continue;
    RECT bounds{};
    for (LONG i = mark.first; i <= mark.last; ++i) {
      const DM::DMLetterInfo& l = letters[static_cast<size_t>(i)].info;
      const RECT box{l.left, l.top, l.left + l.width, l.top + l.height};
      // Grows the union of the letter boxes: {10,20,18,32} and {20,18,27,32} give {10,18,27,32}.
      bounds = i == mark.first ? box
                               : RECT{std::min(bounds.left, box.left), std::min(bounds.top, box.top),
                                      std::max(bounds.right, box.right), std::max(bounds.bottom, box.bottom)};
      if (mark.actions & kRedact) {
        dropped[static_cast<size_t>(i)] = true;
        // Redaction collects each letter's own box, not the union, which could also cover unmarked
        // letters.
        black.push_back(box);
      }
    }
    if (mark.actions & kRedact) continue;  // nothing else of redacted text is shown
    if (mark.actions & kHighlight)
      view.marks.push_back({bounds.left, bounds.top, bounds.right, bounds.bottom, writers::kMarkHighlight});
    if (mark.actions & kStrikeOut)
      view.marks.push_back({bounds.left, bounds.top, bounds.right, bounds.bottom, writers::kMarkStrikeOut});
  }
  // A view made without pictures has no image to blacken; the flags still apply.
  if (view.image && !black.empty()) ImageEdit::BlackOut(view.image, black);
  return dropped;
}

}  // namespace duskmere::workflow
