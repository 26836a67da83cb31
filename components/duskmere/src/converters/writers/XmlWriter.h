// libxml2's text writer on an output file, remembering the first failure so a writer can
// build a whole document and check once at the end.
#pragma once

#include <string>
#include <string_view>

#include "OutputFile.h"
#include "WriterOptions.h"

struct _xmlTextWriter;

namespace duskmere::writers {

class XmlWriter {
 public:
  // Starts the document in the encoding (UTF-16LE is written as "UTF-16" with its mark).
  XmlWriter(OutputFile& out, TextEncoding encoding);
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;
  ~XmlWriter();

  void Doctype(const char* name, const char* publicId, const char* systemId);
  void Start(const char* name);
  void Attribute(const char* name, std::string_view value);
  void Attribute(const char* name, long long value);
  void Text(std::string_view text);
  void End();
  // Ends every open element and the document, and flushes it to the file.
  WriteResult Finish();

 private:
  void Check(int status);

  OutputFile& m_out;
  _xmlTextWriter* m_writer = nullptr;
  bool m_failed = false;
};

}  // namespace duskmere::writers
