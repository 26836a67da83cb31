// Path-level file functions: delete, attributes, folders, move, copy, the current folder
// and full path names.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tav/win32.h"
#include "win32/Utf.h"

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL FailErrno() { return Fail(tav::Win32ErrorFromErrno(errno)); }

// The OS form of a path argument: ERROR_INVALID_PARAMETER for a null one, ERROR_INVALID_NAME
// for one holding an unpaired surrogate.
bool OsPath(LPCWSTR name, std::string& path) {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return tav::utf::PathToUtf8(name, path) || Fail(ERROR_INVALID_NAME);
}

// Copies text and its NUL when it fits in `size` units: returns the length, else the
// size needed with the NUL (the convention of the path functions).
DWORD CopyOut(const std::u16string& text, DWORD size, LPWSTR buffer) {
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// Copies every byte of one descriptor to another.
bool CopyContents(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
}

BOOL CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return FailErrno();
  struct stat sourceStat;
  if (fstat(source, &sourceStat) != 0) {
    const int error = errno;
    close(source);
    return Fail(tav::Win32ErrorFromErrno(error));
  }
  if (S_ISDIR(sourceStat.st_mode)) {
    close(source);
    return Fail(ERROR_ACCESS_DENIED);
  }
  const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                          sourceStat.st_mode & 0777);
  if (target < 0) {
    const int error = errno;
    close(source);
    return Fail(tav::Win32ErrorFromErrno(error));
  }
  struct stat targetStat;
  bool ok = fstat(target, &targetStat) == 0;
  if (ok && targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino) {
    close(source);
    close(target);
    return Fail(ERROR_SHARING_VIOLATION);  // copying a file onto itself would empty it
  }
  ok = ok && ftruncate(target, 0) == 0 && CopyContents(source, target);
  const int error = errno;
  close(source);
  if (close(target) != 0 && ok) return FailErrno();
  return ok ? TRUE : Fail(tav::Win32ErrorFromErrno(error));
}

// Removes "." and ".." parts and repeated separators from an absolute path, as the
// original does lexically.
std::u16string Normalize(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'/', start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view part = path.substr(start, end - start);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::u16string out;
  for (const auto& part : parts) {
    out += u'/';
    out += part;
  }
  const bool trailing = !path.empty() && path.back() == u'/';
  if (out.empty() || trailing) out += u'/';
  return out;
}

bool CurrentDirectory(std::string& out) {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
  out = buffer.data();
  return true;
}

}  // namespace

EXTERN_C BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  std::string path;
  if (!OsPath(lpFileName, path)) return FALSE;
  if (unlink(path.c_str()) != 0) return FailErrno();
  return TRUE;
}

EXTERN_C DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  std::string path;
  if (!OsPath(lpFileName, path)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FailErrno(), INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return access(path.c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

EXTERN_C BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  std::string path;
  if (!OsPath(lpPathName, path)) return FALSE;
  if (mkdir(path.c_str(), 0777) == 0) return TRUE;
  if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
  return FailErrno();
}

EXTERN_C BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  std::string path;
  if (!OsPath(lpPathName, path)) return FALSE;
  if (rmdir(path.c_str()) == 0) return TRUE;
  if (errno == ENOTDIR) return Fail(ERROR_DIRECTORY);
  return FailErrno();
}

// Without MOVEFILE_REPLACE_EXISTING an existing target fails with ERROR_ALREADY_EXISTS
// (checked atomically by the rename). MOVEFILE_COPY_ALLOWED copies across file systems.
EXTERN_C BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  std::string from, to;
  if (!OsPath(lpExistingFileName, from) || !OsPath(lpNewFileName, to)) return FALSE;
  const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
  const int result = replace ? rename(from.c_str(), to.c_str())
                             : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result == 0) return TRUE;
  if (errno == EEXIST || errno == ENOTEMPTY) return Fail(ERROR_ALREADY_EXISTS);
  if (errno != EXDEV || (dwFlags & MOVEFILE_COPY_ALLOWED) == 0) return FailErrno();
  if (!CopyFile(from, to, !replace)) return FALSE;
  if (unlink(from.c_str()) != 0) return FailErrno();
  return TRUE;
}

EXTERN_C BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  std::string from, to;
  if (!OsPath(lpExistingFileName, from) || !OsPath(lpNewFileName, to)) return FALSE;
  return CopyFile(from, to, bFailIfExists != FALSE);
}

EXTERN_C DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::string directory;
  if (!CurrentDirectory(directory)) return FailErrno(), 0;
  return CopyOut(tav::ToUtf16(directory), nBufferLength, lpBuffer);
}

// Makes the name absolute against the current folder and removes "." and ".." parts;
// *lpFilePart points at the last part (null when the path ends in '/').
EXTERN_C DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
  if (lpFilePart != nullptr) *lpFilePart = nullptr;
  if (lpFileName == nullptr || *lpFileName == 0) return Fail(ERROR_INVALID_NAME), 0;
  std::u16string path(lpFileName);
  if (path[0] != u'/') {
    std::string directory;
    if (!CurrentDirectory(directory)) return FailErrno(), 0;
    path = tav::ToUtf16(directory) + u'/' + path;
  }
  const std::u16string full = Normalize(path);
  const DWORD result = CopyOut(full, nBufferLength, lpBuffer);
  if (result == full.size() && lpFilePart != nullptr && full.back() != u'/')
    *lpFilePart = lpBuffer + full.rfind(u'/') + 1;
  return result;
}
