// The workflow-file reader: any bytes as a workflow file's text. A text that reads is
// written and read again: the second reading holds the same sections and values as the
// first (a bag may list its values in another order).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "WFDescription.h"
#include "WorkflowFile.h"

namespace {

using duskmere::MakeObject;
using duskmere::workflow::WFDescription;
using duskmere::workflow::WorkflowFile;

bool ReadAndWrite(const std::string& text, std::string& written) {
  auto description = MakeObject<WFDescription>();
  if (!description) abort();
  auto* own = WFDescription::From(description.get());
  const bool read = SUCCEEDED(WorkflowFile::Read(text, *own)) && SUCCEEDED(WorkflowFile::Write(*own, written));
  description->Close();
  return read;
}

// The sections in order, each with its lines sorted.
std::vector<std::vector<std::string>> Sections(const std::string& text) {
  std::vector<std::vector<std::string>> sections;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with('[') || sections.empty()) sections.emplace_back();
    sections.back().push_back(line);
  }
  for (auto& section : sections) std::sort(section.begin() + 1, section.end());
  return sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string first, second;
  if (!ReadAndWrite(text, first)) return 0;
  if (!ReadAndWrite(first, second) || Sections(second) != Sections(first)) abort();
  return 0;
}
