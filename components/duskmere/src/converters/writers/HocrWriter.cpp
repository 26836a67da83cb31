/*
 * Streams the pages of a job as one XHTML document, element by element, into the output file.
 * WriteTo writes the head and owns the id counters; WritePage groups a page's letters with a
 * PageLayout and passes each block to WriteBlock, which nests paragraphs, lines and words. Every
 * Start needs its End in reverse order, and attributes come before an element's content. The
 * single result returned is that of Finish.
 */
#include "HocrWriter.h"

#include "PageLayout.h"
#include "RunningHeads.h"
#include "XmlWriter.h"

namespace duskmere::writers {

// Running numbers of the ids, unique in the file.
struct HocrWriter::Counters {
  size_t block = 0;
  size_t paragraph = 0;
  size_t line = 0;
  size_t word = 0;
};

WriteResult HocrWriter::WriteTo(OutputFile& out, const WriteJob& job) const {
  XmlWriter xml(out, job.options.encoding);
  xml.Doctype("html", "-//W3C//DTD XHTML 1.0 Transitional//EN",
              "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd");
  xml.Start("html");
  xml.Attribute("xmlns", "http://www.w3.org/1999/xhtml");
  xml.Start("head");
  xml.Start("title");
  xml.Text("");
  xml.End();
  xml.Start("meta");
  xml.Attribute("name", "ocr-system");
  xml.Attribute("content", "Tavrelix");
  xml.End();
  xml.Start("meta");
  xml.Attribute("name", "ocr-capabilities");
  // The classes announced here follow the same option that lets WritePage use the header and
  // footer classes, so the two must change together.
  xml.Attribute("content", job.options.headerFooter ? "ocr_page ocr_carea ocr_par ocr_line ocrx_word ocr_header ocr_footer"
                                                    : "ocr_page ocr_carea ocr_par ocr_line ocrx_word");
  xml.End();
  xml.End();
  xml.Start("body");
  // Lives outside the page loop, so ids go on from page to page: after word_212 at the end of one
  // page, the next begins with word_213.
  Counters counters;
  for (size_t p = 0; p < job.pages.size(); ++p) WritePage(xml, *job.pages[p], p, job.options, counters);
  xml.End();
  xml.End();
  return xml.Finish();
}

void HocrWriter::WritePage(XmlWriter& xml, const PageView& page, size_t number, const WriterOptions& options,
                           Counters& counters) {
  xml.Start("div");
  xml.Attribute("class", "ocr_page");
  xml.Attribute("id", "page_" + std::to_string(number + 1));
  // The id counts pages from 1 but ppageno from 0, so the first page is page_1 with ppageno 0.
  xml.Attribute("title", Bbox({0, 0, page.width, page.height}) + "; ppageno " + std::to_string(number) +
                             "; scan_res " + std::to_string(page.xDpi) + " " + std::to_string(page.yDpi));
  PageLayout layout(page);
  for (const LayoutBlock& block : layout.Blocks()) {
    const BlockRole role = options.headerFooter ? RoleOf(page, layout.Blocks(), block) : BlockRole::Body;
    const char* kind = role == BlockRole::Header ? "ocr_header" : role == BlockRole::Footer ? "ocr_footer" : "ocr_carea";
    WriteBlock(xml, block, kind, options.hyperlinks, counters);
  }
  xml.End();
}

void HocrWriter::WriteBlock(XmlWriter& xml, const LayoutBlock& block, const char* kind, bool links,
                            Counters& counters) {
  xml.Start("div");
  xml.Attribute("class", kind);
  xml.Attribute("id", "block_" + std::to_string(++counters.block));
  xml.Attribute("title", Bbox(block.box));
  // A paragraph opens only when a line needs it and stays open over lines until one has
  // endsParagraph set.
  bool paragraphOpen = false;
  for (const LayoutLine& line : block.lines) {
    if (!paragraphOpen) {
      xml.Start("p");
      xml.Attribute("class", "ocr_par");
      xml.Attribute("id", "par_" + std::to_string(++counters.paragraph));
      paragraphOpen = true;
    }
    xml.Start("span");
    xml.Attribute("class", "ocr_line");
    xml.Attribute("id", "line_" + std::to_string(++counters.line));
    // The baseline is given relative to the bottom of the line's box, with slope 0. As y grows
    // downwards, a baseline at 118 in a box ending at 124 gives "baseline 0 -6".
    xml.Attribute("title", Bbox(line.box) + "; baseline 0 " + std::to_string(line.baseline - line.box.bottom));
    for (const LayoutWord& word : line.words) {
      xml.Start("span");
      xml.Attribute("class", "ocrx_word");
      xml.Attribute("id", "word_" + std::to_string(++counters.word));
      xml.Attribute("title", Bbox(word.box) + "; x_wconf " + std::to_string(word.confidence));
      const std::string link = links ? LinkOf(word.text) : std::string();
      if (!link.empty()) {
        xml.Start("a");
        xml.Attribute("href", link);
      }
      xml.Text(word.text);
      // Must repeat the test that opened the link, or the End below would close the wrong element.
      if (!link.empty()) xml.End();
      xml.End();
    }
    xml.End();
    if (line.endsParagraph) {
      xml.End();
      paragraphOpen = false;
    }
  }
  if (paragraphOpen) xml.End();
  xml.End();
}

std::string HocrWriter::Bbox(const PixelBox& box) {
  return "bbox " + std::to_string(box.left) + " " + std::to_string(box.top) + " " + std::to_string(box.right) +
         " " + std::to_string(box.bottom);
}

}  // namespace duskmere::writers
