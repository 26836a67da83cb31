// Lists of names kept in one setting text, separated by one character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenbase {

// Cuts a text at a separator and joins names back together. Empty parts are dropped, so "a,,b,"
// split at ',' gives "a" and "b", and an empty text gives an empty list.
inline std::vector<std::string> SplitList(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const size_t end = text.find(separator);
    const std::string_view part = text.substr(0, end);
    if (!part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parts;
}

// Separators inside a name are not escaped, so a name holding one comes back from SplitList as
// several.
template <class Names>
std::string JoinList(const Names& names, char separator) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += separator;
    text += name;
  }
  return text;
}

}  // namespace quenbase
