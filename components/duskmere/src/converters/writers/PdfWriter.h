// "PDF searchable" (each page image with invisible text over its words, so the text can
// be found and selected) and "PDF text" (the words alone, visible). Each word is set in
// the embedded font at its place, sized and stretched to fill its word box. The page's
// marks are drawn over the image: highlights as translucent yellow, strike-outs as a red
// line through the middle of the marked text.
#pragma once

#include <hpdf.h>

#include "Writer.h"

namespace duskmere::writers {

class PdfDocument;
struct LayoutWord;

class PdfWriter final : public Writer {
 public:
  explicit PdfWriter(bool withImages) : m_withImages(withImages) {}
  bool ReadsImages() const override { return m_withImages; }

 protected:
  WriteResult WriteTo(OutputFile& out, const WriteJob& job) const override;

 private:
  // Scale from pixels to points, and the page's height in points.
  struct Geometry {
    double x = 0;
    double y = 0;
    double height = 0;
  };
  WriteResult WritePage(PdfDocument& pdf, const PageView& page, size_t number, const WriteJob& job) const;
  static void WriteWord(HPDF_Page page, HPDF_Font font, const PageView& view, const LayoutWord& word,
                        const Geometry& geometry);
  static void WriteMarks(PdfDocument& pdf, HPDF_Page page, const PageView& view, const Geometry& geometry);

  bool m_withImages;
};

}  // namespace duskmere::writers
