/*
 * Streams the pages as nested XML through a single XmlWriter: the description first, then each
 * page with the blocks, lines and words that PageLayout finds in it. The order of Start and End
 * calls is the nesting of the file, so each element's attributes are written before its children
 * or text. One set of counters is passed through all pages to number the IDs.
 */
#include "AltoWriter.h"

#include <cstdio>

#include "PageLayout.h"
#include "XmlWriter.h"

namespace duskmere::writers {
namespace {

// ALTO's font styles shared by all letters of the word.
std::string StyleOf(const PageView& page, const LayoutWord& word) {
  // Starts with all bits set and keeps those shared by every letter: font bits 3, 3 and 2 leave 2,
  // so the style is "bold" alone. The word must have at least one letter, or all bits would stay
  // set.
  uint32_t bits = ~0u;
  for (size_t i = word.first; i < word.first + word.count; ++i) bits &= page.letters[i].info.fontBits;
  std::string style;
  auto add = [&](uint32_t bit, const char* name) {
    if (!(bits & bit)) return;
    if (!style.empty()) style += ' ';
    style += name;
  };
  add(kFontBold, "bold");
  add(kFontItalic, "italics");
  add(kFontUnderline, "underline");
  return style;
}

std::string Confidence(int32_t percent) {
  char text[16];
  // Turns a percentage into a fraction with two decimals: 87 becomes 0.87 and 100 becomes 1.00.
  std::snprintf(text, sizeof text, "%.2f", percent / 100.0);
  return text;
}

}  // namespace

// Running numbers behind the IDs. They are not reset per page, because an XML ID must be unique in
// the whole file: if one page ends with Block3, the next begins with Block4.
struct AltoWriter::Counters {
  size_t block = 0;
  size_t line = 0;
  size_t word = 0;
};

WriteResult AltoWriter::WriteTo(OutputFile& out, const WriteJob& job) const {
  XmlWriter xml(out, TextEncoding::Utf8);
  xml.Start("alto");
  xml.Attribute("xmlns", "http://www.loc.gov/standards/alto/ns-v4#");
  xml.Attribute("xmlns:xlink", "http://www.w3.org/1999/xlink");
  xml.Attribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  xml.Attribute("xsi:schemaLocation",
                "http://www.loc.gov/standards/alto/ns-v4# http://www.loc.gov/alto/v4/alto-4-2.xsd");
  WriteDescription(xml);
  xml.Start("Layout");
  Counters counters;
  for (size_t p = 0; p < job.pages.size(); ++p) WritePage(xml, *job.pages[p], p, counters);
  xml.End();
  xml.End();
  // The results of the calls above are not looked at, so success or failure is reported here.
  return xml.Finish();
}

void AltoWriter::WriteDescription(XmlWriter& xml) {
  xml.Start("Description");
  xml.Start("MeasurementUnit");
  // Position writes box values unscaled, so this unit must match the pixels of the layout boxes.
  xml.Text("pixel");
  xml.End();
  xml.Start("OCRProcessing");
  xml.Attribute("ID", "OCR_0");
  xml.Start("ocrProcessingStep");
  xml.Start("processingSoftware");
  xml.Start("softwareName");
  xml.Text("Tavrelix");
  xml.End();
  xml.End();
  xml.End();
  xml.End();
  xml.End();
}

void AltoWriter::WritePage(XmlWriter& xml, const PageView& page, size_t number, Counters& counters) {
  // The print space is given as the full page image, with no margins taken off.
  PixelBox whole{0, 0, page.width, page.height};
  xml.Start("Page");
  xml.Attribute("ID", "Page" + std::to_string(number + 1));
  xml.Attribute("PHYSICAL_IMG_NR", static_cast<long long>(number + 1));
  xml.Attribute("WIDTH", page.width);
  xml.Attribute("HEIGHT", page.height);
  xml.Start("PrintSpace");
  Position(xml, whole);
  PageLayout layout(page);
  for (const LayoutBlock& block : layout.Blocks()) {
    xml.Start("TextBlock");
    xml.Attribute("ID", "Block" + std::to_string(++counters.block));
    Position(xml, block.box);
    for (const LayoutLine& line : block.lines) WriteLine(xml, page, line, counters);
    xml.End();
  }
  xml.End();
  xml.End();
}

void AltoWriter::WriteLine(XmlWriter& xml, const PageView& page, const LayoutLine& line, Counters& counters) {
  xml.Start("TextLine");
  xml.Attribute("ID", "Line" + std::to_string(++counters.line));
  Position(xml, line.box);
  for (size_t w = 0; w < line.words.size(); ++w) {
    const LayoutWord& word = line.words[w];
    if (w > 0) {
      // The gap runs from the previous word's right edge to this word's left: 120 and 128 give
      // WIDTH 8 at HPOS 120. Overlapping boxes would give a negative width, so it is held at 0.
      const PixelBox& previous = line.words[w - 1].box;
      xml.Start("SP");
      xml.Attribute("WIDTH", std::max(0, word.box.left - previous.right));
      xml.Attribute("HPOS", previous.right);
      xml.Attribute("VPOS", line.box.top);
      xml.End();
    }
    xml.Start("String");
    xml.Attribute("ID", "String" + std::to_string(++counters.word));
    Position(xml, word.box);
    xml.Attribute("WC", Confidence(word.confidence));
    std::string style = StyleOf(page, word);
    if (!style.empty()) xml.Attribute("STYLE", style);
    xml.Attribute("CONTENT", word.text);
    xml.End();
  }
  xml.End();
}

void AltoWriter::Position(XmlWriter& xml, const PixelBox& box) {
  xml.Attribute("HPOS", box.left);
  xml.Attribute("VPOS", box.top);
  xml.Attribute("WIDTH", box.Width());
  xml.Attribute("HEIGHT", box.Height());
}

}  // namespace duskmere::writers
