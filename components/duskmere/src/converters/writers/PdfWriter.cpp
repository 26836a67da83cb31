/*
 * Turns each page into PDF content in points, with the origin at the bottom left, from boxes
 * measured in pixels from the top left. WriteTo prepares one PdfDocument, runs WritePage for the
 * job's pages and saves only when they all succeeded. Within a page the order is image, marks,
 * then text, because later content lies on top. The Geometry computed in WritePage carries the
 * scale and page height that WriteWord and WriteMarks need to convert and flip coordinates.
 */
#include "PdfWriter.h"

#include <leptonica/allheaders.h>

#include <algorithm>

#include "PageLayout.h"
#include "PdfDocument.h"
#include "PdfPageImage.h"

namespace duskmere::writers {
namespace {

// The word in the characters the font's codes can carry (the BMP).
std::string PdfText(const PageView& page, const LayoutWord& word) {
  std::string text;
  for (size_t i = word.first; i < word.first + word.count; ++i) {
    char32_t c = PageLayout::CodePoint(page.letters[i]);
    // U+1F600, for example, becomes U+FFFD, so such a letter still leaves one character in the
    // word.
    PageLayout::AppendUtf8(c > 0xFFFF ? 0xFFFD : c, text);
  }
  return text;
}

}  // namespace

WriteResult PdfWriter::WriteTo(OutputFile& out, const WriteJob& job) const {
  PdfDocument pdf;
  WriteResult result = pdf.Prepare(job.options);
  // The first page that fails ends the loop, and its result is returned before anything is saved.
  for (size_t p = 0; result.Ok() && p < job.pages.size(); ++p) result = WritePage(pdf, *job.pages[p], p, job);
  if (!result.Ok()) return result;
  return pdf.Save(out);
}

WriteResult PdfWriter::WritePage(PdfDocument& pdf, const PageView& view, size_t number, const WriteJob& job) const {
  // The view's own size wins; the image's is used only where the view has none. With neither, the
  // size is 0 and the check below rejects the page.
  int32_t width = view.width > 0 ? view.width : (view.image ? pixGetWidth(view.image) : 0);
  int32_t height = view.height > 0 ? view.height : (view.image ? pixGetHeight(view.image) : 0);
  // A missing resolution counts as 300 dpi: 2480 x 3508 pixels then give 595.2 x 841.92 points.
  Geometry geometry{72.0 / (view.xDpi > 0 ? view.xDpi : 300), 72.0 / (view.yDpi > 0 ? view.yDpi : 300), 0};
  double pageWidth = width * geometry.x;
  geometry.height = height * geometry.y;
  std::string name = "page " + std::to_string(number + 1);
  if (pageWidth < HPDF_MIN_PAGE_SIZE || pageWidth > HPDF_MAX_PAGE_SIZE || geometry.height < HPDF_MIN_PAGE_SIZE || geometry.height > HPDF_MAX_PAGE_SIZE) {
    return WriteResult::Fail(E_INVALIDARG, name + " has no size a PDF page can have");
  }
  HPDF_Page page = HPDF_AddPage(pdf.Handle());
  if (!page) return pdf.Status(("adding " + name).c_str());
  HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(pageWidth));
  HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(geometry.height));
  if (m_withImages && view.image) {
    WriteResult result;
    HPDF_Image image = PdfPageImage::Load(pdf.Handle(), view.image, job.options.imageQuality, result);
    if (!image) return result;
    HPDF_Page_DrawImage(page, image, 0, 0, static_cast<HPDF_REAL>(pageWidth), static_cast<HPDF_REAL>(geometry.height));
  }
  // Marks are paths, which PDF does not allow inside a text object, so they must be drawn before
  // BeginText.
  WriteMarks(pdf, page, view, geometry);
  PageLayout layout(view);
  HPDF_Page_BeginText(page);
  HPDF_Page_SetTextRenderingMode(page, m_withImages ? HPDF_INVISIBLE : HPDF_FILL);
  for (const LayoutBlock& block : layout.Blocks()) {
    for (const LayoutLine& line : block.lines) {
      for (const LayoutWord& word : line.words) WriteWord(page, pdf.Font(), view, word, geometry);
    }
  }
  HPDF_Page_EndText(page);
  // The drawing calls' return values are not looked at one by one; the document's status is asked
  // once for the whole page.
  return pdf.Status(("writing " + name).c_str());
}

void PdfWriter::WriteWord(HPDF_Page page, HPDF_Font font, const PageView& view, const LayoutWord& word,
                          const Geometry& geometry) {
  double left = word.box.left * geometry.x;
  double right = word.box.right * geometry.x;
  // PDF's y axis points up, so the box's bottom edge is measured back from the page height.
  double bottom = geometry.height - word.box.bottom * geometry.y;
  double boxHeight = word.box.Height() * geometry.y;
  if (right <= left || boxHeight <= 0) return;
  std::string text = PdfText(view, word);
  // Readers take a glyph's height from the font's ascent to its descent: fill the box with it.
  double ascent = HPDF_Font_GetAscent(font) / 1000.0;
  double descent = HPDF_Font_GetDescent(font) / 1000.0;
  // With an ascent of 0.9 and a descent of -0.3, a box 12 points high gives size 10. The lower
  // bound of 0.1 keeps a font without usable metrics from causing a division by zero.
  double size = boxHeight / std::max(ascent - descent, 0.1);
  HPDF_TextWidth measured =
      HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(text.data()), static_cast<HPDF_UINT>(text.size()));
  double natural = measured.width / 1000.0 * size;
  // A word 50 points wide at this size in a box of 60 points is stretched to 120 percent.
  double scaling = natural > 0 ? 100 * (right - left) / natural : 100;
  // Below the library's minimum the font shrinks instead, which keeps the width: a scaling of 5
  // against a minimum of 10 halves the size and sets 10.
  if (scaling < HPDF_MIN_HORIZONTALSCALING) {
    size *= scaling / HPDF_MIN_HORIZONTALSCALING;
    scaling = HPDF_MIN_HORIZONTALSCALING;
  }
  scaling = std::min(scaling, double{HPDF_MAX_HORIZONTALSCALING});
  size = std::min(size, double{HPDF_MAX_FONTSIZE});
  HPDF_Page_SetFontAndSize(page, font, static_cast<HPDF_REAL>(size));
  HPDF_Page_SetHorizontalScalling(page, static_cast<HPDF_REAL>(scaling));
  // Text is placed by its baseline. The descent is negative, so this lifts it above the box's
  // bottom, by 3 points for size 10 and descent -0.3.
  HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(bottom - descent * size),
                    text.c_str());
}

void PdfWriter::WriteMarks(PdfDocument& pdf, HPDF_Page page, const PageView& view, const Geometry& geometry) {
  if (view.marks.empty()) return;
  // Multiplied into the picture, so the marked text stays readable.
  HPDF_ExtGState translucent = HPDF_CreateExtGState(pdf.Handle());
  if (translucent) {
    HPDF_ExtGState_SetAlphaFill(translucent, 0.5f);
    HPDF_ExtGState_SetBlendMode(translucent, HPDF_BM_MULTIPLY);
  }
  for (const MarkView& mark : view.marks) {
    const double left = mark.left * geometry.x, right = mark.right * geometry.x;
    const double top = geometry.height - mark.top * geometry.y, bottom = geometry.height - mark.bottom * geometry.y;
    if (right <= left || top <= bottom) continue;
    // Saving and restoring the state keeps a mark's colour, line width and blending from reaching
    // the next mark or the page's text.
    HPDF_Page_GSave(page);
    if (mark.kind == kMarkHighlight) {
      if (translucent) HPDF_Page_SetExtGState(page, translucent);
      HPDF_Page_SetRGBFill(page, 1.0f, 0.9f, 0.0f);
      HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(bottom),
                          static_cast<HPDF_REAL>(right - left), static_cast<HPDF_REAL>(top - bottom));
      HPDF_Page_Fill(page);
    } else {
      const double middle = (top + bottom) / 2;
      HPDF_Page_SetRGBStroke(page, 0.85f, 0.0f, 0.0f);
      // A tenth of the mark's height but at least half a point: 12 points give 1.2, 4 points give
      // 0.5.
      HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(std::max((top - bottom) / 10, 0.5)));
      HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(middle));
      HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(right), static_cast<HPDF_REAL>(middle));
      HPDF_Page_Stroke(page);
    }
    HPDF_Page_GRestore(page);
  }
}

}  // namespace duskmere::writers
