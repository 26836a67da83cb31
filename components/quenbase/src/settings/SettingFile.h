// The text of setting files (docs/SettingFiles.md): UTF-8 lines, a header line when the
// file is made, then blocks of value lines, each block closed by "#end <count>" so that a
// file cut short is told from a whole one. The writer makes lines and blocks; the parser
// reads a whole file or refuses it, naming the first line that is wrong.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SettingDefinition.h"

namespace quenbase {

// One value line as read.
struct SettingFileEntry {
  int line = 0;
  std::string name;  // full name
  int type = STS_UNDEFINED;
  SettingValue value;
  // A setting made through the API carries its definition, so a load can make it again.
  bool user = false;
  int flags = 0;
  SettingValue defaults;
  std::vector<std::pair<std::string, int32_t>> enumValues;
};

class SettingFile {
 public:
  static constexpr std::string_view kHeader = "#TavrelixSettings 1";

  // Appends the line of a setting's value (with its definition for a setting made through
  // the API), ending in a newline.
  static void AppendLine(std::string& out, std::string_view fullName, const SettingDefinition& definition,
                         const SettingValue& value);
  // Appends the line that closes a block of count value lines.
  static void AppendEnd(std::string& out, size_t count);

  // Reads a whole file's text; false, with the first wrong line (1 for the first line),
  // when it does not parse.
  static bool Parse(std::string_view text, std::vector<SettingFileEntry>& entries, int& badLine);
  // True when text begins with the header line.
  static bool HasHeader(std::string_view text);
};

}  // namespace quenbase
