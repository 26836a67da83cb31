// The links the hub offers: inputs for image files, PDF files and scanners, and one output
// per converter of the converter catalogue, each with its own interface identifier.
#pragma once

#include <string>
#include <vector>

#include "DMLinks.h"
#include "StepClasses.h"

namespace duskmere::workflow {

struct LinkInfo {
  GUID iid;
  LONG type;  // DM::kLinkInput or DM::kLinkOutput
  LONG capabilities;
  std::u16string name;
  std::u16string description;
  DWORD colour;  // icon colour, 0x00RRGGBB
  // What a workflow made with the link runs: the step that reads its inputs (LoadImage,
  // ScanImage) or writes its output (SavePages), and the output's converter.
  StepKind step = StepKind::LoadImage;
  const char* converter = nullptr;
};

class LinkCatalogue {
 public:
  static constexpr GUID kPdfFiles = tav::MakeGuid("3E6F2A90-81C4-4B5D-A7E2-5C9D0F14B502");
  static const std::vector<LinkInfo>& All();
  // The link of that interface identifier, or null.
  static const LinkInfo* Find(REFIID iid);
};

}  // namespace duskmere::workflow
