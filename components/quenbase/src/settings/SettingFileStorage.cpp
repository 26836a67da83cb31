// Setting files on disk.
#include "SettingFileStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "SettingFile.h"

namespace quenbase {
namespace {

// Reads, replaces and extends files through POSIX calls, with WriteAll and ReadAt looping over
// short transfers and interrupted calls. Replace never touches the old file's bytes, while Append
// writes into the existing file and has to undo its own partial write. Both count a write as done
// after fsync succeeds, and both clean up after a failure. The header is the one part of the text
// looked at here; checking the rest is left to SettingFile::Parse.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// False when the file ends early, with out cut to the bytes that were read.
bool ReadAt(int fd, off_t offset, size_t size, std::string& out) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, out.data() + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return done == size;
}

}  // namespace

bool SettingFileStorage::Read(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadAt(fd, 0, static_cast<size_t>(info.st_size), text);
  close(fd);
  return ok;
}

RECERR SettingFileStorage::Replace(const std::string& path, std::string_view text) {
  std::vector<char> temp(path.begin(), path.end());
  for (char c : std::string_view(".XXXXXX")) temp.push_back(c);
  temp.push_back('\0');
  // mkostemp fills in the XXXXXX in place, so it needs a writable, null-terminated buffer, which
  // later names the file for rename and unlink.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // beside the file, mode 0600
  if (fd < 0) return STS_FILEWRITE_ERR;
  struct stat old {};
  bool ok = true;
  if (stat(path.c_str(), &old) == 0) ok = S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 07777) == 0;
  // Synced before the rename, so the new name does not come to stand for data still unwritten.
  ok = ok && WriteAll(fd, text) && fsync(fd) == 0;
  // close stands first so that it runs even when an earlier step failed.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.data(), path.c_str()) == 0;
  if (!ok) unlink(temp.data());
  return ok ? REC_OK : STS_FILEWRITE_ERR;
}

RECERR SettingFileStorage::Append(const std::string& path, std::string_view header, std::string_view block) {
  const bool existed = access(path.c_str(), F_OK) == 0;
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return STS_FILEWRITE_ERR;
  RECERR rc = REC_OK;
  struct stat info {};
  std::string start, last;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) rc = STS_FILEWRITE_ERR;
  const off_t size = info.st_size;
  std::string text;
  if (rc == REC_OK && size == 0) {
    text.append(header).append("\n");
  } else if (rc == REC_OK) {
    ReadAt(fd, 0, std::min<size_t>(static_cast<size_t>(size), header.size() + 2), start);
    if (!SettingFile::HasHeader(start)) rc = STS_FILEFORMAT_ERR;
    else if (ReadAt(fd, size - 1, 1, last) && last != "\n") text = "\n";  // close a line left open
  }
  text.append(block);
  if (rc == REC_OK && !(WriteAll(fd, text) && fsync(fd) == 0)) {
    // Should the cut fail too, the partial block has no end line: a load refuses the file.
    [[maybe_unused]] const int cut = ftruncate(fd, size);
    rc = STS_FILEWRITE_ERR;
  }
  close(fd);
  // A file this call made is removed again, so a failed append leaves no empty file behind.
  if (rc != REC_OK && !existed) unlink(path.c_str());
  return rc;
}

}  // namespace quenbase
