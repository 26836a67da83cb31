/*
 * Locates the engine's data folder and lists a folder's files by the end of their names, for code
 * that looks for data files there.
 */
#include "EngineFolders.h"

#include <algorithm>
#include <filesystem>

#include "Quenbase.h"
#include "tav/win32.h"

namespace quenbase {

std::string DataFolder() {
  WCHAR path[4096] = {};
  if (kRecGetDataPathW(path, 4096) != REC_OK) return {};
  return tav::ToUtf8(path);
}

std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be opened gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    // A name that is nothing but the suffix, such as ".dic", is left out.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        entry.is_regular_file(ignored))
      names.push_back(name);
  }
  // Directory order is unspecified; sorting makes a choice of the first match repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quenbase
