// "Rich Text Format": RTF 1.5 with every non-ASCII character as a \u escape; bold,
// italic, underline, size and font family from the letters' attributes; a line break per
// recognised line, a paragraph per paragraph and zone, a page break between pages;
// highlighted text on yellow and struck-out text struck through.
#pragma once

#include <string>

#include "Writer.h"

namespace duskmere::writers {

class RtfWriter final : public Writer {
 protected:
  WriteResult WriteTo(OutputFile& out, const WriteJob& job) const override;

 private:
  struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int font = 0;
    int halfPoints = 24;
    bool highlight = false;
    bool strike = false;
    bool operator==(const Style&) const = default;
  };
  static Style StyleOf(const PageView& page, const LetterView& letter);
  static void SetStyle(const Style& style, Style& current, std::string& rtf);
  static void AppendLetter(char32_t c, std::string& rtf);
  static void AppendUnit(char16_t unit, std::string& rtf);
};

}  // namespace duskmere::writers
