#include "PrivateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace duskmere {

int PrivateFile::Create(const char* path) {
  int fd = open(path, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

}  // namespace duskmere
