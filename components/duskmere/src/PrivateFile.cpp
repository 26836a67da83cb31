/*
 * Creates empty owner-only files and closes them at once, leaving callers just the path.
 */
#include "PrivateFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace duskmere {

int PrivateFile::Create(const char* path) {
  int fd = open(path, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

int PrivateFile::CreateBeside(const std::string& target, std::string& path) {
  std::string name = target + ".XXXXXX";
  // mkostemp writes the chosen characters into name itself; path is set only after it succeeds.
  const int fd = mkostemp(name.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) return errno;
  close(fd);
  path = std::move(name);
  return 0;
}

}  // namespace duskmere
