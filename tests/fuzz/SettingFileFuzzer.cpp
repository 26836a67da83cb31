// The engine's setting-file parser: any bytes as a setting file's text. A file that parses
// names its entries in order of their lines; one that does not names a line inside it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "SettingFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<quenbase::SettingFileEntry> entries;
  int badLine = 0;
  if (quenbase::SettingFile::Parse(text, entries, badLine)) {
    int previous = 0;
    for (const quenbase::SettingFileEntry& entry : entries) {
      if (entry.line <= previous) abort();
      previous = entry.line;
    }
  } else if (badLine < 1) {
    abort();
  }
  return 0;
}
