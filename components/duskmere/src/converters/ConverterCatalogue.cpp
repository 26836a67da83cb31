/*
 * Lists the converters and gives display texts for them, their properties and their values, all
 * from constant tables searched from the start with ASCII case ignored. An unknown converter gives
 * null, while the display name functions fall back to text made from the key, so a property or
 * value without an entry still gets a label.
 */
#include "ConverterCatalogue.h"

#include <array>
#include <strings.h>

#include "platform.h"

namespace duskmere::converters {
namespace {

// The order here is the index order seen through At.
constexpr std::array kEntries{
    CatalogueEntry{"Converters.Text.TXT", u"Text"},
    CatalogueEntry{"Converters.Text.CSV", u"CSV"},
    CatalogueEntry{"Converters.Web.HOCR", u"hOCR"},
    CatalogueEntry{"Converters.Word.RTF", u"Rich Text Format"},
    CatalogueEntry{"Converters.PDF.ImageOnText", u"PDF searchable"},
    CatalogueEntry{"Converters.XML.ALTO", u"ALTO XML"},
    CatalogueEntry{"Converters.PDF.Text", u"PDF text"},
    CatalogueEntry{"Converters.Image.TIFF", u"Multi-page TIFF"},
};

struct Text {
  std::string_view key;
  const char16_t* text;
};

// Keys are full paths below the converter: "Csv.Separator" is found, while "Separator" alone is
// not and comes back unchanged.
constexpr Text kPropertyTexts[] = {
    {"FileOption", u"File option"},
    {"OutputMode", u"Formatting level"},
    {"DefaultOutputExtension", u"Default extension"},
    {"PageRange", u"Page range"},
    {"Encoding", u"Encoding"},
    {"PageBreaks", u"Page breaks"},
    {"Csv", u"CSV"},
    {"Csv.Separator", u"Field separator"},
    {"Pdf", u"PDF"},
    {"Pdf.Compatibility", u"PDF compatibility"},
    {"Pdf.ImageQuality", u"Image quality"},
    {"Pdf.Password", u"Password"},
};

// Keyed by the value's name alone, so a name shared by two properties has the same text in both.
constexpr Text kValueTexts[] = {
    {"CONV_FO_ONEFILE", u"One file"},
    {"CONV_FO_FILEPERPAGE", u"One file per page"},
    {"CONV_FL_PLAIN", u"Plain text"},
    {"CONV_FL_FORMATTED", u"Formatted text"},
    {"CONV_FL_LAYOUT", u"Page layout"},
    {"CONV_PR_ALL", u"All pages"},
    {"CONV_PR_SELECTED", u"Selected pages"},
    {"CONV_PR_CURRENT", u"Current page"},
    {"UTF8", u"UTF-8"},
    {"UTF8BOM", u"UTF-8 with byte order mark"},
    {"UTF16LE", u"UTF-16"},
    {"IMF_PDF_13", u"PDF 1.3"},
    {"IMF_PDF_14", u"PDF 1.4"},
    {"IMF_PDF_15", u"PDF 1.5"},
    {"IMF_PDF_16", u"PDF 1.6"},
    {"IMF_PDF_17", u"PDF 1.7"},
    {"IMF_IQ_LOW", u"Low"},
    {"IMF_IQ_MEDIUM", u"Medium"},
    {"IMF_IQ_HIGH", u"High"},
    {"IMF_IQ_LOSSLESS", u"Lossless"},
};

// Comparing sizes first keeps "Csv" from matching "Csv.Separator", and the explicit length is
// needed because a string_view need not end in a null.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

template <size_t N>
const char16_t* Lookup(const Text (&texts)[N], std::string_view key) {
  for (const Text& text : texts)
    if (SameName(text.key, key)) return text.text;
  return nullptr;
}

}  // namespace

size_t ConverterCatalogue::Count() { return kEntries.size(); }

// Throws std::out_of_range for an index of Count() or more.
const CatalogueEntry& ConverterCatalogue::At(size_t index) { return kEntries.at(index); }

const CatalogueEntry* ConverterCatalogue::Find(std::string_view name) {
  // Iterates by reference, since the returned pointer must point into the static table and not at
  // a loop copy.
  for (const CatalogueEntry& entry : kEntries)
    if (SameName(entry.name, name)) return &entry;
  return nullptr;
}

std::u16string ConverterCatalogue::PropertyDisplayName(std::string_view path) {
  if (const char16_t* text = Lookup(kPropertyTexts, path)) return text;
  // For "Pdf.Foo.Bar" the last dot is at 7, so the text from 8 on, "Bar", is returned.
  const size_t dot = path.rfind('.');
  return tav::ToUtf16(dot == std::string_view::npos ? path : path.substr(dot + 1));
}

std::u16string ConverterCatalogue::ValueDisplayName(std::string_view name) {
  if (const char16_t* text = Lookup(kValueTexts, name)) return text;
  return tav::ToUtf16(name);
}

}  // namespace duskmere::converters
