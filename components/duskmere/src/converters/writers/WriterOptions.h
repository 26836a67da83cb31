// The options a conversion takes, one field per converter property that affects writing.
#pragma once

#include <string>
#include <vector>

namespace duskmere::writers {

// "Encoding" of the text-like writers (values as the converter property stores them).
enum class TextEncoding { Utf8 = 0, Utf8Bom = 1, Utf16Le = 2 };

// "Pdf.ImageQuality": the JPEG quality of colour page images, or no loss at all.
enum class ImageQuality { Low = 0, Medium = 1, High = 2, Lossless = 3 };

// "Pdf.Compatibility": the PDF version written (an encrypted file is 1.4 at least).
enum class PdfVersion { Pdf13 = 0, Pdf14 = 1, Pdf15 = 2, Pdf16 = 3, Pdf17 = 4 };

struct WriterOptions {
  std::vector<int> pages;  // zero-based page indices to write, in that order; empty = every page
  TextEncoding encoding = TextEncoding::Utf8;
  bool pageBreaks = true;  // form feed (text) or page break (RTF) between pages
  std::string lineSeparator = "\n";  // text and CSV
  std::u16string csvSeparator = u",";
  ImageQuality imageQuality = ImageQuality::High;
  PdfVersion pdfVersion = PdfVersion::Pdf14;
  std::u16string pdfPassword;  // secret: opens the PDF when not empty; never logged
  std::string fontFile;  // TrueType font for the PDFs; empty = DejaVuSans.ttf from the system's font folders
  bool headerFooter = false;  // mark the blocks in a page's top and bottom margins as running heads
  bool hyperlinks = false;    // mark the words that are web or mail addresses as links
};

}  // namespace duskmere::writers
