#include "registry/RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "registry/RegistryFormat.h"
#include "tav/win32.h"

namespace tav::registry {

namespace {

LONG LastErrno() { return static_cast<LONG>(Win32ErrorFromErrno(errno)); }

// TAVRELIX_REGISTRY, else $XDG_CONFIG_HOME/tavrelix/registry, else ~/.config/tavrelix/registry.
std::string RegistryFilePath() {
  if (const char* path = std::getenv("TAVRELIX_REGISTRY"); path && *path) return path;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    return std::string(config) + "/tavrelix/registry";
  std::string home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else {
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) home = found->pw_dir;
  }
  return home + "/.config/tavrelix/registry";
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the folder and its missing parents with mode 0700.
LONG MakeFolder(const std::string& folder) {
  struct stat st{};
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
  if (errno != ENOENT) return LastErrno();
  const std::string parent = FolderOf(folder);
  if (parent != folder) {
    const LONG error = MakeFolder(parent);
    if (error != ERROR_SUCCESS) return error;
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return LastErrno();
  return ERROR_SUCCESS;
}

bool ReadAll(int fd, std::string& text, off_t size) {
  text.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

Store& Store::Instance() {
  // Never destroyed, so that modules unloaded at exit can still reach the registry.
  static Store& store = *new Store;
  return store;
}

// The lock file is opened for each operation, so that a forked process never shares its
// lock with its parent through an inherited descriptor.
Store::Session::Session(Store& store, bool exclusive) {
  const std::string path = RegistryFilePath();
  if (path != store.path_) {
    store.Forget();
    store.path_ = path;
  }
  // A reader takes no lock: files are only ever replaced whole or appended a patch that
  // counts once whole, so the file it finds is complete, and one stat tells whether the
  // tree read last is still the file's.
  if (exclusive) error = store.Lock(lockFd);
  if (error == ERROR_SUCCESS) error = store.Refresh();
}

Store::Session::~Session() { Unlock(lockFd); }

void Store::Unlock(int& lockFd) {
  if (lockFd < 0) return;
  flock(lockFd, LOCK_UN);
  CloseFd(lockFd);
}

void Store::BeginBatch() {
  mutex_.lock();
  if (batchDepth_++ > 0) return;
  const std::string path = RegistryFilePath();
  if (path != path_) {
    Forget();
    path_ = path;
  }
  batchDirty_ = false;
  batchError_ = Lock(batchLockFd_);
}

LONG Store::EndBatch() {
  LONG result = ERROR_SUCCESS;
  if (--batchDepth_ == 0) {
    if (batchDirty_) {
      result = Commit();
      if (result != ERROR_SUCCESS) Forget();
    }
    batchDirty_ = false;
    batchError_ = ERROR_SUCCESS;
    Unlock(batchLockFd_);
  }
  mutex_.unlock();
  return result;
}

LONG Store::Lock(int& lockFd) {
  const LONG error = MakeFolder(FolderOf(path_));
  if (error != ERROR_SUCCESS) return error;
  const std::string lockPath = path_ + ".lock";
  for (int attempt = 0; attempt < 8; ++attempt) {
    lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return LastErrno();
    int rc;
    while ((rc = flock(lockFd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      const LONG lockError = LastErrno();
      CloseFd(lockFd);
      return lockError;
    }
    // The lock counts only if the lock file was not replaced while this process waited.
    struct stat held{}, named{};
    if (fstat(lockFd, &held) == 0 && stat(lockPath.c_str(), &named) == 0 && SameFile(held, named))
      return ERROR_SUCCESS;
    flock(lockFd, LOCK_UN);
    CloseFd(lockFd);
  }
  return ERROR_LOCK_VIOLATION;
}

bool Store::Unchanged(const struct stat& st) const {
  return loaded_ && fileFd_ >= 0 && st.st_dev == dev_ && st.st_ino == ino_ && st.st_size == size_ &&
         st.st_mtim.tv_sec == mtime_.tv_sec && st.st_mtim.tv_nsec == mtime_.tv_nsec;
}

void Store::Remember(int fd, const struct stat& st) {
  CloseFd(fileFd_);
  fileFd_ = fd;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  size_ = st.st_size;
  mtime_ = st.st_mtim;
}

void Store::Forget() {
  CloseFd(fileFd_);
  loaded_ = false;
  bad_ = false;
  tree_.Clear();
}

LONG Store::Refresh() {
  struct stat st{};
  if (stat(path_.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return LastErrno();
    // No file yet: an empty registry.
    if (!loaded_ || fileFd_ >= 0 || bad_) {
      Forget();
      loaded_ = true;
    }
    return ERROR_SUCCESS;
  }
  if (!Unchanged(st)) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastErrno();
    std::string text;
    if (fstat(fd, &st) != 0 || !ReadAll(fd, text, st.st_size)) {
      const LONG error = LastErrno();
      close(fd);
      Forget();
      return error == ERROR_SUCCESS ? ERROR_CANTREAD : error;
    }
    FileParts parts;
    bad_ = !ParseRegistry(text, tree_, &parts);
    if (bad_) tree_.Clear();
    treeBytes_ = parts.tree;
    completeBytes_ = parts.complete;
    loaded_ = true;
    Remember(fd, st);
  }
  return bad_ ? ERROR_BADDB : ERROR_SUCCESS;
}

bool Store::CanAppend() const {
  return loaded_ && !bad_ && fileFd_ >= 0 && treeBytes_ >= kAppendFrom &&
         completeBytes_ == static_cast<size_t>(size_);  // no patch cut short at its end
}

LONG Store::Commit() {
  if (CanAppend()) {
    std::string patch;
    if (!FormatPatch(tree_, patch)) return ERROR_INVALID_DATA;
    if (completeBytes_ - treeBytes_ + patch.size() <= treeBytes_ / kPatchShare) return Append(patch);
  }
  return WriteWhole();
}

// Holding the writers' lock, the file is the one last read or written, and no one else
// appends to it. A patch cut short by a failure is left out by every reader, and the next
// change writes the whole file.
LONG Store::Append(const std::string& patch) {
  const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return LastErrno();
  struct stat st{};
  LONG error = ERROR_SUCCESS;
  if (fstat(fd, &st) != 0 || !Unchanged(st)) {
    error = ERROR_CANTWRITE;
  } else if (!WriteAll(fd, patch) || fdatasync(fd) != 0 || fstat(fd, &st) != 0) {
    error = LastErrno();
    if (error == ERROR_SUCCESS) error = ERROR_CANTWRITE;
  }
  close(fd);
  if (error != ERROR_SUCCESS) return error;
  size_ = st.st_size;
  mtime_ = st.st_mtim;
  completeBytes_ += patch.size();
  tree_.changes.clear();
  return ERROR_SUCCESS;
}

LONG Store::WriteWhole() {
  std::string text;
  if (!FormatRegistry(tree_, text)) return ERROR_INVALID_DATA;
  const std::string folder = FolderOf(path_);
  std::string temp = path_ + ".new.XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) return LastErrno();
  struct stat st{};
  if (!WriteAll(fd, text) || fsync(fd) != 0 || fstat(fd, &st) != 0 || rename(temp.c_str(), path_.c_str()) != 0) {
    const LONG error = LastErrno();
    close(fd);
    unlink(temp.c_str());
    return error == ERROR_SUCCESS ? ERROR_CANTWRITE : error;
  }
  // Make the rename itself durable.
  if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  Remember(fd, st);
  treeBytes_ = completeBytes_ = text.size();
  tree_.changes.clear();
  return ERROR_SUCCESS;
}

FILETIME Store::LastWriteTime() const {
  FILETIME time{};
  if (fileFd_ < 0) return time;
  // 100-nanosecond intervals since 1601-01-01.
  constexpr uint64_t kEpochDelta = 116444736000000000ull;
  const uint64_t ticks = kEpochDelta + static_cast<uint64_t>(mtime_.tv_sec) * 10000000ull +
                         static_cast<uint64_t>(mtime_.tv_nsec) / 100;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

}  // namespace tav::registry
