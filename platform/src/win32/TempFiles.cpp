// The user's private temporary folder and unique temporary file names in a folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tav/win32.h"
#include "win32/Utf.h"

namespace {

// $TMPDIR (when absolute) or /tmp, then "tavrelix-<uid>": created 0700, and accepted only
// as a real directory (not a link) owned by the user, whose mode is then set to 0700.
bool PrivateTempFolder(std::string& folder) {
  const char* base = std::getenv("TMPDIR");
  folder = base != nullptr && base[0] == '/' ? base : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder != "/") folder += '/';
  folder += "tavrelix-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(tav::Win32ErrorFromErrno(errno));
    return false;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == ELOOP || errno == ENOTDIR ? ERROR_ACCESS_DENIED : tav::Win32ErrorFromErrno(errno));
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
  if (ok && (st.st_mode & 0777) != 0700) ok = fchmod(fd, 0700) == 0;
  close(fd);
  if (!ok) SetLastError(ERROR_ACCESS_DENIED);
  folder += '/';
  return ok;
}

// The first number comes from the clock and the process id; each later one follows the
// last one tried, so names made in a row do not collide.
UINT NextNumber() {
  static std::atomic<UINT> next{static_cast<UINT>(GetTickCount64() * 31 + GetCurrentProcessId())};
  UINT number;
  do {
    number = next.fetch_add(1) & 0xFFFF;
  } while (number == 0);
  return number;
}

std::u16string TempName(const std::u16string& prefix, UINT number) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%X", number & 0xFFFF);
  return prefix + tav::ToUtf16(hex) + u".tmp";
}

}  // namespace

EXTERN_C DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::string folder;
  if (!PrivateTempFolder(folder)) return 0;
  const std::u16string text = tav::ToUtf16(folder);
  if (lpBuffer == nullptr || text.size() + 1 > nBufferLength) return static_cast<DWORD>(text.size() + 1);
  text.copy(lpBuffer, text.size());
  lpBuffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// The name never follows a link planted at it: the file is made with O_CREAT | O_EXCL |
// O_NOFOLLOW, and any existing entry (a link too) moves on to the next number.
EXTERN_C UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                      LPWSTR lpTempFileName) {
  if (lpPathName == nullptr || lpTempFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string prefix(lpPathName);
  if (prefix.empty() || prefix.back() != u'/') prefix += u'/';
  if (lpPrefixString != nullptr) prefix.append(std::u16string_view(lpPrefixString).substr(0, 3));
  if (prefix.size() + 4 + 4 + 1 > MAX_PATH) {  // the longest number and ".tmp" must fit
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  UINT number = uUnique;
  std::u16string name = TempName(prefix, number);
  if (uUnique == 0) {
    std::string osName;
    for (int attempt = 0;; ++attempt) {
      if (attempt == 0xFFFF) {
        SetLastError(ERROR_FILE_EXISTS);
        return 0;
      }
      number = NextNumber();
      name = TempName(prefix, number);
      if (!tav::utf::PathToUtf8(name, osName)) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
      }
      const int fd = open(osName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        close(fd);
        break;
      }
      if (errno != EEXIST) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : tav::Win32ErrorFromErrno(errno));
        return 0;
      }
    }
  }
  name.copy(lpTempFileName, name.size());
  lpTempFileName[name.size()] = 0;
  return uUnique == 0 ? number : uUnique;
}
