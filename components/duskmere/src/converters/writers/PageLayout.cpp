/*
 * Groups a page's flat run of letters into blocks, lines and words in one pass made by the
 * constructor. The end marks of the previous letter, together with a change of zone or cell,
 * decide what is started before the current one. Letters gather in m_word and its two sums until
 * EndWord moves the word into the last line. Finish then sets baselines, paragraph ends and block
 * boxes, and drops what stayed empty.
 */
#include "PageLayout.h"

#include <algorithm>

namespace duskmere::writers {
namespace {

constexpr uint32_t kLineEnds = kEndOfLine | kEndOfParagraph | kEndOfCell | kEndOfZone | kEndOfPage | kEndOfRow;
constexpr uint32_t kBlockEnds = kEndOfZone | kEndOfPage;
constexpr uint32_t kParagraphEnds = kEndOfParagraph | kEndOfZone | kEndOfPage;

bool IsSpace(const LetterView& letter) {
  int32_t code = letter.info.code;
  return code == ' ' || code == '\t' || code == 0xA0 || code == 0x3000;
}

// A twip is 1/1440 inch, so 720 twips at 300 dpi are 150 pixels. A resolution of zero or less
// counts as 300, and the 64-bit product cannot overflow.
int32_t PixelsOf(int32_t twips, int32_t dpi) {
  return static_cast<int32_t>(static_cast<int64_t>(twips) * (dpi > 0 ? dpi : 300) / 1440);
}

// A negative width or height counts as 0, which makes the box empty, and Add passes over empty
// boxes.
PixelBox LetterBox(const LetterRecord& info) {
  return {info.left, info.top, static_cast<int32_t>(int64_t{info.left} + std::max(info.width, 0)),
          static_cast<int32_t>(int64_t{info.top} + std::max(info.height, 0))};
}

}  // namespace

// Grows the box to the union of both. Empty boxes are left out, since a default box at 0,0 would
// otherwise pull every union to the page's corner.
void PixelBox::Add(const PixelBox& other) {
  if (other.Empty()) return;
  if (Empty()) {
    *this = other;
    return;
  }
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

PageLayout::PageLayout(const PageView& page) : m_page(page) {
  uint32_t previousBits = kBlockEnds;
  for (size_t i = 0; i < page.letters.size(); ++i) {
    const LetterView& letter = page.letters[i];
    // The widest break is tested first. An empty list must be caught before back() is used; after
    // that, every block has at least one line while the page is being read.
    if (m_blocks.empty() || (previousBits & kBlockEnds) || letter.zone != m_blocks.back().zone) {
      StartBlock(letter.zone, letter.cell);
    } else if ((previousBits & kLineEnds) || letter.cell != m_blocks.back().lines.back().cell) {
      StartLine(letter.cell);
    } else if ((previousBits & kEndOfWord) || IsSpace(letter)) {
      EndWord();
    }
    if (!IsSpace(letter)) AddLetter(i);
    // Taken from spaces too, so a paragraph mark carried by a trailing space is not lost.
    m_blocks.back().lines.back().lastBits = letter.info.dataBits;
    previousBits = letter.info.dataBits;
  }
  Finish();
}

void PageLayout::StartBlock(int32_t zone, int32_t cell) {
  // Must come before the new block is added, because EndWord files the word under the last block.
  EndWord();
  m_blocks.push_back({zone, {}, {}});
  m_blocks.back().lines.emplace_back().cell = cell;
}

void PageLayout::StartLine(int32_t cell) {
  EndWord();
  LayoutBlock& block = m_blocks.back();
  // A line that got no words is used again, so only the last line of a block can be empty.
  if (!block.lines.back().words.empty()) block.lines.emplace_back();
  block.lines.back().cell = cell;
}

void PageLayout::AddLetter(size_t index) {
  const LetterView& letter = m_page.letters[index];
  // The first letter of a word resets the sums. Every space ends the word, so its letters are the
  // unbroken run of count from first.
  if (m_word.count == 0) {
    m_word = {};
    m_word.first = index;
    m_baselineSum = 0;
    m_confidenceSum = 0;
  }
  ++m_word.count;
  AppendUtf8(CodePoint(letter), m_word.text);
  m_word.box.Add(LetterBox(letter.info));
  m_baselineSum += int64_t{letter.info.top} + letter.info.base;
  m_confidenceSum += std::clamp(letter.info.confidence, 0, 100);
}

void PageLayout::EndWord() {
  if (m_word.count == 0) return;
  auto count = static_cast<int64_t>(m_word.count);
  m_word.baseline = static_cast<int32_t>(m_baselineSum / count);
  // Adding half the count rounds to nearest: 90 and 95 give (185 + 1) / 2 = 93. The baseline above
  // is cut off instead.
  m_word.confidence = static_cast<int32_t>((m_confidenceSum + count / 2) / count);
  LayoutLine& line = m_blocks.back().lines.back();
  line.box.Add(m_word.box);
  line.words.push_back(std::move(m_word));
  // Moving leaves count as it was; this reset is what marks that no word is open.
  m_word = {};
}

void PageLayout::Finish() {
  EndWord();
  for (LayoutBlock& block : m_blocks) {
    // Dropping the wordless last line first keeps the baseline mean below from dividing by zero.
    if (block.lines.back().words.empty()) block.lines.pop_back();
    for (LayoutLine& line : block.lines) {
      int64_t sum = 0;
      for (const LayoutWord& word : line.words) sum += word.baseline;
      line.baseline = static_cast<int32_t>(sum / static_cast<int64_t>(line.words.size()));
      line.endsParagraph = (line.lastBits & kParagraphEnds) != 0 || &line == &block.lines.back();
      block.box.Add(line.box);
    }
    // A zone index outside the page's list, such as -1, keeps the union of the lines as the box.
    if (block.zone >= 0 && static_cast<size_t>(block.zone) < m_page.zones.size()) {
      PixelBox zone = ZoneBox(m_page, m_page.zones[static_cast<size_t>(block.zone)].rect);
      if (!zone.Empty()) block.box = zone;
    }
  }
  std::erase_if(m_blocks, [](const LayoutBlock& block) { return block.lines.empty(); });
}

// Reads the low 16 bits as a UTF-16 unit. The second half of a pair comes from guesses, if its
// first unit repeats the code: 0xD83D with 0xDE00 gives 0x1F600.
char32_t PageLayout::CodePoint(const LetterView& letter) {
  auto code = static_cast<char32_t>(static_cast<uint32_t>(letter.info.code) & 0xFFFF);
  if (code >= 0xD800 && code <= 0xDBFF) {
    const std::u16string_view& g = letter.guesses;
    if (g.size() >= 2 && g[0] == code && g[1] >= 0xDC00 && g[1] <= 0xDFFF) {
      return 0x10000 + ((code - 0xD800) << 10) + (g[1] - 0xDC00);
    }
    return 0xFFFD;
  }
  if ((code >= 0xDC00 && code <= 0xDFFF) || code < 0x20 || code == 0x7F || code >= 0xFFFE) return 0xFFFD;
  return code;
}

// Expects no surrogates, which CodePoint never returns. 0x20AC takes the three-byte branch and
// becomes E2 82 AC.
void PageLayout::AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

PixelBox PageLayout::ZoneBox(const PageView& page, const TwipsRect& rect) {
  return {PixelsOf(rect.left, page.xDpi), PixelsOf(rect.top, page.yDpi), PixelsOf(rect.right, page.xDpi),
          PixelsOf(rect.bottom, page.yDpi)};
}

uint32_t PageLayout::MarksOf(const PageView& page, const LetterView& letter) {
  uint32_t kinds = 0;
  const int64_t x = int64_t{letter.info.left} + letter.info.width / 2;
  const int64_t y = int64_t{letter.info.top} + letter.info.height / 2;
  // Right and bottom edges are exclusive, so a centre on the edge shared by two adjoining marks
  // belongs to one of them. Kinds of overlapping marks are combined.
  for (const MarkView& mark : page.marks)
    if (x >= mark.left && x < mark.right && y >= mark.top && y < mark.bottom) kinds |= mark.kind;
  return kinds;
}

}  // namespace duskmere::writers
