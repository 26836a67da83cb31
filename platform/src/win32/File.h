// The kernel object behind a file handle: it owns the descriptor and takes part in the
// in-process share-mode checks.
#pragma once

#include <sys/types.h>

#include "kernel/KernelObject.h"

namespace tav::win32 {

class File : public tav::kernel::Object {
 public:
  // Takes the descriptor; `read`/`write` say what the handle was opened for.
  File(int fd, dev_t device, ino_t inode, bool read, bool write, DWORD shareMode);
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // False (ERROR_SHARING_VIOLATION) when an open handle of the same file and this one
  // exclude each other; otherwise registers this handle's access and sharing.
  bool Share();

  int fd() const { return fd_; }
  bool canRead() const { return read_; }
  bool canWrite() const { return write_; }

 private:
  int fd_;
  dev_t device_;
  ino_t inode_;
  bool read_;
  bool write_;
  DWORD shareMode_;
  bool shared_ = false;
};

}  // namespace tav::win32
