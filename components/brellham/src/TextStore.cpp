// The store file of the settings extension.
#include "TextStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>

namespace brellham {
namespace {

// Keeps a small key=value file in step with a map in memory. Open loads the file, Get answers from
// the map alone, and Set reads the file again under a folder lock, changes one key and replaces
// the file through a temporary one. Open must succeed before Set, which takes its path from there.
// The lock covers only the file, so callers sharing one TextStore must serialise their calls.
constexpr char kHeader[] = "# remembered texts, one key=value a line\n";

HRESULT ErrnoResult(int error) { return HRESULT_FROM_WIN32(tav::Win32ErrorFromErrno(error)); }

// Creates every missing folder of the file's path, private to the user.
HRESULT MakeFolders(const std::string& path) {
  // Starts past the root slash and stops before the file name: "/a/b/f.ini" creates "/a", then
  // "/a/b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return ErrnoResult(errno);
  }
  return S_OK;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Holds an exclusive lock on the store's folder while it lives. The folder, unlike the
// file, is never replaced, so every process locks the same thing.
class FolderLock {
 public:
  explicit FolderLock(const std::string& file) {
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    // Close-on-exec matters here: a program started meanwhile would otherwise inherit the
    // descriptor and keep the lock held.
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
      m_error = ErrnoResult(errno);
      return;
    }
    int rc;
    while ((rc = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) m_error = ErrnoResult(errno);
  }
  ~FolderLock() {
    if (m_fd >= 0) ::close(m_fd);  // releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  HRESULT Error() const { return m_error; }

 private:
  int m_fd = -1;
  HRESULT m_error = S_OK;
};

}  // namespace

std::string EscapeValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string UnescapeValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    // The pair is consumed together, so an escaped backslash followed by the letter n yields a
    // backslash and n, not a line break.
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

HRESULT TextStore::Read(const std::string& path, std::map<std::string, std::string>& values) {
  values.clear();
  std::ifstream in(path, std::ios::binary);
  // Only a missing file counts as empty. Other failures must be reported, or Set would replace an
  // unreadable store with one holding a single key.
  if (!in.is_open() && errno != ENOENT) return ErrnoResult(errno);
  std::string line;
  while (in.is_open() && std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first equals sign, so "k=a=b" gives key "k" and value "a=b". Lines without a
    // key are skipped here and therefore vanish at the next Set.
    size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    values[line.substr(0, equals)] = UnescapeValue(line.substr(equals + 1));
  }
  return in.is_open() && in.bad() ? E_FAIL : S_OK;
}

HRESULT TextStore::Open(std::string path) {
  std::map<std::string, std::string> values;
  HRESULT hr = Read(path, values);
  // The members change only after a good read, so a failed Open leaves the earlier store selected.
  if (FAILED(hr)) return hr;
  m_path = std::move(path);
  m_values = std::move(values);
  return S_OK;
}

std::optional<std::string> TextStore::Get(const std::string& key) const {
  auto found = m_values.find(key);
  if (found == m_values.end()) return std::nullopt;
  return found->second;
}

HRESULT TextStore::Set(const std::string& key, std::string value) {
  // Comes before the lock, which needs the folder to exist.
  HRESULT hr = MakeFolders(m_path);
  if (FAILED(hr)) return hr;
  FolderLock lock(m_path);
  if (FAILED(hr = lock.Error())) return hr;
  std::map<std::string, std::string> values;
  if (FAILED(hr = Read(m_path, values))) return hr;
  values[key] = std::move(value);
  hr = Write(values);
  // The map also takes over what other processes wrote; until a Set or Open, Get does not see
  // their changes.
  if (SUCCEEDED(hr)) m_values = std::move(values);
  return hr;
}

HRESULT TextStore::Write(const std::map<std::string, std::string>& values) const {
  std::string data = kHeader;
  for (const auto& [key, value] : values) data += key + '=' + EscapeValue(value) + '\n';

  static std::atomic<unsigned> counter{0};
  // The process number separates processes and the counter separates writes within one, so
  // temporary names do not clash between running writers.
  std::string temp = m_path + ".new." + std::to_string(::getpid()) + '.' + std::to_string(counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return ErrnoResult(errno);
  // Flushed before the rename, so the store's name is not given to contents that have yet to reach
  // the disk.
  bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
  // Saved at once, because close may overwrite errno.
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(temp.c_str(), m_path.c_str()) == 0) return S_OK;
  if (written) error = errno;
  ::unlink(temp.c_str());
  return ErrnoResult(error);
}

}  // namespace brellham
