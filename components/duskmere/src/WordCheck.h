// Words of a recognised page that the spell checker does not know, submitted one by one to
// the document's handlers ("DocMan", "ZoneCheckCallback": "Index" the page, "ZoneIndex" the
// word's OCR zone, "CheckWord", and "CheckOpinion" preset to CW_UNRESOLVED and read back
// after delivery). A word judged possible or sure becomes a certain word.
#pragma once

#include <vector>

#include "PageResults.h"
#include "QuenbaseRecognition.h"

namespace duskmere {

class Page;

class WordCheck {
 public:
  // items are the engine's letters that letters were made from, one for one (only their
  // checkLength is read); nothing happens for a page without document.
  static void Submit(Page* page, const REC_LETTERITEM* items, std::vector<LetterData>& letters);
  // The proofreading step on a recognised page: every word the spell checker of the word's
  // language (session sid) does not know, and that is not yet certain, is submitted the same
  // way. With markUnknown a word left unresolved is marked: its letters lose the certain-word
  // bit. Nothing is raised for a page without document; the page is marked PS_PROOFED.
  static HRESULT Proofread(Page* page, int sid, bool markUnknown);
};

}  // namespace duskmere
