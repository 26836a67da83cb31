/*
 * Builds a workflow description from an instant workflow. Build picks the step kinds for the type,
 * lets the links change that list, appends the steps to a new WFDescription, adds the input and
 * output objects, and only then sets parameters. The settings bag comes first and the links
 * second, so a link's value replaces a bag value of the same name. Each stage runs only while the
 * result is still a success. A link identifier that LinkCatalogue does not know counts as no link.
 */
#include "InstantBuilder.h"

#include <algorithm>

#include "../Params.h"
#include "../ValueOps.h"
#include "LinkCatalogue.h"

namespace duskmere::workflow {
namespace {

// Marks a type whose other bits each ask for a step; without it the type is a plain number from 1
// to 18. The two link bits below count only together with it.
constexpr LONG kDirect = 0x10000000;
constexpr LONG kManualZone = 12;
constexpr LONG kInputLinkBit = 1;    // CWFF_INPUTLINK
constexpr LONG kOutputLinkBit = 256;  // CWFF_OUTPUTLINK

// Direct-workflow step bits: sources first, then the page steps in bit order, then the
// document outputs.
struct DirectBit {
  LONG bit;
  StepKind kind;
};
// The order of this table, not the size of the bits, decides the order of the steps: 0x100000A4
// (bits 4, 32 and 128) gives LoadImage, Recognize, ExportDocument. The link bits 1 and 256 are
// absent because LinkedSteps handles them.
constexpr DirectBit kDirectBits[] = {
    {1024, StepKind::OpenDocument}, {512, StepKind::ScanImage},    {4, StepKind::LoadImage},
    {8, StepKind::Preprocess},      {16, StepKind::ZoneImage},     {32, StepKind::Recognize},
    {64, StepKind::ProofRead},      {4096, StepKind::MarkText},    {8192, StepKind::FormDataExtraction},
    {2, StepKind::QuickConvert},    {128, StepKind::ExportDocument}, {2048, StepKind::SaveDocument},
};

HRESULT SetText(DM::IParams* params, const char* name, const std::u16string& text) {
  return params->SetParam(name, text.c_str());
}

}  // namespace

// proofRead matters only for type 5, where it adds a ProofRead step after Recognize.
std::vector<StepKind> InstantBuilder::StepsOf(LONG type, bool proofRead) {
  using K = StepKind;
  if (type & kDirect) {
    std::vector<StepKind> steps;
    for (const DirectBit& b : kDirectBits)
      if (type & b.bit) steps.push_back(b.kind);
    // May be empty when only link bits are set; Build allows for that.
    return steps;
  }
  switch (type) {
    case 1: return {K::LoadImage};
    case 2: return {K::ScanImage};
    case 3: return {K::OpenDocument};
    case 4: return {K::SaveDocument};
    case 5: return proofRead ? std::vector<StepKind>{K::Recognize, K::ProofRead} : std::vector<StepKind>{K::Recognize};
    case 6: return {K::ProofRead};
    case 7: return {K::ExportDocument};
    case 8: return {K::Preprocess};
    case 9: return {K::Recognize, K::ExportDocument};
    case 10: return {K::LoadImage, K::Preprocess, K::Recognize, K::ExportDocument};
    case 11: return {K::ScanImage, K::Preprocess, K::Recognize, K::ExportDocument};
    case 12:
    case 13: return {K::ZoneImage};
    case 14: return {K::QuickConvert};
    case 15: return {K::LoadImage, K::QuickConvert};
    case 16: return {K::ScanImage, K::QuickConvert};
    case 17: return {K::MarkText};
    case 18: return {K::FormDataExtraction};
    default: return {};
  }
}

HRESULT InstantBuilder::AddObjects(const InstantWorkflow& instant, WFDescription& description) {
  WFObject* object = nullptr;
  HRESULT hr = S_OK;
  // All pages share one page object, while each input file below gets an object of its own.
  if (!instant.pages.empty()) {
    hr = description.AppendObject(DM::CLSID_DMWFDocPage, -1, &object);
    DM::IP<DM::IDMWFPageInput> input;
    if (SUCCEEDED(hr)) input = object->Component();
    for (size_t i = 0; SUCCEEDED(hr) && i < instant.pages.size(); ++i) hr = input->AddPage(instant.pages[i]);
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < instant.inputs.size(); ++i) {
    const InstantFile& file = instant.inputs[i];
    // A negative page number stands for the whole file. Otherwise the object is a single page, so
    // page 0 gives a DMWFFilePage with pindex 0.
    hr = description.AppendObject(file.page < 0 ? DM::CLSID_FilePages : DM::CLSID_DMWFFilePage, -1, &object);
    if (SUCCEEDED(hr)) hr = SetText(object->Params(), "fname", file.name);
    if (SUCCEEDED(hr) && file.page >= 0) hr = object->Params()->SetParam("pindex", file.page);
  }
  // The document file has ftype 1, the result files below ftype 0. Its output flag is 0 when the
  // workflow loads the document and 1 when it does not.
  if (SUCCEEDED(hr) && !instant.documentFile.empty()) {
    hr = description.AppendObject(DM::CLSID_FileName, -1, &object);
    if (SUCCEEDED(hr)) hr = SetText(object->Params(), "fname", instant.documentFile);
    if (SUCCEEDED(hr)) hr = object->Params()->SetParam("ftype", static_cast<LONG>(1));
    if (SUCCEEDED(hr)) hr = object->Params()->SetParam("output", static_cast<LONG>(instant.loadDocument ? 0 : 1));
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < instant.outputs.size(); ++i) {
    hr = description.AppendObject(DM::CLSID_FileName, -1, &object);
    if (SUCCEEDED(hr)) hr = SetText(object->Params(), "fname", instant.outputs[i]);
    if (SUCCEEDED(hr)) hr = object->Params()->SetParam("ftype", static_cast<LONG>(0));
    if (SUCCEEDED(hr)) hr = object->Params()->SetParam("output", static_cast<LONG>(1));
    if (SUCCEEDED(hr)) hr = SetText(object->Params(), "convname", instant.converter);
  }
  return hr;
}

// Works on a snapshot of the bag and tries each entry on each step, so one value can reach several
// steps.
HRESULT InstantBuilder::ApplyBag(DM::IDMWFSupport* bag, WFDescription& description) {
  std::vector<Params::Entry> entries;
  HRESULT hr = Params::Snapshot(bag, entries);
  auto steps = description.Steps();
  for (size_t i = 0; SUCCEEDED(hr) && i < entries.size(); ++i) {
    const char* name = entries[i].first.c_str();
    const DM::IP<DM::ICVVar>& value = entries[i].second;
    LONG flags = 0;
    if (!value) continue;
    value->GetFlags(&flags);
    for (const auto& step : steps) {
      DM::IParams* params = static_cast<WFStep*>(step.get())->Params();
      DM::IP<DM::ICVVar> present;
      // Without the force flag a value only replaces a parameter the step already has; a step
      // lacking it is passed over without an error.
      if (!(flags & 0x80) && FAILED(params->GetValue(name, &present))) continue;
      DM::IP<DM::ICVVar> copy;
      // Each step gets its own copy, so steps do not share one value object with each other or
      // with the bag.
      hr = ValueOps::Copy(value.get(), copy);
      if (SUCCEEDED(hr)) hr = params->SetValue(name, copy.get());
      // This leaves only the inner loop; the outer one ends on its own test of hr, and the error
      // is returned.
      if (FAILED(hr)) break;
    }
  }
  return hr;
}

// The steps a workflow's links ask for: the input link's step replaces the steps that
// read pages (load or scan; also the CWFF_INPUTLINK bit's), and comes first where there is
// none; the output link's export step writes the results (also the CWFF_OUTPUTLINK bit's),
// and comes last where there is no export step.
std::vector<StepKind> InstantBuilder::LinkedSteps(std::vector<StepKind> kinds, const InstantWorkflow& instant) {
  const LinkInfo* input = LinkCatalogue::Find(instant.inLink);
  const LinkInfo* output = LinkCatalogue::Find(instant.outLink);
  const bool direct = (instant.type & kDirect) != 0;
  if (input || (direct && (instant.type & kInputLinkBit))) {
    // With the bit alone there is no link to name the step, so pages are loaded from files.
    const StepKind source = input ? input->step : StepKind::LoadImage;
    auto reads = [](StepKind k) { return k == StepKind::LoadImage || k == StepKind::ScanImage; };
    // Type 11 with an image file link starts as ScanImage, Preprocess, Recognize, ExportDocument
    // and ends with LoadImage in place of ScanImage.
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(), reads), kinds.end());
    const auto opened = std::find(kinds.begin(), kinds.end(), StepKind::OpenDocument);
    // An OpenDocument step stays ahead of the new source: type 3 becomes OpenDocument, LoadImage.
    kinds.insert(opened == kinds.end() ? kinds.begin() : opened + 1, source);
  }
  const bool exports = std::find(kinds.begin(), kinds.end(), StepKind::ExportDocument) != kinds.end();
  if ((output || (direct && (instant.type & kOutputLinkBit))) && !exports) {
    // The export goes before a SaveDocument step; where there is none, find gives end() and the
    // export is appended.
    const auto saved = std::find(kinds.begin(), kinds.end(), StepKind::SaveDocument);
    kinds.insert(saved, StepKind::ExportDocument);
  }
  return kinds;
}

// The link's own parameters: a PDF link loads its files' pages as images, an output link
// writes with its converter (over the settings' one; an output given its own keeps it).
HRESULT InstantBuilder::ApplyLinks(const InstantWorkflow& instant, WFDescription& description) {
  const LinkInfo* input = LinkCatalogue::Find(instant.inLink);
  const LinkInfo* output = LinkCatalogue::Find(instant.outLink);
  HRESULT hr = S_OK;
  for (const auto& held : description.Steps()) {
    auto* step = static_cast<WFStep*>(held.get());
    const StepKind kind = step->Class().kind;
    // The image file link reads with LoadImage too, so the identifier has to be compared as well
    // as the step kind.
    if (input && input->iid == LinkCatalogue::kPdfFiles && kind == StepKind::LoadImage) hr = step->Params()->SetParam("sliPDFAsImg", true);
    if (SUCCEEDED(hr) && output && (kind == StepKind::ExportDocument || kind == StepKind::QuickConvert))
      hr = SetText(step->Params(), "sxpConvName", tav::ToUtf16(output->converter));
    if (FAILED(hr)) return hr;
  }
  return hr;
}

// result is assigned only after every stage has succeeded, so a failed build leaves the caller's
// pointer as it was.
HRESULT InstantBuilder::Build(const InstantWorkflow& instant, bool apply, DM::IP<DM::IDuskmere> environment,
                              DM::IP<DM::IDMWFDescription>& result) {
  bool proofRead = false;
  // Read from the bag even when apply is false, because it decides which steps exist.
  if (instant.bag) instant.bag->GetBool("sprAutoPR", &proofRead);
  std::vector<StepKind> kinds = StepsOf(instant.type, proofRead);
  // An unknown plain type fails here, before a link could add steps to it. A direct type may still
  // be empty: 0x10000001 has no step until LinkedSteps adds LoadImage.
  if (kinds.empty() && !(instant.type & kDirect)) return static_cast<HRESULT>(0x8004DD06u);
  kinds = LinkedSteps(std::move(kinds), instant);
  if (kinds.empty()) return static_cast<HRESULT>(0x8004DD06u);
  auto* made = new (std::nothrow) WFDescription();
  if (!made) return E_OUTOFMEMORY;
  DM::IP<DM::IDMWFDescription> description(static_cast<DM::IDMWFDescription*>(made));
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < kinds.size(); ++i) hr = made->AppendStep(StepClasses::Of(kinds[i]));
  if (SUCCEEDED(hr)) hr = AddObjects(instant, *made);
  // Needs the steps in place, since it goes through the description's own list, and must precede
  // ApplyLinks, whose converter name has to win.
  if (SUCCEEDED(hr) && apply && instant.bag) hr = ApplyBag(instant.bag.get(), *made);
  if (SUCCEEDED(hr)) hr = ApplyLinks(instant, *made);
  // Manual zoning is the zone step in its manual mode.
  if (SUCCEEDED(hr) && instant.type == kManualZone)
    hr = static_cast<WFStep*>(made->Steps().front().get())->Params()->SetParam("atmManualZone", true);
  if (SUCCEEDED(hr)) hr = made->SetEnvironment(environment);
  if (SUCCEEDED(hr)) hr = made->SetDocument(instant.document);
  if (SUCCEEDED(hr)) result = description;
  return hr;
}

}  // namespace duskmere::workflow
