// Reads Tesseract's results of a page into the engine's records: the layout blocks as OCR
// zones and every letter with its box, base line, code, confidence, data bits, language,
// font size, colours and guesses.
#pragma once

#include <tesseract/resultiterator.h>

#include <vector>

#include "LetterLayout.h"
#include "TessModuleEntry.h"

namespace quenbase {

class TessPageReader {
 public:
  explicit TessPageReader(const RecognitionRequest& request) : m_request(request) {}

  // The letters of a whole page, with its layout blocks as zones.
  void Read(tesseract::ResultIterator& it, PageResults& results);
  // The letters of one zone's picture, cut from the page at (left, top), all tied to the zone
  // given (already in results).
  void ReadZone(tesseract::ResultIterator& it, PageResults& results, int32_t zone, int left, int top);
  // The letters of one block of the page's layout (box and zone type; type 0 for a block
  // that is no zone), read as a picture of its own cut from the page at (left, top).
  void ReadBlock(tesseract::ResultIterator& it, PageResults& results, const REC_ZONE& block, int left, int top);
  // The blocks of a page's layout in reading order, each with its box and zone type, and
  // the parts of those that hold text, to be read one by one.
  static void Blocks(tesseract::PageIterator& it, std::vector<REC_ZONE>& blocks, std::vector<LayoutPart>& parts);
  // Puts the letters read into results, in their final order.
  void Finish(PageResults& results) { m_layout.Finish(results); }

 private:
  // Every letter of the iterator; zone -1: the zone of its block, as the iterator's blocks
  // begin (followBlocks) or of the block already started.
  void Walk(tesseract::ResultIterator& it, PageResults& results, int32_t zone, bool followBlocks = true);
  struct WordFacts {
    int32_t language = -1;
    int32_t fontSize = 0;
    bool certain = false;
  };

  // Which levels begin at a position of the iterator.
  struct Beginnings {
    bool empty = false;  // no letter here: the end of the page or a block without text
    bool word = false, line = false, paragraph = false, block = false;
  };
  static Beginnings BeginningsAt(const tesseract::ResultIterator& it);
  static void MarkEnds(const Beginnings& next, REC_LETTER& letter);

  // At the beginning of a block: its zone, or none yet for a block of a type that is no
  // zone (lines, noise) until a letter needs one.
  void StartBlock(const tesseract::ResultIterator& it, PageResults& results);
  int32_t Zone(PageResults& results);
  WordFacts ReadWord(const tesseract::ResultIterator& it, PageResults& results) const;
  REC_LETTERITEM ReadLetter(const tesseract::ResultIterator& it, const WordFacts& word, PageResults& results) const;
  static void ReadGuesses(const tesseract::ResultIterator& it, const std::u16string& text, REC_LETTERITEM& letter,
                          PageResults& results);
  void ReadColours(REC_LETTER& letter) const;

  const RecognitionRequest& m_request;
  LetterLayout m_layout;
  RECT m_blockBox{};
  int32_t m_blockType = 0;  // 0: a block that is no zone
  int32_t m_zone = -1;      // zone of the current block, -1 while it has none
  int m_line = -1;          // text lines read so far, over every pass
  int m_left = 0, m_top = 0;  // where the picture read lies on the page
};

}  // namespace quenbase
