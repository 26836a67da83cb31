// "ALTO XML": ALTO v4 in pixels, with a Page, its PrintSpace, a TextBlock per block, a
// TextLine per line and a String per word (word confidence WC 0..1, font style), SP
// between strings.
#pragma once

#include "Writer.h"

namespace duskmere::writers {

class XmlWriter;
struct PixelBox;
struct LayoutLine;

class AltoWriter final : public Writer {
 protected:
  WriteResult WriteTo(OutputFile& out, const WriteJob& job) const override;

 private:
  struct Counters;
  static void WriteDescription(XmlWriter& xml);
  static void WritePage(XmlWriter& xml, const PageView& page, size_t number, Counters& counters);
  static void WriteLine(XmlWriter& xml, const PageView& page, const LayoutLine& line, Counters& counters);
  static void Position(XmlWriter& xml, const PixelBox& box);
};

}  // namespace duskmere::writers
