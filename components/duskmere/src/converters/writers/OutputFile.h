// A new file beside a target: created exclusively under a unique hidden name with mode
// 0600, renamed over the target by Commit, removed on every other path. A target that
// is a link to a file replaces the file the link names; a target that is no regular file
// (a device or a pipe) is written in place.
#pragma once

#include <string>
#include <string_view>

#include "WriteResult.h"

namespace duskmere::writers {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the temporary file beside target; fails when the target's folder does not
  // exist, is not a folder or cannot be written.
  WriteResult Open(const std::string& target);
  int Descriptor() const { return m_fd; }
  // Writes all of data at the current position.
  WriteResult Write(std::string_view data);
  // Flushes, gives the file the mode a new file of this process gets, and renames it over
  // the target.
  WriteResult Commit();

 private:
  WriteResult OpenInPlace(const std::string& target);
  void Discard();

  int m_fd = -1;
  std::string m_target;
  std::string m_temp;
  bool m_inPlace = false;
};

}  // namespace duskmere::writers
