// The final order of a page's letters.
#include "LetterLayout.h"

#include <algorithm>
#include <cmath>

namespace quenbase {
namespace {

// The -1 for a code that is no leader glyph keeps AppendWord from merging it, however often it
// repeats.
int32_t LeaderKind(int32_t code) {
  switch (code) {
    case '.': return kSpaceLeaderDots;
    case '-': return kSpaceLeaderHyphens;
    case '_': return kSpaceLeaderLine;
    default: return -1;
  }
}

int32_t Right(const REC_LETTER& letter) { return letter.left + letter.width; }
int32_t Bottom(const REC_LETTER& letter) { return letter.top + letter.height; }

// One letter standing for letters[first, first + count): their box, the lowest confidence,
// all their data bits.
REC_LETTERITEM Leader(const REC_LETTERITEM* run, size_t count, int32_t kind) {
  // The copy keeps the first letter's code, zone, language and guesses; only what is set below
  // differs from it.
  REC_LETTERITEM leader = run[0];
  // The base line is held as a page row, because base counts from the letter's top and the top may
  // still move up. With top 110 and base 4 the row is 114; if a later glyph has top 108, the
  // leader's base becomes 6.
  int32_t right = Right(run[0].info), bottom = Bottom(run[0].info), baseline = run[0].info.top + run[0].info.base;
  for (size_t i = 1; i < count; ++i) {
    const REC_LETTER& l = run[i].info;
    leader.info.left = std::min(leader.info.left, l.left);
    leader.info.top = std::min(leader.info.top, l.top);
    right = std::max(right, Right(l));
    bottom = std::max(bottom, Bottom(l));
    leader.info.confidence = std::min(leader.info.confidence, l.confidence);
    leader.info.dataBits |= l.dataBits;
  }
  leader.info.width = right - leader.info.left;
  leader.info.height = bottom - leader.info.top;
  leader.info.base = baseline - leader.info.top;
  leader.spaceCount = static_cast<int32_t>(count);
  leader.spaceKind = kind;
  return leader;
}

}  // namespace

void LetterLayout::Add(const REC_LETTERITEM& letter, int line) {
  // A word opens only when a letter arrives for it, so no word is empty, and Finish can take the
  // letter at count - 1.
  if (!m_wordOpen) m_words.push_back({m_letters.size(), 0, line});
  m_letters.push_back(letter);
  ++m_words.back().count;
  m_wordOpen = (letter.info.dataBits & kLetterEndOfWord) == 0;
}

int LetterLayout::MedianWidth() const {
  std::vector<int32_t> widths;
  widths.reserve(m_letters.size());
  for (const REC_LETTERITEM& l : m_letters) {
    if (l.info.width > 0) widths.push_back(l.info.width);
  }
  // Space divides by this width, so it is at least 1, even on a page without letters. For an even
  // count the upper middle width is taken: 8, 10, 12 and 30 give 12.
  if (widths.empty()) return 1;
  std::nth_element(widths.begin(), widths.begin() + static_cast<ptrdiff_t>(widths.size() / 2), widths.end());
  return std::max(1, widths[widths.size() / 2]);
}

REC_LETTERITEM LetterLayout::Space(const REC_LETTERITEM& before, const REC_LETTERITEM& after, int letterWidth) {
  REC_LETTERITEM space = after;  // language, font, colours of the next word
  const REC_LETTER& b = before.info;
  const REC_LETTER& a = after.info;
  // Where the two boxes overlap, the space gets width 0 and not a negative one.
  int32_t left = Right(b), right = std::max(left, a.left);
  int32_t top = std::min(b.top, a.top), bottom = std::max(Bottom(b), Bottom(a));
  int32_t gap = right - left;
  space.info.left = left;
  space.info.top = top;
  space.info.width = gap;
  space.info.height = bottom - top;
  space.info.base = a.top + a.base - top;
  // With letters 10 wide, a gap of 40 is a tab and one of 39 a blank that counts as 4 spaces.
  space.info.code = gap >= kTabWidths * letterWidth ? '\t' : ' ';
  space.info.confidence = 100;
  // Only the table bit is kept: the end marks of a one-letter word after the gap must not pass to
  // the space.
  space.info.dataBits &= kLetterInTable;
  space.spaceCount = std::max(1, static_cast<int32_t>(std::lround(static_cast<double>(gap) / letterWidth)));
  space.spaceKind = kSpaceBlank;
  // The copied range of guesses belongs to the next word's first letter, not to the space.
  space.guessFirst = 0;
  space.guessCount = 0;
  space.suggestionFirst = 0;
  space.suggestionCount = 0;
  return space;
}

void LetterLayout::AppendWord(const Word& word, std::vector<REC_LETTERITEM>& out) const {
  const REC_LETTERITEM* letters = m_letters.data() + word.first;
  for (size_t i = 0; i < word.count;) {
    int32_t kind = LeaderKind(letters[i].info.code);
    size_t run = 1;
    while (kind >= 0 && i + run < word.count && letters[i + run].info.code == letters[i].info.code) ++run;
    // A shorter run goes out glyph by glyph: "..." stays three letters, while "1....2" becomes a
    // digit, one leader and a digit.
    if (kind >= 0 && run >= kLeaderRun) {
      out.push_back(Leader(letters + i, run, kind));
      i += run;
    } else {
      out.push_back(letters[i++]);
    }
  }
}

void LetterLayout::Finish(PageResults& results) {
  int letterWidth = MedianWidth();
  std::vector<REC_LETTERITEM>& out = results.letters;
  out.reserve(m_letters.size() + m_words.size());
  for (size_t w = 0; w < m_words.size(); ++w) {
    const Word& word = m_words[w];
    if (w > 0) {
      const Word& previous = m_words[w - 1];
      const REC_LETTERITEM& last = m_letters[previous.first + previous.count - 1];
      const REC_LETTERITEM& next = m_letters[word.first];
      // Words on different lines or in different zones get no space between them; their end marks
      // part them.
      if (previous.line == word.line && last.zone == next.zone) out.push_back(Space(last, next, letterWidth));
    }
    AppendWord(word, out);
  }
  // This has to come last, once the spaces and leaders are in and the positions of the letters no
  // longer change.
  PlaceLettersInZones(results);
}

}  // namespace quenbase
