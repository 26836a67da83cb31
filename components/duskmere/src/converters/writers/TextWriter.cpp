/*
 * Lays out each chosen page, joins its words with single spaces and collects everything in one
 * UTF-8 string that is encoded and written at the end.
 */
#include "TextWriter.h"

#include "PageLayout.h"
#include "TextEncoder.h"

namespace duskmere::writers {

WriteResult TextWriter::WriteTo(OutputFile& out, const WriteJob& job) const {
  const std::string& eol = job.options.lineSeparator;
  std::string text;
  for (size_t p = 0; p < job.pages.size(); ++p) {
    if (p > 0) text += job.options.pageBreaks ? "\f" : eol;
    PageLayout layout(*job.pages[p]);
    const auto& blocks = layout.Blocks();
    for (size_t b = 0; b < blocks.size(); ++b) {
      if (b > 0) text += eol;
      for (const LayoutLine& line : blocks[b].lines) {
        for (size_t w = 0; w < line.words.size(); ++w) {
          if (w > 0) text += ' ';
          text += line.words[w].text;
        }
        text += eol;
      }
    }
  }
  // Encoding the whole text at once also converts the separators and form feeds, which UTF-16
  // needs.
  return out.Write(TextEncoder::Encode(std::move(text), job.options.encoding));
}

}  // namespace duskmere::writers
