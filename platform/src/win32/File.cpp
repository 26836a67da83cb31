// File objects and the share-mode table of the process: each open file (device, inode)
// lists the access and sharing of its handles, and a new handle must be compatible with
// all of them, as the original's sharing rules say.
#include "win32/File.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "tav/win32.h"

namespace tav::win32 {

namespace {

struct Opening {
  const File* file;
  bool read;
  bool write;
  DWORD share;
};

struct ShareTable {
  std::mutex lock;
  std::map<std::pair<dev_t, ino_t>, std::vector<Opening>> files;
};

ShareTable& Shares() {
  static ShareTable* table = new ShareTable;  // outlives every handle, even at exit
  return *table;
}

bool Compatible(const Opening& a, const Opening& b) {
  return !(a.read && !(b.share & FILE_SHARE_READ)) && !(a.write && !(b.share & FILE_SHARE_WRITE)) &&
         !(b.read && !(a.share & FILE_SHARE_READ)) && !(b.write && !(a.share & FILE_SHARE_WRITE));
}

}  // namespace

File::File(int fd, dev_t device, ino_t inode, bool read, bool write, DWORD shareMode)
    : fd_(fd), device_(device), inode_(inode), read_(read), write_(write), shareMode_(shareMode) {}

File::~File() {
  if (shared_) {
    ShareTable& table = Shares();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.files.find({device_, inode_});
    if (it != table.files.end()) {
      std::erase_if(it->second, [this](const Opening& o) { return o.file == this; });
      if (it->second.empty()) table.files.erase(it);
    }
  }
  close(fd_);
}

bool File::Share() {
  const Opening mine{this, read_, write_, shareMode_};
  ShareTable& table = Shares();
  std::lock_guard<std::mutex> guard(table.lock);
  std::vector<Opening>& openings = table.files[{device_, inode_}];
  for (const Opening& other : openings) {
    if (!Compatible(mine, other)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
  }
  openings.push_back(mine);
  shared_ = true;
  return true;
}

}  // namespace tav::win32
