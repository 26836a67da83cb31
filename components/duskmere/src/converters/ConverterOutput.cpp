/*
 * Turns a converter's stored property values into writer options and runs the writer. Identify
 * resolves the name, the identity's writer field picks the writer, and Options reads the session's
 * values under the converter's own name, so a copy writes with its original's writer but its own
 * settings. Failures come back as a WriteResult with a code and a text, and the writer is not
 * started unless the options are complete.
 */
#include "ConverterOutput.h"

#include "ConverterDirectory.h"
#include "WriterCatalogue.h"

namespace duskmere::converters {
namespace {

constexpr int kPageRangeSelected = 1;
constexpr int kPageRangeCurrent = 2;

// The converter's value of a property, or fallback when the converter has no such property.
int IntOf(const std::string& converter, LONG sid, const char* property, int fallback) {
  int value = fallback;
  if (FAILED(ConverterSettings::GetInt(sid, converter + "." + property, &value))) return fallback;
  return value;
}

// Works for wide text settings, as GetWide reads no others. An empty stored text is a value and
// does not bring in the fallback.
std::u16string TextOf(const std::string& converter, LONG sid, const char* property, std::u16string fallback) {
  std::u16string value;
  return SUCCEEDED(ConverterSettings::GetWide(sid, converter + "." + property, value)) ? value : fallback;
}

writers::WriteResult Options(const std::string& converter, LONG sid, const PageChoice& pages, writers::WriterOptions& options) {
  using writers::WriteResult;
  // A range of 0 or more from the caller wins over the stored one. With -1 the converter's
  // "PageRange" decides, and a converter without that property gets 0, which is every page.
  switch (pages.range >= 0 ? pages.range : IntOf(converter, sid, "PageRange", 0)) {
    case kPageRangeSelected:
      // This must fail here, because an empty page list in the options means every page.
      if (pages.selected.empty()) return WriteResult::Fail(E_INVALIDARG, "no page is selected");
      options.pages = pages.selected;
      break;
    case kPageRangeCurrent:
      if (pages.current < 0) return WriteResult::Fail(E_INVALIDARG, "there is no current page");
      options.pages = {pages.current};
      break;
    default:
      options.pages.clear();  // every page
  }
  // The stored number is cast straight to the enumeration, so the setting's values and the
  // enumerators must keep the same numbers. This holds for the two Pdf casts below as well.
  options.encoding = static_cast<writers::TextEncoding>(IntOf(converter, sid, "Encoding", 0));
  options.pageBreaks = IntOf(converter, sid, "PageBreaks", 1) != 0;
  options.csvSeparator = TextOf(converter, sid, "Csv.Separator", u",");
  options.imageQuality = static_cast<writers::ImageQuality>(IntOf(converter, sid, "Pdf.ImageQuality", 2));
  options.pdfVersion = static_cast<writers::PdfVersion>(IntOf(converter, sid, "Pdf.Compatibility", 1));
  options.pdfPassword = TextOf(converter, sid, "Pdf.Password", u"");
  return {};
}

}  // namespace

// An unknown name and a converter without a writer both give a null writer, and so false.
bool ReadsPageImages(std::string_view converter) {
  const auto identity = ConverterDirectory::Identify(converter);
  const auto writer = identity ? writers::WriterCatalogue::Create(identity->writer) : nullptr;
  return writer && writer->ReadsImages();
}

writers::WriteResult WritePages(std::string_view converter, LONG sid, const writers::DocumentView& view,
                                const PageChoice& pages, const std::string& target) {
  using writers::WriteResult;
  const auto identity = ConverterDirectory::Identify(converter);
  if (!identity) return WriteResult::Fail(DISP_E_BADINDEX, "there is no converter " + std::string(converter));
  const auto writer = writers::WriterCatalogue::Create(identity->writer);
  if (!writer) return WriteResult::Fail(E_FAIL, identity->writer + " has no writer");
  writers::WriterOptions options;
  // Reads under identity->name, not identity->writer: with the latter a copy would write with its
  // original's settings.
  WriteResult result = Options(identity->name, sid, pages, options);
  return result.Ok() ? writer->Write(view, options, target) : result;
}

}  // namespace duskmere::converters
