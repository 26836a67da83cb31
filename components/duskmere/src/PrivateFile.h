// Files only their user can read: made exclusively (never through an existing name or link)
// with mode 0600. Kept apart from the platform header, whose names clash with the system's.
#pragma once

#include <string>

namespace duskmere {

class PrivateFile {
 public:
  // 0 when made, EEXIST when the name is taken, else the system's error number.
  static int Create(const char* path);
  // Makes a new empty file of a name no other file has, in target's folder (target's name,
  // "." and six random characters), and names it in path; 0 or the system's error number.
  static int CreateBeside(const std::string& target, std::string& path);
};

}  // namespace duskmere
