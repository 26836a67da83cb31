// Win32 basics: critical sections, interlocked operations, thread-local storage, the
// last-error code, files and temporary files, text conversion and UTF-16 string helpers,
// the thread locale, modules (with the DllMain mechanism) and module resources.
//
// Paths are POSIX paths ('/' separators) and cross to the OS as UTF-8.
#pragma once

#include <pthread.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tav/types.h"

typedef int errno_t;
typedef LARGE_INTEGER* PLARGE_INTEGER;
typedef LONG* PLONG;
typedef const char* LPCCH;
typedef const WCHAR* LPCWCH;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// ---------------------------------------------------------------------------
// Critical sections: re-entrant mutexes. The struct is plain so callers can embed it.
struct CRITICAL_SECTION {
  pthread_mutex_t Mutex;  // a recursive mutex
  LONG RecursionCount;    // how often the owner has entered
  DWORD OwningThread;     // kernel thread id of the owner, 0 when free
  ULONG_PTR SpinCount;    // kept for callers that read it; not used
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

#define CRITICAL_SECTION_NO_DEBUG_INFO 0x01000000u

EXTERN_C void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
EXTERN_C BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount, DWORD Flags);
EXTERN_C void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---------------------------------------------------------------------------
// Interlocked operations (sequentially consistent). Each returns what its original does:
// Increment/Decrement the new value, the others the previous value.
inline LONG InterlockedIncrement(volatile LONG* addend) { return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* addend) { return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(volatile LONG* addend, LONG value) {
  return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG* destination, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// ---------------------------------------------------------------------------
// Thread-local storage.
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

EXTERN_C DWORD WINAPI TlsAlloc();
EXTERN_C LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex);
EXTERN_C BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);
EXTERN_C BOOL WINAPI TlsFree(DWORD dwTlsIndex);

// ---------------------------------------------------------------------------
// Last error (per thread), time and process.
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;

EXTERN_C DWORD WINAPI GetLastError();
EXTERN_C void WINAPI SetLastError(DWORD dwErrCode);
EXTERN_C void WINAPI Sleep(DWORD dwMilliseconds);
EXTERN_C DWORD WINAPI GetTickCount();
EXTERN_C ULONGLONG WINAPI GetTickCount64();
EXTERN_C DWORD WINAPI GetCurrentProcessId();

// ---------------------------------------------------------------------------
// Files. A file handle is a kernel-object handle; CloseHandle (tav/sync.h) closes it.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// Synchronous I/O only: with an OVERLAPPED the transfer happens at its offset, at once.
struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

EXTERN_C HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
EXTERN_C BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                              LPOVERLAPPED lpOverlapped);
EXTERN_C BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
EXTERN_C DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                     DWORD dwMoveMethod);
EXTERN_C BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                      DWORD dwMoveMethod);
EXTERN_C BOOL WINAPI SetEndOfFile(HANDLE hFile);
EXTERN_C DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
EXTERN_C BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
EXTERN_C BOOL WINAPI FlushFileBuffers(HANDLE hFile);

EXTERN_C BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
EXTERN_C DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
EXTERN_C BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
EXTERN_C BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);
EXTERN_C BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
EXTERN_C BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
EXTERN_C DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
EXTERN_C DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);

// The user's private temporary folder ($TMPDIR or /tmp, then "tavrelix-<uid>/", created
// 0700 and verified to be the user's own real directory), ending in '/'.
EXTERN_C DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// "<path>/<up to 3 prefix chars><hex>.tmp" into a MAX_PATH buffer. With uUnique 0 the file
// is created (mode 0600, never through a link) and the number used is returned.
EXTERN_C UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                      LPWSTR lpTempFileName);

// ---------------------------------------------------------------------------
// Text conversion. Every code page below is UTF-8 here.
#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

EXTERN_C int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                        LPWSTR lpWideCharStr, int cchWideChar);
EXTERN_C int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                        LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                        LPBOOL lpUsedDefaultChar);

// ---------------------------------------------------------------------------
// UTF-16 and multibyte string helpers. Comparisons are ordinal; the case-insensitive ones
// compare lower-case partners (Latin, Greek, Cyrillic, full-width Latin). The run-time
// library's comparisons answer _NLSCMPERROR (errno EINVAL) for a null text.
#define _NLSCMPERROR 0x7FFFFFFF
EXTERN_C int WINAPI lstrlenW(LPCWSTR lpString);
EXTERN_C int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
EXTERN_C int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
EXTERN_C int _wcsicmp(const char16_t* string1, const char16_t* string2);
EXTERN_C int _wcsnicmp(const char16_t* string1, const char16_t* string2, size_t count);
EXTERN_C int _mbsicmp(const unsigned char* string1, const unsigned char* string2);
EXTERN_C int _mbscmp(const unsigned char* string1, const unsigned char* string2);
EXTERN_C int _stricmp(const char* string1, const char* string2);

// Formatting on UTF-16 text with the wide semantics: %s and %c take char16_t text, %hs and
// %hc narrow text, %ls/%lc/%S/%C wide. Supports flags, width, precision ('*' too) and the
// conversions d i u o x X c s n p e f g %. Returns the characters written (without the NUL)
// or -1 when they do not fit in count (the buffer then holds a truncated, terminated text).
int swprintf(char16_t* buffer, size_t count, const char16_t* format, ...);
int vswprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args);
// Scanning UTF-16 text: d i u o x X c s n [ ] e f g % with widths, '*' and h/l/ll/I64
// sizes; %s/%c/%[ store char16_t text. Returns the fields assigned, or -1 (EOF) when the
// input ends before the first conversion.
int swscanf(const char16_t* buffer, const char16_t* format, ...);
int vswscanf(const char16_t* buffer, const char16_t* format, va_list args);

// Splits a path into drive (always empty here), folder (with its trailing '/'), file name
// and extension (with its '.'). Buffers may be null with a zero size. EINVAL for bad
// arguments, ERANGE (all parts cleared) when a part does not fit.
EXTERN_C errno_t _wsplitpath_s(const char16_t* path, char16_t* drive, size_t driveNumberOfElements, char16_t* dir,
                               size_t dirNumberOfElements, char16_t* fname, size_t nameNumberOfElements,
                               char16_t* ext, size_t extNumberOfElements);

// ---------------------------------------------------------------------------
// Locale. The thread locale is per thread and starts as 0x409.
EXTERN_C LCID WINAPI GetThreadLocale();
EXTERN_C BOOL WINAPI SetThreadLocale(LCID Locale);
EXTERN_C LCID WINAPI GetSystemDefaultLCID();
EXTERN_C LCID WINAPI GetUserDefaultLCID();
EXTERN_C LANGID WINAPI GetSystemDefaultLangID();
EXTERN_C LANGID WINAPI GetUserDefaultLangID();

// ---------------------------------------------------------------------------
// Modules. An HMODULE is the module's base address: the same value for the same loaded
// module from every function, and a key into the platform's module table.
// A generic function pointer: void (*)() so that casting it to the real type draws no
// -Wcast-function-type warning.
typedef void(WINAPI* FARPROC)();

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u

// Absolute paths only. "X.dll" names "libX.so" in the same folder; any other name
// (e.g. one ending in ".so") is loaded as it is.
EXTERN_C HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
EXTERN_C HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
EXTERN_C FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
EXTERN_C BOOL WINAPI FreeLibrary(HMODULE hLibModule);
EXTERN_C DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
EXTERN_C HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
EXTERN_C BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);

typedef BOOL(WINAPI* TAV_DLLMAIN_PROC)(HINSTANCE, DWORD, LPVOID);

namespace tav {
// Runs a module's DllMain from its constructor (attach) or destructor (detach). A FALSE
// from attach is recorded so that LoadLibraryExW fails with ERROR_DLL_INIT_FAILED.
void RunDllMain(TAV_DLLMAIN_PROC dllMain, const void* addressInModule, DWORD reason);
// The module holding an address, or null.
HMODULE ModuleFromAddress(const void* address);
}  // namespace tav

// Put once in a shared library, after the definition of its DllMain-style function:
//   BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) { ... }
//   TAV_DLLMAIN(DllMain)
// The function is made hidden so that each library calls its own, whatever other modules
// export under the same name.
#define TAV_DLLMAIN(function)                                                                  \
  __attribute__((visibility("hidden"))) BOOL WINAPI function(HINSTANCE, DWORD, LPVOID);        \
  namespace {                                                                                  \
  __attribute__((constructor)) void TavDllMainAttach() {                                       \
    tav::RunDllMain(&function, reinterpret_cast<const void*>(&TavDllMainAttach), DLL_PROCESS_ATTACH); \
  }                                                                                            \
  __attribute__((destructor)) void TavDllMainDetach() {                                        \
    tav::RunDllMain(&function, reinterpret_cast<const void*>(&TavDllMainDetach), DLL_PROCESS_DETACH); \
  }                                                                                            \
  }

// ---------------------------------------------------------------------------
// Resources. A module exports one C symbol, tav_resource_table, an array of entries ended
// by one with a null type (platform/cmake/Resources.cmake generates it). A type or name is
// either text (compared ignoring case) or an integer made with MAKEINTRESOURCEW.
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)((WORD)(i)))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// Each string of a string table is its own entry of this type: UTF-16 without the NUL.
#define TAV_RT_STRING u"STRING"

struct TavResourceEntry {
  const char16_t* type;
  int id;
  const void* data;
  size_t size;
};
EXTERN_C const TavResourceEntry tav_resource_table[];

EXTERN_C HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
EXTERN_C HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
EXTERN_C LPVOID WINAPI LockResource(HGLOBAL hResData);
EXTERN_C DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
// With cchBufferMax 0, *(LPWSTR*)lpBuffer receives a read-only pointer to the string.
EXTERN_C int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// ---------------------------------------------------------------------------
// Internal helpers shared by the platform.
namespace tav {

// The ERROR_* code for an errno value.
DWORD Win32ErrorFromErrno(int error);

// Groups the calling thread's registry changes until the outermost EndRegistryBatch, which
// writes the registry file once and returns that write's error (ERROR_SUCCESS when nothing
// changed). Other threads and processes wait for the batch to end; keep it short.
void BeginRegistryBatch();
LONG EndRegistryBatch();

// UTF-8 <-> UTF-16; invalid sequences and lone surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

// Copies resource `id` of `type` out of the module at modulePath (loading it for the
// time of the call when it is not loaded). False when the module or resource is missing.
bool ReadModuleResource(const char* modulePath, const char16_t* type, int id, std::vector<uint8_t>& out);

}  // namespace tav
