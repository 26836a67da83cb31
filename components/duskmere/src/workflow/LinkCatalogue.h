// The links the hub offers: inputs for image files, PDF files and scanners, and one output
// per converter of the converter catalogue, each with its own interface identifier.
#pragma once

#include <string>
#include <vector>

#include "DMLinks.h"

namespace duskmere::workflow {

struct LinkInfo {
  GUID iid;
  LONG type;  // DM::kLinkInput or DM::kLinkOutput
  LONG capabilities;
  std::u16string name;
  std::u16string description;
  DWORD colour;  // icon colour, 0x00RRGGBB
};

class LinkCatalogue {
 public:
  static const std::vector<LinkInfo>& All();
  // The link of that interface identifier, or null.
  static const LinkInfo* Find(REFIID iid);
};

}  // namespace duskmere::workflow
