/*
 * Builds the table of links once and looks entries up by identifier. Three input links are fixed,
 * and the outputs follow from the converter catalogue in its order. Other classes keep pointers
 * and references to the entries, so the table must not change after it is built.
 */
#include "LinkCatalogue.h"

#include "ConverterCatalogue.h"

namespace duskmere::workflow {
namespace {

// Outputs: this identifier with the converter's catalogue index in its last byte.
constexpr GUID kOutputBase = tav::MakeGuid("3E6F2A90-81C4-4B5D-A7E2-5C9D0F14B600");

std::vector<LinkInfo> MakeLinks() {
  std::vector<LinkInfo> links{
      {tav::MakeGuid("3E6F2A90-81C4-4B5D-A7E2-5C9D0F14B501"), DM::kLinkInput, DM::kLinkReads, u"Image files",
       u"Loads pages from image files", 0x2F6FB8, StepKind::LoadImage},
      {LinkCatalogue::kPdfFiles, DM::kLinkInput, DM::kLinkReads, u"PDF files",
       u"Loads the pages of PDF files as images", 0xB83A2F, StepKind::LoadImage},
      {tav::MakeGuid("3E6F2A90-81C4-4B5D-A7E2-5C9D0F14B503"), DM::kLinkInput, DM::kLinkReads, u"Scanners",
       u"Scans pages from a scanner", 0x4F8F3A, StepKind::ScanImage},
  };
  for (size_t i = 0; i < converters::ConverterCatalogue::Count(); ++i) {
    const converters::CatalogueEntry& entry = converters::ConverterCatalogue::At(i);
    GUID iid = kOutputBase;
    // Converter 3 gets the identifier ending in B603, while the inputs end in B501 to B503, so the
    // two groups cannot clash. One byte keeps up to 256 converters apart, and reordering the
    // converter catalogue changes the identifiers.
    iid.Data4[7] = static_cast<BYTE>(i);
    std::u16string name = entry.displayName;
    links.push_back({iid, DM::kLinkOutput, DM::kLinkWrites, name, u"Writes the results as " + name + u" files",
                     0x7A4FA0, StepKind::ExportDocument, entry.name});
  }
  return links;
}

}  // namespace

const std::vector<LinkInfo>& LinkCatalogue::All() {
  // A local static is built on first use, and by the language's rules only once even when threads
  // race for it.
  static const std::vector<LinkInfo> links = MakeLinks();
  return links;
}

const LinkInfo* LinkCatalogue::Find(REFIID iid) {
  for (const LinkInfo& link : All())
    if (link.iid == iid) return &link;
  return nullptr;
}

}  // namespace duskmere::workflow
