/*
 * Wraps a libxml2 text writer so that callers can emit a document without checking each call. The
 * constructor starts the document, the calls between add to it, and Finish must come last because
 * it gives up the writer. A failure sets m_failed, which is never cleared; from then on the other
 * calls do nothing and Finish reports it.
 */
#include "XmlWriter.h"

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include <mutex>

namespace duskmere::writers {
namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

}  // namespace

XmlWriter::XmlWriter(OutputFile& out, TextEncoding encoding) : m_out(out) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });  // not safe to do lazily on several threads
  // The mark goes out before libxml2 gets the same descriptor, so it precedes the XML declaration.
  if (encoding == TextEncoding::Utf8Bom && !m_out.Write("\xEF\xBB\xBF").Ok()) {
    m_failed = true;
    return;
  }
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateFd(m_out.Descriptor(), nullptr);
  if (buffer) m_writer = xmlNewTextWriter(buffer);
  if (!m_writer) {
    // The text writer takes over the buffer only when it is created; otherwise the buffer must be
    // closed here.
    if (buffer) xmlOutputBufferClose(buffer);
    m_failed = true;
    return;
  }
  Check(xmlTextWriterSetIndent(m_writer, 1));
  Check(xmlTextWriterSetIndentString(m_writer, X(" ")));
  Check(xmlTextWriterStartDocument(m_writer, "1.0", encoding == TextEncoding::Utf16Le ? "UTF-16" : "UTF-8", nullptr));
}

XmlWriter::~XmlWriter() {
  // Covers a document abandoned before Finish, which sets the pointer to null so that nothing is
  // freed twice.
  if (m_writer) xmlFreeTextWriter(m_writer);
}

void XmlWriter::Check(int status) {
  if (status < 0) m_failed = true;
}

void XmlWriter::Doctype(const char* name, const char* publicId, const char* systemId) {
  if (m_failed) return;
  Check(xmlTextWriterWriteDTD(m_writer, X(name), X(publicId), X(systemId), nullptr));
}

void XmlWriter::Start(const char* name) {
  if (m_failed) return;
  Check(xmlTextWriterStartElement(m_writer, X(name)));
}

void XmlWriter::Attribute(const char* name, std::string_view value) {
  if (m_failed) return;
  // A string_view need not end in a null character, which libxml2 relies on, hence the copy.
  std::string text(value);
  Check(xmlTextWriterWriteAttribute(m_writer, X(name), X(text.c_str())));
}

void XmlWriter::Attribute(const char* name, long long value) { Attribute(name, std::to_string(value)); }

void XmlWriter::Text(std::string_view text) {
  if (m_failed) return;
  std::string copy(text);
  Check(xmlTextWriterWriteString(m_writer, X(copy.c_str())));
}

void XmlWriter::End() {
  if (m_failed) return;
  Check(xmlTextWriterEndElement(m_writer));
}

WriteResult XmlWriter::Finish() {
  if (!m_failed) Check(xmlTextWriterEndDocument(m_writer));
  if (!m_failed) Check(xmlTextWriterFlush(m_writer));
  // The writer is freed after a failure as well, before the result is reported.
  if (m_writer) {
    xmlFreeTextWriter(m_writer);
    m_writer = nullptr;
  }
  if (m_failed) return WriteResult::Fail(E_FAIL, "the XML document could not be written");
  return {};
}

}  // namespace duskmere::writers
