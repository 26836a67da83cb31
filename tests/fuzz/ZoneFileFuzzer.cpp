// The zone-file reader: any bytes as a zone file. A file that reads is written and read
// again, and the second writing is the first to the byte.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "ZoneFile.h"

namespace {

using duskmere::ZoneData;
using duskmere::ZoneFile;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads from, writes to; the text written.
bool Rewrite(const std::string& from, const std::string& to, std::string& written) {
  std::vector<ZoneData> zones;
  std::vector<std::u16string> fields;
  if (FAILED(ZoneFile::Load(tav::ToUtf16(from), zones, &fields))) return false;
  if (FAILED(ZoneFile::Save(tav::ToUtf16(to), zones, &fields))) abort();
  written = Contents(to);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tav_fuzz::RemoveFolderAtExit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = tav_fuzz::WriteInput("fuzz.zon", data, size);
  const std::string first = tav_fuzz::Folder() + "/first.zon", second = tav_fuzz::Folder() + "/second.zon";
  std::string once, twice;
  if (!Rewrite(input, first, once)) return 0;
  if (!Rewrite(first, second, twice) || twice != once) abort();
  return 0;
}
