// Tesseract's results of a page as the engine's records.
#include "TessPageReader.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "LineBands.h"
#include "tav/win32.h"

namespace quenbase {
namespace {

using tesseract::RIL_BLOCK;
using tesseract::RIL_PARA;
using tesseract::RIL_SYMBOL;
using tesseract::RIL_TEXTLINE;
using tesseract::RIL_WORD;

// Zone type of a layout block by its kind; 0 for blocks that are no zone.
int32_t KindOfZone(tesseract::PolyBlockType type) {
  switch (type) {
    case tesseract::PT_FLOWING_TEXT:
    case tesseract::PT_HEADING_TEXT:
    case tesseract::PT_PULLOUT_TEXT:
    case tesseract::PT_CAPTION_TEXT:
    case tesseract::PT_EQUATION:
    case tesseract::PT_INLINE_EQUATION:
      return WT_FLOW;
    case tesseract::PT_TABLE:
      return WT_TABLE;
    case tesseract::PT_FLOWING_IMAGE:
    case tesseract::PT_HEADING_IMAGE:
    case tesseract::PT_PULLOUT_IMAGE:
      return WT_GRAPHIC;
    case tesseract::PT_VERTICAL_TEXT:
      return WT_VERTTEXT;
    // Rules and noise end up here. Letters found in such a block are still read, and Zone then
    // gives them a WT_FLOW zone.
    default:
      return 0;
  }
}

// Zone type of the layout block the iterator is at. Text whose lines run top to bottom (a
// page turned a quarter, or a vertical script) is vertical text, read as the recogniser reads
// it on the whole page.
int32_t ZoneType(const tesseract::PageIterator& it) {
  const int32_t type = KindOfZone(it.BlockType());
  // Only flowing text is asked for its direction; tables and pictures keep their type whichever
  // way they lie.
  if (type != WT_FLOW) return type;
  tesseract::Orientation orientation{};
  tesseract::WritingDirection direction{};
  tesseract::TextlineOrder order{};
  float deskew = 0;
  it.Orientation(&orientation, &direction, &order, &deskew);
  return direction == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM ? WT_VERTTEXT : type;
}

std::u16string Text(const tesseract::LTRResultIterator& it, tesseract::PageIteratorLevel level) {
  // Tesseract hands over an array that the caller must free with delete[], hence the array form of
  // unique_ptr.
  std::unique_ptr<char[]> text(it.GetUTF8Text(level));
  return text ? tav::ToUtf16(text.get()) : std::u16string();
}

// The first code point of a text: one unit, or a surrogate pair.
std::u16string_view FirstCodePoint(const std::u16string& text) {
  // U+1D400 is stored as D835 DC00 and gives two units. A high surrogate at the very end counts as
  // one, and an empty text gives an empty view.
  size_t units = !text.empty() && text[0] >= 0xD800 && text[0] < 0xDC00 && text.size() > 1 ? 2 : 1;
  return std::u16string_view(text).substr(0, std::min(units, text.size()));
}

int32_t Percent(float confidence) { return std::clamp(static_cast<int32_t>(std::lround(confidence)), 0, 100); }

// Red sits in the lowest byte: 255, 128, 0 becomes 0x0080FF. Each channel is clamped first, so
// none spills into its neighbour.
int32_t Colour(float r, float g, float b) {
  auto channel = [](float v) { return std::clamp(static_cast<int32_t>(std::lround(v)), 0, 255); };
  return channel(r) | channel(g) << 8 | channel(b) << 16;
}

}  // namespace

TessPageReader::Beginnings TessPageReader::BeginningsAt(const tesseract::ResultIterator& it) {
  Beginnings at;
  if (it.Empty(RIL_SYMBOL)) {  // the end of the page, or a block without text
    at.empty = true;
    // The block level is still asked about here, so that Walk can start a zone for a picture
    // block, which has no letters.
    at.block = it.IsAtBeginningOf(RIL_BLOCK);
    return at;
  }
  // Each level begins only where the one below it begins; the higher levels cost a walk
  // over the text line, so they are asked about only at the first letter of a word.
  at.word = it.IsAtBeginningOf(RIL_WORD);
  at.line = at.word && it.IsAtBeginningOf(RIL_TEXTLINE);
  at.paragraph = at.line && it.IsAtBeginningOf(RIL_PARA);
  at.block = at.paragraph && it.IsAtBeginningOf(RIL_BLOCK);
  return at;
}

// The letter before a position ends each level that begins there; every level ends before
// an empty position.
void TessPageReader::MarkEnds(const Beginnings& next, REC_LETTER& letter) {
  // The levels nest: a position that begins a paragraph also begins a line and a word, so the
  // letter before it gets all three marks.
  if (next.empty || next.word) letter.dataBits |= kLetterEndOfWord;
  if (next.empty || next.line) letter.dataBits |= kLetterEndOfLine;
  if (next.empty || next.paragraph) letter.dataBits |= kLetterEndOfParagraph;
  if (next.empty || next.block) letter.dataBits |= kLetterEndOfZone;
}

void TessPageReader::Read(tesseract::ResultIterator& it, PageResults& results) { Walk(it, results, -1); }

void TessPageReader::ReadZone(tesseract::ResultIterator& it, PageResults& results, int32_t zone, int left, int top) {
  // With a fixed zone Walk starts no blocks, so the type is set here for its table check.
  m_blockType = results.zones[static_cast<size_t>(zone)].type;
  m_left = left;
  m_top = top;
  Walk(it, results, zone);
  // The offsets go back to 0 for a later whole-page read, while m_line runs on so that line
  // numbers stay distinct between zones.
  m_left = m_top = 0;
}

void TessPageReader::ReadBlock(tesseract::ResultIterator& it, PageResults& results, const REC_ZONE& block, int left,
                               int top) {
  m_blockBox = block.box;
  m_blockType = block.type;
  // Forgets the zone of an earlier block, so that Zone appends a new one for this block.
  m_zone = -1;
  if (m_blockType != 0) Zone(results);
  m_left = left;
  m_top = top;
  // Blocks that Tesseract finds inside the cut-out start no zones of their own; every letter goes
  // to the zone of the block given.
  Walk(it, results, -1, false);
  m_left = m_top = 0;
}

void TessPageReader::Blocks(tesseract::PageIterator& it, std::vector<REC_ZONE>& blocks, std::vector<LayoutPart>& parts) {
  std::vector<std::pair<int32_t, int32_t>> lines;
  it.Begin();
  do {
    int l = 0, t = 0, r = 0, b = 0;
    // In a do loop, continue jumps to the condition, so the iterator still moves on to the next
    // block.
    if (!it.BoundingBox(RIL_BLOCK, &l, &t, &r, &b)) continue;
    const REC_ZONE& block = blocks.emplace_back(REC_ZONE{RECT{l, t, r, b}, ZoneType(it), 0, 0});
    if (!HoldsText(block)) continue;
    lines.clear();
    // The lines are walked on a copy, which leaves the outer iterator on its block.
    tesseract::PageIterator line(it);
    do {
      if (line.BoundingBox(RIL_TEXTLINE, &l, &t, &r, &b)) lines.emplace_back(t, b);
    } while (line.Next(RIL_TEXTLINE) && !line.IsAtBeginningOf(RIL_BLOCK));
    // The index counts all blocks stored so far, those without text included, since it points into
    // blocks.
    AddBlockParts(block, static_cast<int32_t>(blocks.size() - 1), lines, parts);
  } while (it.Next(RIL_BLOCK));
}

// Holds one letter back at a time: each step marks and hands over the letter before, then starts a
// block, line or word if one begins here, and last reads the letter at this position. A zone of 0
// or more ties all letters to that zone and leaves the blocks unused.
void TessPageReader::Walk(tesseract::ResultIterator& it, PageResults& results, int32_t zone, bool followBlocks) {
  it.Begin();
  int pendingLine = -1;
  WordFacts word;
  // A letter waits for the next position, which tells which levels it ends.
  REC_LETTERITEM pending{};
  bool hasPending = false;
  do {
    const Beginnings at = BeginningsAt(it);
    // The held letter must go out before StartBlock and m_line move on, as it belongs to the old
    // block and line.
    if (hasPending) {
      MarkEnds(at, pending.info);
      m_layout.Add(pending, pendingLine);
      hasPending = false;
    }
    // Comes before the test for an empty position, or blocks without letters would get no zone.
    if (zone < 0 && followBlocks && at.block) StartBlock(it, results);
    if (at.empty) continue;
    if (at.line) ++m_line;
    // The facts are read once at the word's first letter and shared by the rest of the word.
    if (at.word) word = ReadWord(it, results);
    pending = ReadLetter(it, word, results);
    pending.zone = zone < 0 ? Zone(results) : zone;
    if (m_blockType == WT_TABLE) pending.info.dataBits |= kLetterInTable;
    pendingLine = m_line;
    hasPending = true;
  } while (it.Next(RIL_SYMBOL));
  // No position follows the last letter, so it is treated as standing before an empty one and ends
  // every level.
  if (hasPending) {
    MarkEnds(Beginnings{true}, pending.info);
    m_layout.Add(pending, pendingLine);
  }
}

void TessPageReader::StartBlock(const tesseract::ResultIterator& it, PageResults& results) {
  int l = 0, t = 0, r = 0, b = 0;
  it.BoundingBox(RIL_BLOCK, &l, &t, &r, &b);
  m_blockBox = RECT{l, t, r, b};
  m_blockType = ZoneType(it);
  m_zone = -1;
  // A block of a zone type gets its zone at once, even if no letter follows.
  if (m_blockType != 0) Zone(results);
}

int32_t TessPageReader::Zone(PageResults& results) {
  // The zone is added on first need and its index kept, so all letters of a block share one entry.
  if (m_zone < 0) {
    m_zone = static_cast<int32_t>(results.zones.size());
    results.zones.push_back(REC_ZONE{m_blockBox, m_blockType != 0 ? m_blockType : WT_FLOW, 0, 0});
  }
  return m_zone;
}

TessPageReader::WordFacts TessPageReader::ReadWord(const tesseract::ResultIterator& it, PageResults& results) const {
  WordFacts word;
  const char* language = it.WordRecognitionLanguage();
  // The language is -1 when Tesseract names none or the request has no way to map it.
  word.language = language && m_request.languageOf ? m_request.languageOf(language) : -1;
  // Guards the index: -1 or a number beyond the table marks no language as used.
  if (word.language >= 0 && word.language < kLanguageCount) results.languages[static_cast<size_t>(word.language)] = 1;
  word.certain = it.WordIsFromDictionary() && it.Confidence(RIL_WORD) >= 80.0f;
  // The LSTM recogniser reports no fonts: the size is the text line's height.
  int l = 0, t = 0, r = 0, b = 0;
  it.BoundingBox(RIL_TEXTLINE, &l, &t, &r, &b);
  // A picture without a stored resolution reports 0, which would divide by zero below.
  int dpi = std::max(1, static_cast<int>(pixGetYRes(m_request.picture)));
  word.fontSize = static_cast<int32_t>(std::lround((b - t) * 72.0 / dpi));
  return word;
}

REC_LETTERITEM TessPageReader::ReadLetter(const tesseract::ResultIterator& it, const WordFacts& word,
                                          PageResults& results) const {
  REC_LETTERITEM letter{};
  REC_LETTER& info = letter.info;
  int l = 0, t = 0, r = 0, b = 0;
  it.BoundingBox(RIL_SYMBOL, &l, &t, &r, &b);
  // The offset moves the letter onto the page; l and t stay in the coordinates of the picture
  // read, as the base line below is given in those.
  info.left = l + m_left;
  info.top = t + m_top;
  info.width = r - l;
  info.height = b - t;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (it.Baseline(RIL_TEXTLINE, &x1, &y1, &x2, &y2)) {
    double middle = (l + r) / 2.0;
    // The base line may slope, so its height is taken at the letter's middle. From (100, 52) to
    // (300, 56), a letter between 190 and 210 has its middle at 200 and y = 54; with t = 30 the
    // base is 24.
    double y = x2 == x1 ? y1 : y1 + (y2 - y1) * (middle - x1) / (x2 - x1);
    info.base = static_cast<int32_t>(std::lround(y)) - t;
  } else {
    // Without a base line the letter is taken to stand on the bottom of its box.
    info.base = info.height;
  }
  std::u16string text = Text(it, RIL_SYMBOL);
  // A letter without text gets U+FFFD, the replacement character.
  info.code = text.empty() ? 0xFFFD : text[0];
  info.confidence = Percent(it.Confidence(RIL_SYMBOL));
  info.fontSize = word.fontSize;
  if (word.certain) info.dataBits |= kLetterCertainWord;
  info.language = word.language;
  info.language2 = -1;
  // Needs the box in page coordinates, set above, because it cuts the letter out of the request's
  // whole pictures.
  ReadColours(info);
  ReadGuesses(it, text, letter, results);
  return letter;
}

void TessPageReader::ReadGuesses(const tesseract::ResultIterator& it, const std::u16string& text,
                                 REC_LETTERITEM& letter, PageResults& results) {
  // The letter itself comes first and repeats are dropped: "l" with the choices "l", "1" and "I"
  // gives "l1I".
  std::u16string guesses(FirstCodePoint(text));
  tesseract::ChoiceIterator choices(it);
  do {
    // This text belongs to the iterator and is not freed here, unlike the one in Text.
    const char* choice = choices.GetUTF8Text();
    if (!choice) continue;
    std::u16string unit(FirstCodePoint(tav::ToUtf16(choice)));
    if (!unit.empty() && guesses.find(unit) == std::u16string::npos) guesses += unit;
  } while (choices.Next());
  // The start is noted before the guesses are appended; the count is in UTF-16 units, so a
  // surrogate pair takes two.
  letter.guessFirst = static_cast<int32_t>(results.texts.size());
  letter.guessCount = static_cast<int32_t>(guesses.size());
  results.texts += guesses;
}

void TessPageReader::ReadColours(REC_LETTER& letter) const {
  // Black on white stands whenever there is no colour picture, the box is empty or a step below
  // fails.
  letter.foreColor = 0x000000;
  letter.backColor = 0xFFFFFF;
  if (!m_request.colours || letter.width <= 0 || letter.height <= 0) return;
  BOX* box = boxCreate(letter.left, letter.top, letter.width, letter.height);
  PIX* colour = pixClipRectangle(m_request.colours, box, nullptr);
  PIX* mask = pixClipRectangle(m_request.picture, box, nullptr);
  boxDestroy(&box);
  if (mask && pixGetDepth(mask) != 1) {  // a grey or colour reading: the letter's own Otsu threshold
    PIX* grey = pixConvertTo8(mask, 0);
    PIX* bw = nullptr;
    // The tile is as large as the letter's picture, so a single threshold serves all of it.
    if (grey) pixOtsuAdaptiveThreshold(grey, pixGetWidth(grey), pixGetHeight(grey), 0, 0, 0.0f, nullptr, &bw);
    pixDestroy(&grey);
    pixDestroy(&mask);
    mask = bw;
  }
  if (colour && mask && pixGetDepth(mask) == 1) {
    // Set pixels of the mask are the ink and give the letter's colour; after the inversion the
    // same call averages the paper around it.
    float r = 0, g = 0, b = 0;
    if (pixGetAverageMaskedRGB(colour, mask, 0, 0, 1, L_MEAN_ABSVAL, &r, &g, &b) == 0) letter.foreColor = Colour(r, g, b);
    pixInvert(mask, mask);
    if (pixGetAverageMaskedRGB(colour, mask, 0, 0, 1, L_MEAN_ABSVAL, &r, &g, &b) == 0) letter.backColor = Colour(r, g, b);
  }
  // Either pointer may be null here, which pixDestroy accepts.
  pixDestroy(&colour);
  pixDestroy(&mask);
}

}  // namespace quenbase
