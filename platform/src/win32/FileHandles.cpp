// CreateFileW and the functions on file handles. I/O is synchronous; an OVERLAPPED only
// gives the offset of the transfer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "tav/win32.h"
#include "win32/File.h"
#include "win32/Utf.h"

using tav::win32::File;

namespace {

// One bit of a mask is enough to grant that kind of access. GENERIC_ALL is in both masks, so it
// opens the file for reading and writing.
constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;

// Returns FALSE so that a caller can fail in one statement, or put another failure value after a
// comma.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Has to run before any other call that may change errno.
BOOL FailErrno() { return Fail(tav::Win32ErrorFromErrno(errno)); }

// The shared pointer keeps the descriptor open until the calling function returns, even if the
// handle is closed on another thread meanwhile.
std::shared_ptr<File> FindFile(HANDLE handle) {
  auto file = tav::kernel::FindAs<File>(handle);
  if (file == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

int Open(const char* path, int flags) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started with exec. The mode applies to newly
    // created files and is reduced by the umask.
    fd = open(path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens for a disposition; `existed` tells whether the file was there before.
int OpenForDisposition(const char* path, int access, DWORD disposition, bool& existed) {
  existed = true;
  switch (disposition) {
    case CREATE_NEW:
      existed = false;
      return Open(path, access | O_CREAT | O_EXCL);
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      // O_TRUNC is not used, because the contents must survive until the share check has passed.
      return Open(path, access);
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      for (int attempt = 0; attempt < 8; ++attempt) {  // retried while another process races us
        // Creating exclusively first tells for certain whether this call made the file. EEXIST
        // leads to a plain open, and ENOENT from that means the file vanished in between, so the
        // next round tries to create it again.
        int fd = Open(path, access | O_CREAT | O_EXCL);
        if (fd >= 0 || errno != EEXIST) {
          existed = false;
          return fd;
        }
        fd = Open(path, access);
        if (fd >= 0 || errno != ENOENT) return fd;
      }
      // The last errno here is ENOENT, which would wrongly tell the caller that the file is
      // missing.
      errno = EEXIST;
      return -1;
    default:
      errno = EINVAL;
      return -1;
  }
}

// The new position for a move, checked before the file pointer changes.
bool Seek(const File& file, LONGLONG distance, DWORD method, LONGLONG& position) {
  // Stays 0 for FILE_BEGIN. The other methods leave -1 here on failure, with errno set by the call
  // that failed.
  LONGLONG base = 0;
  if (method == FILE_CURRENT) {
    base = lseek(file.fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(file.fd(), &st) == 0 ? st.st_size : -1;
  } else if (method != FILE_BEGIN) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (base < 0) return FailErrno();
  if (__builtin_add_overflow(base, distance, &position)) return Fail(ERROR_INVALID_PARAMETER);
  // A position past the end is allowed, one before the start is not: FILE_END with -120 on a
  // 100-byte file gives -20 and fails.
  if (position < 0) return Fail(ERROR_NEGATIVE_SEEK);
  return true;
}

bool MoveTo(const File& file, LONGLONG position) {
  if (lseek(file.fd(), position, SEEK_SET) < 0) return FailErrno();
  // SetFilePointer can return a valid low part equal to INVALID_SET_FILE_POINTER; the cleared
  // error lets its caller tell that from a failure.
  SetLastError(ERROR_SUCCESS);
  return true;
}

off_t OverlappedOffset(const OVERLAPPED* overlapped) {
  // Widened before the shift, which would otherwise lose the high part: OffsetHigh 1 and Offset
  // 0x10 give 0x100000010.
  return static_cast<off_t>((static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
}

}  // namespace

EXTERN_C HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                   DWORD dwFlagsAndAttributes, HANDLE) {
  if (lpFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  if (*lpFileName == 0) return Fail(ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE;
  const bool read = (dwDesiredAccess & kReadAccess) != 0;
  const bool write = (dwDesiredAccess & kWriteAccess) != 0;
  // Refused before the file is opened, since truncating needs a writable descriptor.
  if (dwCreationDisposition == TRUNCATE_EXISTING && !write) return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  // A request for neither access still opens read-only, but the File then records no read right
  // and ReadFile refuses the handle.
  const int access = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  std::string path;
  if (!tav::utf::PathToUtf8(lpFileName, path)) return Fail(ERROR_INVALID_NAME), INVALID_HANDLE_VALUE;
  bool existed = false;
  const int fd = OpenForDisposition(path.c_str(), access, dwCreationDisposition, existed);
  if (fd < 0) return FailErrno(), INVALID_HANDLE_VALUE;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // close may overwrite errno, so it is saved first. No File owns the descriptor yet, hence the
    // explicit close.
    const int error = errno;
    close(fd);
    return Fail(tav::Win32ErrorFromErrno(error)), INVALID_HANDLE_VALUE;
  }
  // From here the File owns the descriptor, and each early return below closes it through the
  // destructor.
  auto file = std::make_shared<File>(fd, st.st_dev, st.st_ino, read, write, dwShareMode);
  if (S_ISDIR(st.st_mode) && (dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) == 0)
    return Fail(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
  // Share sets the error itself. It must come before the truncation, so that a refused open leaves
  // the file's contents alone.
  if (!file->Share()) return INVALID_HANDLE_VALUE;
  const bool truncate = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING);
  if (truncate && ftruncate(fd, 0) != 0) return FailErrno(), INVALID_HANDLE_VALUE;
  const HANDLE handle = tav::kernel::Insert(std::move(file));
  const bool reportExisting = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  // ERROR_ALREADY_EXISTS accompanies a valid handle here; it tells the caller that CREATE_ALWAYS
  // or OPEN_ALWAYS met an existing file.
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

EXTERN_C BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                              LPOVERLAPPED lpOverlapped) {
  // Cleared before the checks, so a rejected call reports 0 bytes.
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
  const auto file = FindFile(hFile);
  if (file == nullptr) return FALSE;
  if (lpNumberOfBytesRead == nullptr && lpOverlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // A null buffer is accepted for a transfer of 0 bytes.
  if (lpBuffer == nullptr && nNumberOfBytesToRead != 0) return Fail(ERROR_NOACCESS);
  if (!file->canRead()) return Fail(ERROR_ACCESS_DENIED);
  auto* bytes = static_cast<char*>(lpBuffer);
  DWORD done = 0;
  // One read may return less than asked, so the loop goes on until the request is filled or the
  // file ends.
  while (done < nNumberOfBytesToRead) {
    const size_t want = nNumberOfBytesToRead - done;
    // With an OVERLAPPED, pread works from the given offset and leaves the file pointer alone.
    // From offset 4096, a first part of 1000 bytes makes the next one start at 5096.
    const ssize_t n = lpOverlapped != nullptr ? pread(file->fd(), bytes + done, want, OverlappedOffset(lpOverlapped) + done)
                                              : read(file->fd(), bytes + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno();
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = done;
  if (lpOverlapped != nullptr) {
    lpOverlapped->Internal = 0;
    lpOverlapped->InternalHigh = done;
    // Reading at the end of the file fails with ERROR_HANDLE_EOF when an OVERLAPPED is given;
    // without one it succeeds with a count of 0.
    if (done == 0 && nNumberOfBytesToRead != 0) return Fail(ERROR_HANDLE_EOF);
  }
  return TRUE;
}

EXTERN_C BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
  const auto file = FindFile(hFile);
  if (file == nullptr) return FALSE;
  if (lpNumberOfBytesWritten == nullptr && lpOverlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) return Fail(ERROR_NOACCESS);
  if (!file->canWrite()) return Fail(ERROR_ACCESS_DENIED);
  const auto* bytes = static_cast<const char*>(lpBuffer);
  DWORD done = 0;
  while (done < nNumberOfBytesToWrite) {
    const size_t want = nNumberOfBytesToWrite - done;
    const ssize_t n = lpOverlapped != nullptr
                          ? pwrite(file->fd(), bytes + done, want, OverlappedOffset(lpOverlapped) + done)
                          : write(file->fd(), bytes + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes written by earlier rounds are already in the file, so they are reported although the
      // call fails.
      if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
      return FailErrno();
    }
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
  if (lpOverlapped != nullptr) {
    lpOverlapped->Internal = 0;
    lpOverlapped->InternalHigh = done;
  }
  return TRUE;
}

// Without a high part the distance is a signed 32-bit value and the new position must fit
// in 32 bits.
EXTERN_C DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                     DWORD dwMoveMethod) {
  const auto file = FindFile(hFile);
  if (file == nullptr) return INVALID_SET_FILE_POINTER;
  // The casts to DWORD keep the sign of either half from spreading: high -1 and low -16 join to
  // 0xFFFFFFFFFFFFFFF0, which is -16.
  const LONGLONG distance =
      lpDistanceToMoveHigh != nullptr
          ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                  static_cast<DWORD>(lDistanceToMove))
          : lDistanceToMove;
  LONGLONG position;
  if (!Seek(*file, distance, dwMoveMethod, position)) return INVALID_SET_FILE_POINTER;
  // Checked before MoveTo, so a position that does not fit leaves the file pointer where it was.
  if (lpDistanceToMoveHigh == nullptr && position > 0xFFFFFFFFLL)
    return Fail(ERROR_INVALID_PARAMETER), INVALID_SET_FILE_POINTER;
  if (!MoveTo(*file, position)) return INVALID_SET_FILE_POINTER;
  if (lpDistanceToMoveHigh != nullptr) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
  return static_cast<DWORD>(position);
}

EXTERN_C BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                      DWORD dwMoveMethod) {
  const auto file = FindFile(hFile);
  if (file == nullptr) return FALSE;
  LONGLONG position;
  // MoveTo runs only after Seek has accepted the position.
  if (!Seek(*file, liDistanceToMove.QuadPart, dwMoveMethod, position) || !MoveTo(*file, position)) return FALSE;
  if (lpNewFilePointer != nullptr) lpNewFilePointer->QuadPart = position;
  return TRUE;
}

EXTERN_C BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  const auto file = FindFile(hFile);
  if (file == nullptr) return FALSE;
  if (!file->canWrite()) return Fail(ERROR_ACCESS_DENIED);
  // The file pointer becomes the new end: at 10 in a 100-byte file the last 90 bytes go, and
  // beyond the end the file grows with zeros.
  const off_t position = lseek(file->fd(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->fd(), position) != 0) return FailErrno();
  return TRUE;
}

EXTERN_C BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  const auto file = FindFile(hFile);
  if (file == nullptr) return FALSE;
  if (lpFileSize == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(file->fd(), &st) != 0) return FailErrno();
  lpFileSize->QuadPart = st.st_size;
  return TRUE;
}

EXTERN_C DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LARGE_INTEGER size;
  // GetFileSizeEx has already set the error.
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
  SetLastError(ERROR_SUCCESS);  // a low part of INVALID_FILE_SIZE is then told from a failure
  return static_cast<DWORD>(size.QuadPart);
}

EXTERN_C BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  const auto file = FindFile(hFile);
  if (file == nullptr) return FALSE;
  if (!file->canWrite()) return Fail(ERROR_ACCESS_DENIED);
  // Returns after the system has passed the file's cached data to the storage device.
  if (fsync(file->fd()) != 0) return FailErrno();
  return TRUE;
}
