// Files only their user can read: made exclusively (never through an existing name or link)
// with mode 0600. Kept apart from the platform header, whose names clash with the system's.
#pragma once

namespace duskmere {

class PrivateFile {
 public:
  // 0 when made, EEXIST when the name is taken, else the system's error number.
  static int Create(const char* path);
};

}  // namespace duskmere
