// The checking of a recognised page's words, under the checking flags of their zones:
// - a zone with a user-dictionary section (and without DisableUserDict) has its words, or
//   with CheckFullLines its whole lines, checked against that section of the document's user
//   dictionary: IgnoreCase compares letter case aside, IncludePunctuation keeps the
//   punctuation around a word, IgnoreWhiteSpace leaves the spaces out of a line; what the
//   section accepts becomes certain and is not submitted;
// - words the spell checker does not know are submitted one by one to the document's
//   handlers ("DocMan", "ZoneCheckCallback": "Index" the page, "ZoneIndex" the word's OCR
//   zone, "CheckWord", and "CheckOpinion" preset to CW_UNRESOLVED and read back after
//   delivery), except in zones with DisableUserCheck; a word judged possible or sure becomes
//   a certain word.
#pragma once

#include <vector>

#include "PageResults.h"
#include "QuenbaseRecognition.h"

namespace duskmere {

class Page;

class WordCheck {
 public:
  // items are the engine's letters that letters were made from, one for one (only their
  // checkLength is read); zones are the OCR zones the letters' zone indices name. Nothing
  // happens for a page without document.
  static void Submit(Page* page, const REC_LETTERITEM* items, std::vector<LetterData>& letters,
                     const std::vector<ZoneData>& zones);
  // The proofreading step on a recognised page: every word the spell checker of the word's
  // language (session sid) does not know, and that is not yet certain, is submitted the same
  // way. With markUnknown a word left unresolved is marked: its letters lose the certain-word
  // bit. Nothing is raised for a page without document; the page is marked PS_PROOFED.
  static HRESULT Proofread(Page* page, int sid, bool markUnknown);

 private:
  // Letters a zone's section accepted (one flag per letter).
  static std::vector<bool> CheckSections(int sid, std::vector<LetterData>& letters, const std::vector<ZoneData>& zones);
};

}  // namespace duskmere
