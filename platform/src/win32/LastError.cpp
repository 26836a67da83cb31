// The per-thread last-error code and the errno mapping the platform's functions use.
#include <cerrno>

#include "tav/win32.h"

namespace {
// Each thread starts at ERROR_SUCCESS and sees only the codes set on itself.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

EXTERN_C DWORD WINAPI GetLastError() { return t_lastError; }

EXTERN_C void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

namespace tav {

// Several errno values share one code, so the mapping can't be reversed. It only returns the code;
// storing it is left to the caller's SetLastError.
DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    // A missing parent folder gives ENOENT too, so CreateDirectoryW tests for it first to report
    // ERROR_PATH_NOT_FOUND.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EBUSY: return ERROR_BUSY;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace tav
