// Setting files on disk: read whole, replaced atomically (a new file beside the old one,
// then renamed over it, so a failed save leaves the old file whole), or appended to (a
// failed append cuts the file back to its old length). Files the engine makes are
// readable by their owner only, as they may hold secret values; a replaced file keeps its
// permissions.
#pragma once

#include <string>
#include <string_view>

#include "QuenbaseErrors.h"

namespace quenbase {

class SettingFileStorage {
 public:
  static bool Read(const std::string& path, std::string& text);
  // STS_FILEWRITE_ERR on failure.
  static RECERR Replace(const std::string& path, std::string_view text);
  // Adds block at the end of the file; a missing or empty file is made with header first.
  // An existing file that does not begin with header gives STS_FILEFORMAT_ERR.
  static RECERR Append(const std::string& path, std::string_view header, std::string_view block);
};

}  // namespace quenbase
