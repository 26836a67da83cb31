/*
 * Builds the whole RTF document in one string and writes it at the end. For each letter StyleOf
 * derives the wanted style, SetStyle emits only the control words that differ from the running
 * style, and AppendLetter adds the character. The running style lives across lines, blocks and
 * pages, since the breaks written between them do not reset character formatting.
 */
#include "RtfWriter.h"

#include <algorithm>

#include "PageLayout.h"

namespace duskmere::writers {

WriteResult RtfWriter::WriteTo(OutputFile& out, const WriteJob& job) const {
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg65001\\deff0\\uc1"
      "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
      "{\\f2\\fmodern\\fcharset0 Courier New;}}{\\colortbl;\\red255\\green255\\blue0;}\n"
      "\\pard\\plain\\f0\\fs24 ";
  Style current;
  for (size_t p = 0; p < job.pages.size(); ++p) {
    const PageView& page = *job.pages[p];
    if (p > 0) rtf += job.options.pageBreaks ? "\\page\n" : "\\par\n";
    PageLayout layout(page);
    for (const LayoutBlock& block : layout.Blocks()) {
      for (size_t l = 0; l < block.lines.size(); ++l) {
        const LayoutLine& line = block.lines[l];
        for (size_t w = 0; w < line.words.size(); ++w) {
          const LayoutWord& word = line.words[w];
          if (w > 0) rtf += ' ';
          for (size_t i = word.first; i < word.first + word.count; ++i) {
            const LetterView& letter = page.letters[i];
            SetStyle(StyleOf(page, letter), current, rtf);
            AppendLetter(PageLayout::CodePoint(letter), rtf);
          }
        }
        bool lastLine = &line == &block.lines.back();
        rtf += line.endsParagraph ? "\\par\n" : (lastLine ? "" : "\\line\n");
      }
    }
  }
  rtf += "}\n";
  return out.Write(rtf);
}

RtfWriter::Style RtfWriter::StyleOf(const PageView& page, const LetterView& letter) {
  const LetterRecord& info = letter.info;
  Style style;
  const uint32_t marks = PageLayout::MarksOf(page, letter);
  style.highlight = (marks & kMarkHighlight) != 0;
  style.strike = (marks & kMarkStrikeOut) != 0;
  style.bold = (info.fontBits & kFontBold) != 0;
  style.italic = (info.fontBits & kFontItalic) != 0;
  style.underline = (info.fontBits & kFontUnderline) != 0;
  // Monospaced wins over serif when both bits are set; the numbers index the font table in the
  // header.
  style.font = (info.fontBits & kFontMonospaced) ? 2 : (info.fontBits & kFontSerif) ? 1 : 0;
  // RTF counts in half points, so 12 becomes 24. The cap gives at most 3276, and a size of zero or
  // less keeps the default.
  if (info.fontSize > 0) style.halfPoints = std::min(info.fontSize, 1638) * 2;
  return style;
}

void RtfWriter::SetStyle(const Style& style, Style& current, std::string& rtf) {
  // Returning here also avoids the closing space, which would show as text without a control word
  // before it.
  if (style == current) return;
  if (style.bold != current.bold) rtf += style.bold ? "\\b" : "\\b0";
  if (style.italic != current.italic) rtf += style.italic ? "\\i" : "\\i0";
  if (style.underline != current.underline) rtf += style.underline ? "\\ul" : "\\ulnone";
  if (style.font != current.font) rtf += "\\f" + std::to_string(style.font);
  if (style.halfPoints != current.halfPoints) rtf += "\\fs" + std::to_string(style.halfPoints);
  if (style.highlight != current.highlight) rtf += style.highlight ? "\\highlight1" : "\\highlight0";
  if (style.strike != current.strike) rtf += style.strike ? "\\strike" : "\\strike0";
  // The space ends the last control word and is swallowed by the reader; without it \b before
  // "old" would read as \bold.
  rtf += ' ';
  current = style;
}

void RtfWriter::AppendLetter(char32_t c, std::string& rtf) {
  if (c == '\\' || c == '{' || c == '}') {
    rtf += '\\';
    rtf += static_cast<char>(c);
  } else if (c >= 0x20 && c < 0x80) {
    rtf += static_cast<char>(c);
  } else if (c < 0x10000) {
    AppendUnit(static_cast<char16_t>(c), rtf);
  } else {
    AppendUnit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), rtf);
    AppendUnit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), rtf);
  }
}

// A UTF-16 unit as RTF's signed 16-bit \u number with a '?' for readers without Unicode.
void RtfWriter::AppendUnit(char16_t unit, std::string& rtf) {
  rtf += "\\u";
  // Units from 0x8000 up come out negative: U+FFFD is written as -3, while U+20AC stays 8364.
  rtf += std::to_string(static_cast<int16_t>(unit));
  rtf += '?';
}

}  // namespace duskmere::writers
