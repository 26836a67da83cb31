// A PDF being built with libharu: the embedded Unicode TrueType font (with a ToUnicode map
// that lets readers extract every character), the version, the encryption, and saving to
// an output file. libharu's errors are collected here and reported as one result.
#pragma once

#include <hpdf.h>

#include <string>

#include "OutputFile.h"
#include "WriterOptions.h"

namespace duskmere::writers {

class PdfDocument {
 public:
  PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;
  ~PdfDocument();

  // Loads the font and applies the version and password of the options.
  WriteResult Prepare(const WriterOptions& options);
  HPDF_Doc Handle() const { return m_pdf; }
  HPDF_Font Font() const { return m_font; }
  // The first libharu failure so far (what names the failed step).
  WriteResult Status(const char* step) const;
  WriteResult Save(OutputFile& out);

  // The TrueType font the PDFs embed: the options' file, else DejaVuSans.ttf from the
  // system's font folders; empty when there is none.
  static std::string FindFont(const WriterOptions& options);

 private:
  static void OnError(HPDF_STATUS error, HPDF_STATUS detail, void* self);
  WriteResult LoadFont(const WriterOptions& options);
  void ReplaceToUnicode();
  WriteResult Encrypt(const std::u16string& password);

  HPDF_Doc m_pdf = nullptr;
  HPDF_Font m_font = nullptr;
  HPDF_STATUS m_error = HPDF_OK;
  HPDF_STATUS m_detail = 0;
};

}  // namespace duskmere::writers
