// "hOCR": XHTML with one ocr_page per page, ocr_carea per block, ocr_par per paragraph,
// ocr_line per line and ocrx_word per word, boxes in pixels and word confidences; with the
// formatter's options, running heads as ocr_header/ocr_footer and addresses as links.
#pragma once

#include "Writer.h"

namespace duskmere::writers {

class XmlWriter;
struct PixelBox;
struct LayoutBlock;

class HocrWriter final : public Writer {
 protected:
  WriteResult WriteTo(OutputFile& out, const WriteJob& job) const override;

 private:
  struct Counters;
  static void WritePage(XmlWriter& xml, const PageView& page, size_t number, const WriterOptions& options,
                        Counters& counters);
  static void WriteBlock(XmlWriter& xml, const LayoutBlock& block, const char* kind, bool links, Counters& counters);
  static std::string Bbox(const PixelBox& box);
};

}  // namespace duskmere::writers
