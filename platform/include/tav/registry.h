// The registry: a file-backed tree of keys and values with the Win32 Reg* functions.
// Results are Win32 error codes (ERROR_SUCCESS on success). docs/platform/registry.md
// describes the file, its locking and where the behaviour differs from the original.
#pragma once

#include "tav/types.h"

// Predefined keys. HKEY_LOCAL_MACHINE\Software\Classes and HKEY_CURRENT_USER\Software\Classes
// are the same keys as HKEY_CLASSES_ROOT.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
// The unsigned cast widens with zeros: on a 64-bit build this is 0x0000000080000001. A handle made
// from a signed 32-bit value would have its upper half set and compare unequal.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

typedef DWORD REGSAM;
typedef LONG LSTATUS;
// Left incomplete, since only pointers to it are passed here.
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Access rights of a key handle.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
// Query, enumerate and notify (0x1 + 0x8 + 0x10) plus 0x20000.
#define KEY_READ 0x20019u
// Set value and create subkey (0x2 + 0x4) plus the same 0x20000 as KEY_READ. Because of that
// shared bit, a nonzero result of masking with KEY_WRITE does not show write access; test
// KEY_SET_VALUE or KEY_CREATE_SUB_KEY.
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE KEY_READ
// Covers the six single rights, 0x3F, but neither of the WOW64 view bits, which have to be added
// separately.
#define KEY_ALL_ACCESS 0xF003Fu

// Options and dispositions of RegCreateKeyExW.
#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 0x1u
#define REG_OPENED_EXISTING_KEY 0x2u

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
// The same number as REG_DWORD, so a switch cannot have a case for both; REG_QWORD and its
// little-endian name are alike in this.
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
// Strings each ended by a NUL, with one more NUL after the last: "a" and "bc" take six characters.
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

// RegGetValueW type restrictions and options.
#define RRF_RT_REG_NONE 0x00000001u
// Up to REG_DWORD the bit is 1 shifted by the type number, but not beyond: REG_MULTI_SZ is type 7
// with bit 0x20, and REG_QWORD type 11 with bit 0x40. Map types to bits by a table or switch, not
// by shifting.
#define RRF_RT_REG_SZ 0x00000002u
#define RRF_RT_REG_EXPAND_SZ 0x00000004u
#define RRF_RT_REG_BINARY 0x00000008u
#define RRF_RT_REG_DWORD 0x00000010u
#define RRF_RT_REG_MULTI_SZ 0x00000020u
#define RRF_RT_REG_QWORD 0x00000040u
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
// Fills the low sixteen bits; the options start far above, so type bits and options can be
// combined in one argument and masked apart.
#define RRF_RT_ANY 0x0000FFFFu
#define RRF_NOEXPAND 0x10000000u
#define RRF_ZEROONFAILURE 0x20000000u

// Win32 codes of RegGetValueW not among the common ones.
inline constexpr DWORD ERROR_DATATYPE_MISMATCH = 1629;
inline constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;

// The returned handle is the caller's to close with RegCloseKey. The disposition tells whether the
// key was created or was already there, as both count as success.
EXTERN_C LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                     LPDWORD lpdwDisposition);
EXTERN_C LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
EXTERN_C LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
EXTERN_C LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
EXTERN_C LONG WINAPI RegCloseKey(HKEY hKey);
EXTERN_C LONG WINAPI RegFlushKey(HKEY hKey);

// cbData counts bytes, not characters, and for text types includes the terminating NUL.
EXTERN_C LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                                    DWORD cbData);
// lpcbData goes in as the buffer size and comes back as the data size, both in bytes; a null
// lpData asks for the size alone. Text is returned as stored, possibly without a NUL, whereas
// RegGetValueW adds one.
EXTERN_C LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                      LPBYTE lpData, LPDWORD lpcbData);
EXTERN_C LONG WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                                  PVOID pvData, LPDWORD pcbData);
// Default values of a key or of its subkey (created when missing by RegSetValueW).
EXTERN_C LONG WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD cbData);
EXTERN_C LONG WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, LONG* lpcbData);
EXTERN_C LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);

// Refuses a key that still has subkeys; RegDeleteTreeW removes those as well.
EXTERN_C LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
EXTERN_C LONG WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved);
EXTERN_C LONG WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

// lpcchName counts the NUL on entry but not on return, so set it again before each call. Deleting
// a key moves the later indices down; when deleting in a loop, go from the last index to the first
// or keep asking for index 0.
EXTERN_C LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                   LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
EXTERN_C LONG WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);
// The name length is in characters, the data length in bytes.
EXTERN_C LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Despite their prefix, the longest subkey and value name lengths are in characters without the
// NUL, so add one for a buffer; lpcbMaxValueLen is in bytes.
EXTERN_C LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                      LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);
