/*
 * Maps converter names to factory functions in one constant table. Create searches it and builds a
 * new writer that the caller owns; Names lists the same table, so an entry added there shows up in
 * both.
 */
#include "WriterCatalogue.h"

#include <array>

#include "AltoWriter.h"
#include "CsvWriter.h"
#include "HocrWriter.h"
#include "PdfWriter.h"
#include "RtfWriter.h"
#include "TextWriter.h"
#include "TiffWriter.h"

namespace duskmere::writers {
namespace {

struct Entry {
  std::string_view name;
  std::unique_ptr<Writer> (*make)();
};

// The constructor arguments are template arguments, so each instance is a plain function without
// parameters that fits Entry::make. That is how one PdfWriter class serves two entries, with true
// and with false.
template <class W, auto... args>
std::unique_ptr<Writer> Make() {
  return std::make_unique<W>(args...);
}

constexpr std::array kEntries{
    Entry{"Converters.Text.TXT", &Make<TextWriter>},
    Entry{"Converters.Text.CSV", &Make<CsvWriter>},
    Entry{"Converters.Web.HOCR", &Make<HocrWriter>},
    Entry{"Converters.Word.RTF", &Make<RtfWriter>},
    Entry{"Converters.PDF.ImageOnText", &Make<PdfWriter, true>},
    Entry{"Converters.XML.ALTO", &Make<AltoWriter>},
    Entry{"Converters.PDF.Text", &Make<PdfWriter, false>},
    Entry{"Converters.Image.TIFF", &Make<TiffWriter>},
};

}  // namespace

std::unique_ptr<Writer> WriterCatalogue::Create(std::string_view converterName) {
  for (const Entry& entry : kEntries) {
    // The match is exact, including letter case.
    if (entry.name == converterName) return entry.make();
  }
  return nullptr;
}

const std::vector<std::string_view>& WriterCatalogue::Names() {
  // Built once, on the first call. The views point at string literals, so they stay valid as long
  // as the program runs.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const Entry& entry : kEntries) all.push_back(entry.name);
    return all;
  }();
  return names;
}

}  // namespace duskmere::writers
