// Folders of the engine's own data.
#pragma once

#include <string>
#include <vector>

namespace quenbase {

// The engine's data folder, ending in '/' (empty when it cannot be had).
std::string DataFolder();
// The regular files of a folder whose names end in suffix, in name order.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& suffix);

}  // namespace quenbase
