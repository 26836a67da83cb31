/*
 * Gives a target its new content in one step: data goes to a temporary file that replaces the
 * target only when complete. The calls come in the order Open, Write, Commit; without a successful
 * Commit, Discard removes the temporary file, at the latest from the destructor. For a target
 * written in place m_temp stays empty, so there is nothing to rename or remove, and what was
 * written remains.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace duskmere::writers {
namespace {

HRESULT FromErrno(int error) { return HRESULT_FROM_WIN32(tav::Win32ErrorFromErrno(error)); }

// "/a/b.pdf" gives "/a", "/b.pdf" gives "/" and "b.pdf" gives ".".
std::string Folder(const std::string& target) {
  size_t slash = target.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : target.substr(0, slash);
}

// The process's file mode creation mask, read without changing it.
mode_t CurrentUmask() {
  // umask() can read the mask only by setting it, which would affect files other threads create
  // meanwhile; 022 stands in when the mask cannot be read here.
  FILE* status = std::fopen("/proc/self/status", "re");
  mode_t mask = 022;
  if (!status) return mask;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "Umask:", 6) == 0) {
      mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
      break;
    }
  }
  std::fclose(status);
  return mask;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

WriteResult OutputFile::Open(const std::string& requested) {
  if (requested.empty() || requested.back() == '/') return WriteResult::Fail(E_INVALIDARG, "no output file name");
  // A target that is not a regular file (a device, a pipe, a link to one) is written in
  // place: renaming over it would put a file where the device or link was.
  struct stat existing{};
  // stat follows links, so a link to a device counts as the device. A folder also takes this way
  // and fails when opened for writing.
  if (stat(requested.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) return OpenInPlace(requested);
  // A link to a file: the file it names is replaced, the link stays.
  std::string target = requested;
  struct stat link{};
  if (lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = realpath(requested.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  std::string folder = Folder(target);
  struct stat info{};
  if (stat(folder.c_str(), &info) != 0) {
    // Saved at once, since building the message may change errno.
    int error = errno;
    HRESULT code = error == ENOENT ? HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) : FromErrno(error);
    return WriteResult::Fail(code, "output folder " + folder + " cannot be reached: " + std::strerror(error));
  }
  if (!S_ISDIR(info.st_mode)) {
    return WriteResult::Fail(HRESULT_FROM_WIN32(ERROR_DIRECTORY), "output folder " + folder + " is not a folder");
  }
  size_t slash = target.rfind('/');
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // "/a/b.pdf" becomes "/a/.b.pdf.XXXXXX". Staying in the target's folder keeps both names on one
  // file system, which rename needs.
  std::string pattern = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + name +
                        ".XXXXXX";
  // mkostemp writes the chosen name over the X's, so it needs a writable, terminated copy.
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    return WriteResult::Fail(FromErrno(error), "cannot create a file in " + folder + ": " + std::strerror(error));
  }
  m_fd = fd;
  m_target = target;
  m_temp.assign(path.data());
  return {};
}

WriteResult OutputFile::OpenInPlace(const std::string& target) {
  int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    return WriteResult::Fail(FromErrno(error), "cannot write " + target + ": " + std::strerror(error));
  }
  m_fd = fd;
  m_target = target;
  m_inPlace = true;
  return {};
}

WriteResult OutputFile::Write(std::string_view data) {
  // write may take only part of the data or be interrupted by a signal; the loop goes on with the
  // rest.
  while (!data.empty()) {
    ssize_t written = ::write(m_fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      int error = errno;
      return WriteResult::Fail(FromErrno(error), "cannot write " + m_target + ": " + std::strerror(error));
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

WriteResult OutputFile::Commit() {
  int error = 0;
  if (m_inPlace) {
    int fd = m_fd;
    // Cleared before close, so that Discard cannot close the same number again, even if close
    // fails.
    m_fd = -1;
    if (close(fd) != 0) error = errno;
    if (error) return WriteResult::Fail(FromErrno(error), "cannot complete " + m_target + ": " + std::strerror(error));
    return {};
  }
  // Turns mkostemp's 0600 into the usual mode, 0644 with a mask of 022. The sync comes before the
  // rename, so that the target's name does not reach data still unwritten after a crash.
  if (fchmod(m_fd, 0666 & ~CurrentUmask()) != 0 || fsync(m_fd) != 0) error = errno;
  if (!error) {
    int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) error = errno;
  }
  if (!error && rename(m_temp.c_str(), m_target.c_str()) != 0) error = errno;
  if (error) {
    Discard();
    return WriteResult::Fail(FromErrno(error), "cannot complete " + m_target + ": " + std::strerror(error));
  }
  // The temporary name no longer exists; clearing it keeps the destructor from unlinking it.
  m_temp.clear();
  return {};
}

void OutputFile::Discard() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temp.empty()) unlink(m_temp.c_str());
  m_temp.clear();
}

}  // namespace duskmere::writers
