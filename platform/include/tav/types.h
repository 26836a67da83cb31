// Basic types, handles, GUIDs, result codes and the interface-identifier trait.
// Everything else in the platform layer builds on this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// ---------------------------------------------------------------------------
// Calling-convention and declaration helpers (no meaning on x86-64 Linux).
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define WINAPI
#define CALLBACK
#define APIENTRY
// Only the method name goes in the parentheses; the parameter list and = 0 follow outside.
// STDMETHOD(Foo)(INT x) = 0 becomes virtual HRESULT Foo(INT x) = 0.
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
// For definitions outside the class, where the keyword virtual is not allowed; hence no virtual
// here, unlike STDMETHOD.
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0
#ifdef __cplusplus
// Gives functions unmangled names, so they can be looked up by plain name. It also means that two
// such functions cannot share a name and differ only in their parameters.
#define EXTERN_C extern "C"
#else
#define EXTERN_C extern
#endif
#define STDAPI EXTERN_C HRESULT STDAPICALLTYPE
#define STDAPI_(type) EXTERN_C type STDAPICALLTYPE
// Keeps a symbol visible outside its shared object even when the build hides symbols by default.
#define TAV_EXPORT __attribute__((visibility("default")))

// ---------------------------------------------------------------------------
// Integer and character types (LLP64 sizes: LONG is 32 bits, pointers 64).
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t DWORD64;
typedef char CHAR;
typedef int8_t INT8;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
// Built on int32_t because the built-in long has 64 bits on x86-64 Linux; using long here would
// change structure layouts and the sign test on result codes.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef float FLOAT;
typedef double DOUBLE;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;

// A UTF-16 unit of 2 bytes. On Linux wchar_t has 4 bytes, so string literals for these types must
// be written u"..." and not L"...".
typedef char16_t WCHAR;
typedef char16_t OLECHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
// To the compiler the same type as LPOLESTR, so it will not catch a plain string passed as a BSTR.
// A real BSTR carries its length in front of the first character and has to come from the BSTR
// allocation functions.
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;

typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef DWORD LCID;
typedef WORD LANGID;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef DWORD HREFTYPE;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef double DATE;
typedef DWORD OLE_COLOR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;

#define TRUE 1
#define FALSE 0
// True is -1, all 16 bits set, not 1. A VARIANT_BOOL that was assigned TRUE holds 1 and compares
// unequal to VARIANT_TRUE, so test against VARIANT_FALSE when the source is uncertain.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_NEUTRAL 0x0000u
#define LANG_NEUTRAL 0x00
// The language goes in the low word and the sort order in the high word: MAKELCID(0x0409, 1) is
// 0x00010409, and LANGIDFROMLCID takes it back to 0x0409.
#define MAKELCID(lang, sort) ((DWORD)((((DWORD)(WORD)(sort)) << 16) | (DWORD)(WORD)(lang)))
// The primary language has the low 10 bits, the sublanguage the bits above: MAKELANGID(0x09, 0x01)
// is 0x0409. LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT are the neutral language with
// sublanguages 1 and 2.
#define MAKELANGID(primary, sub) ((((WORD)(sub)) << 10) | (WORD)(primary))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
// Going through DWORD_PTR lets these macros take pointer-sized values. For 0x12345678 LOWORD gives
// 0x5678 and HIWORD 0x1234; bits above the low 32 are ignored.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The low word comes first: MAKELONG(0x5678, 0x1234) is 0x12345678. The second word is widened to
// DWORD before the shift, since a WORD would be promoted to int and 0x8000 or more would shift
// into its sign bit.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))

// ---------------------------------------------------------------------------
// Handles. Kernel objects share HANDLE; the others are distinct opaque types so that
// they cannot be mixed up. A handle is a key into a platform table, never a pointer
// to be dereferenced by callers.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
// Each use declares its own structure that is never completed, so the handle cannot be
// dereferenced and one kind does not convert to another without a cast.
#define TAV_DECLARE_HANDLE(name) \
  struct name##_tav_handle;      \
  typedef struct name##_tav_handle* name
TAV_DECLARE_HANDLE(HMODULE);
// An alias and not a handle type of its own, so module and instance handles can be passed for each
// other.
typedef HMODULE HINSTANCE;
TAV_DECLARE_HANDLE(HWND);
TAV_DECLARE_HANDLE(HDC);
TAV_DECLARE_HANDLE(HBITMAP);
TAV_DECLARE_HANDLE(HPALETTE);
TAV_DECLARE_HANDLE(HKEY);
TAV_DECLARE_HANDLE(HMENU);
TAV_DECLARE_HANDLE(HICON);
TAV_DECLARE_HANDLE(HRSRC);
// Being void*, it accepts an HBITMAP or HPALETTE without a cast, but going back to the typed
// handle needs one.
typedef void* HGDIOBJ;
typedef void* HGLOBAL;
typedef HKEY* PHKEY;
// All bits set, and so not null: a null test does not catch it. Check for the failure value that
// the called function uses.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// ---------------------------------------------------------------------------
// Plain structures.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
// The two halves overlay QuadPart, with the low half first to match little-endian order. LowPart 1
// and HighPart 1 read as 4294967297; the sign is in HighPart alone.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  ULONGLONG QuadPart;
};
// Two DWORDs need only 4-byte alignment, so do not cast a FILETIME pointer to a 64-bit integer
// pointer. Copy the halves through ULARGE_INTEGER to do arithmetic.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
// Currency: int64 holds the amount times 10,000, so 1.25 is stored as 12500.
union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
};
// The value is the 96-bit integer made of Hi32 and Lo64, divided by 10 to the power of scale (0 to
// 28); sign is 0x80 for negative numbers. So -1.5 is Lo64 15, scale 1, sign 0x80.
struct DECIMAL {
  USHORT wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONGLONG Lo64;
};

// ---------------------------------------------------------------------------
// GUIDs.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef GUID UUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

// Compares field by field because memcmp cannot be used in a constant expression, and GUIDs must
// be comparable at compile time too.
constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

namespace tav {

// Reaching the throw during constant evaluation is a compile error, which is how a mistyped GUID
// literal stops the build. In a call evaluated at run time it is an ordinary exception.
constexpr int HexDigit(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : throw "invalid hex digit in GUID literal";
}
// Reads the most significant digit first: "0409" gives 0, 4, 64 and then 1033 (0x0409). More than
// 8 digits would push the leading ones out of the 32-bit result.
constexpr uint32_t HexValue(const char* s, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) v = v * 16 + static_cast<uint32_t>(HexDigit(s[i]));
  return v;
}

// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (no braces) at compile time.
constexpr GUID MakeGuid(const char (&s)[37]) {
  // The parameter type admits only arrays of 37 characters, 36 plus the terminator, so a literal
  // of another length does not compile. This line checks the dashes after the 8, 12, 16 and 20
  // digits.
  if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "malformed GUID literal";
  GUID g{};
  g.Data1 = HexValue(s, 8);
  g.Data2 = static_cast<uint16_t>(HexValue(s + 9, 4));
  g.Data3 = static_cast<uint16_t>(HexValue(s + 14, 4));
  // Data4 takes the last two text groups byte by byte in written order. The fourth group is at 19
  // and 21; the loop starts at 24 to step over the dash at 23 and ends with the byte at 34.
  // "C000-000000000046" gives C0 00 00 00 00 00 00 46.
  g.Data4[0] = static_cast<uint8_t>(HexValue(s + 19, 2));
  g.Data4[1] = static_cast<uint8_t>(HexValue(s + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(HexValue(s + 24 + 2 * i, 2));
  return g;
}

// The interface-identifier trait, in place of the compiler's __uuidof: every interface
// declares its IID with TAV_INTERFACE_ID right after its declaration.
template <class T>
struct InterfaceId;

}  // namespace tav

// Specializes the trait, so it has to be used at global scope, once for each interface. The use
// supplies the closing semicolon.
#define TAV_INTERFACE_ID(Interface, text)                         \
  template <>                                                     \
  struct tav::InterfaceId<Interface> {                            \
    static constexpr GUID value = tav::MakeGuid(text);            \
  }

// Drops const and volatile, so that a const interface type finds the same trait. A type without
// TAV_INTERFACE_ID fails to compile, even if its base interface has one. The reference is to a
// static constant and stays valid.
template <class T>
constexpr const IID& IidOf() {
  return tav::InterfaceId<std::remove_cv_t<T>>::value;
}
// Expands to two arguments, the IID and the void** output, both derived from pp so they cannot
// disagree. For an ITypeInfo** the type of *(pp) is ITypeInfo*&; removing the reference and then
// the pointer leaves ITypeInfo. pp itself is evaluated once.
#define IID_PPV_ARGS(pp) \
  IidOf<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(), reinterpret_cast<void**>(pp)

// ---------------------------------------------------------------------------
// Result codes.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
// The sign bit alone decides, so S_FALSE (1) counts as success. Compare with S_OK directly where
// the difference matters.
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define IS_ERROR(hr) ((unsigned long)(hr) >> 31 == 1)
#define HRESULT_CODE(hr) ((hr)&0xFFFF)
// The mask also removes the sign bits that the shift of a negative value brings in: 0x80070005
// shifts to 0xFFFF8007 and is masked to 7.
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
#define HRESULT_SEVERITY(hr) (((hr) >> 31) & 0x1)
#define SCODE_CODE(sc) ((sc)&0xFFFF)
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_STORAGE 3
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
// MAKE_HRESULT(1, FACILITY_WIN32, 5) is 0x80070005, that is E_ACCESSDENIED. The code must fit in
// 16 bits, or it runs into the facility.
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define MAKE_SCODE(sev, fac, code) MAKE_HRESULT(sev, fac, code)

// Zero stays S_OK, and a value with the top bit set is taken for an HRESULT already and returned
// unchanged, so converting twice does no harm. Other values get facility 7 and the error bit: 2
// becomes 0x80070002, and 87 becomes E_INVALIDARG.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD x) {
  return static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)
                                      : static_cast<HRESULT>((x & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

// Appends u to the literal, so write the value without a suffix. The names are typed constants,
// not macros, so #ifdef does not see them.
#define TAV_HR(name, value) inline constexpr HRESULT name = static_cast<HRESULT>(value##u)
TAV_HR(S_OK, 0x00000000);
TAV_HR(S_FALSE, 0x00000001);
TAV_HR(E_NOTIMPL, 0x80004001);
TAV_HR(E_NOINTERFACE, 0x80004002);
TAV_HR(E_POINTER, 0x80004003);
TAV_HR(E_ABORT, 0x80004004);
TAV_HR(E_FAIL, 0x80004005);
TAV_HR(E_PENDING, 0x8000000A);
TAV_HR(E_UNEXPECTED, 0x8000FFFF);
TAV_HR(E_ACCESSDENIED, 0x80070005);
TAV_HR(E_HANDLE, 0x80070006);
TAV_HR(E_OUTOFMEMORY, 0x8007000E);
TAV_HR(E_INVALIDARG, 0x80070057);
TAV_HR(CO_E_NOT_SUPPORTED, 0x80004021);

TAV_HR(DISP_E_UNKNOWNINTERFACE, 0x80020001);
TAV_HR(DISP_E_MEMBERNOTFOUND, 0x80020003);
TAV_HR(DISP_E_PARAMNOTFOUND, 0x80020004);
TAV_HR(DISP_E_TYPEMISMATCH, 0x80020005);
TAV_HR(DISP_E_UNKNOWNNAME, 0x80020006);
TAV_HR(DISP_E_NONAMEDARGS, 0x80020007);
TAV_HR(DISP_E_BADVARTYPE, 0x80020008);
TAV_HR(DISP_E_EXCEPTION, 0x80020009);
TAV_HR(DISP_E_OVERFLOW, 0x8002000A);
TAV_HR(DISP_E_BADINDEX, 0x8002000B);
TAV_HR(DISP_E_UNKNOWNLCID, 0x8002000C);
TAV_HR(DISP_E_ARRAYISLOCKED, 0x8002000D);
TAV_HR(DISP_E_BADPARAMCOUNT, 0x8002000E);
TAV_HR(DISP_E_PARAMNOTOPTIONAL, 0x8002000F);
TAV_HR(DISP_E_BADCALLEE, 0x80020010);
TAV_HR(DISP_E_NOTACOLLECTION, 0x80020011);
TAV_HR(DISP_E_DIVBYZERO, 0x80020012);

TAV_HR(TYPE_E_UNSUPFORMAT, 0x80028019);
TAV_HR(TYPE_E_REGISTRYACCESS, 0x8002801C);
TAV_HR(TYPE_E_LIBNOTREGISTERED, 0x8002801D);
TAV_HR(TYPE_E_WRONGTYPEKIND, 0x8002802A);
TAV_HR(TYPE_E_ELEMENTNOTFOUND, 0x8002802B);
TAV_HR(TYPE_E_TYPEMISMATCH, 0x80028CA0);
TAV_HR(TYPE_E_OUTOFBOUNDS, 0x80028CA1);
TAV_HR(TYPE_E_IOERROR, 0x80028CA2);
TAV_HR(TYPE_E_INVALIDSTATE, 0x80029029);
TAV_HR(TYPE_E_CANTLOADLIBRARY, 0x80029C4A);

TAV_HR(CLASS_E_NOAGGREGATION, 0x80040110);
TAV_HR(CLASS_E_CLASSNOTAVAILABLE, 0x80040111);
TAV_HR(REGDB_E_READREGDB, 0x80040150);
TAV_HR(REGDB_E_WRITEREGDB, 0x80040151);
TAV_HR(REGDB_E_KEYMISSING, 0x80040152);
TAV_HR(REGDB_E_INVALIDVALUE, 0x80040153);
TAV_HR(REGDB_E_CLASSNOTREG, 0x80040154);
TAV_HR(REGDB_E_IIDNOTREG, 0x80040155);
TAV_HR(CONNECT_E_NOCONNECTION, 0x80040200);
TAV_HR(CONNECT_E_ADVISELIMIT, 0x80040201);
TAV_HR(CONNECT_E_CANNOTCONNECT, 0x80040202);
TAV_HR(CONNECT_E_OVERRIDDEN, 0x80040203);
// Has the same value as CONNECT_E_NOCONNECTION, and SELFREG_E_CLASS the same as
// CONNECT_E_ADVISELIMIT. Only the call that returned such a code tells which is meant, and a
// switch cannot list both names.
TAV_HR(SELFREG_E_TYPELIB, 0x80040200);
TAV_HR(SELFREG_E_CLASS, 0x80040201);
TAV_HR(CO_E_NOTINITIALIZED, 0x800401F0);
TAV_HR(CO_E_ALREADYINITIALIZED, 0x800401F1);
TAV_HR(CO_E_CLASSSTRING, 0x800401F3);
TAV_HR(CO_E_DLLNOTFOUND, 0x800401F8);
TAV_HR(CO_E_ERRORINDLL, 0x800401F9);
TAV_HR(CO_E_OBJNOTCONNECTED, 0x800401FD);
TAV_HR(CO_E_RELEASED, 0x800401FF);
TAV_HR(RPC_E_CALL_REJECTED, 0x80010001);
TAV_HR(RPC_E_SERVERFAULT, 0x80010105);
TAV_HR(RPC_E_CHANGED_MODE, 0x80010106);
TAV_HR(RPC_E_DISCONNECTED, 0x80010108);
TAV_HR(RPC_E_WRONG_THREAD, 0x8001010E);
TAV_HR(RPC_E_TIMEOUT, 0x8001011F);
TAV_HR(STG_E_INVALIDFUNCTION, 0x80030001);
TAV_HR(STG_E_FILENOTFOUND, 0x80030002);
TAV_HR(STG_E_ACCESSDENIED, 0x80030005);
TAV_HR(STG_E_INVALIDHANDLE, 0x80030006);
TAV_HR(STG_E_INSUFFICIENTMEMORY, 0x80030008);
TAV_HR(STG_E_INVALIDPOINTER, 0x80030009);
TAV_HR(STG_E_WRITEFAULT, 0x8003001D);
TAV_HR(STG_E_READFAULT, 0x8003001E);
TAV_HR(STG_E_INVALIDPARAMETER, 0x80030057);
TAV_HR(STG_E_MEDIUMFULL, 0x80030070);
#undef TAV_HR

// Win32 error codes (GetLastError values).
#define TAV_ERR(name, value) inline constexpr DWORD name = value
// These are positive numbers, not HRESULTs: FAILED(ERROR_ACCESS_DENIED) is false. Pass them
// through HRESULT_FROM_WIN32 before returning them as a result code.
TAV_ERR(ERROR_SUCCESS, 0);
TAV_ERR(NO_ERROR, 0);
TAV_ERR(ERROR_INVALID_FUNCTION, 1);
TAV_ERR(ERROR_FILE_NOT_FOUND, 2);
TAV_ERR(ERROR_PATH_NOT_FOUND, 3);
TAV_ERR(ERROR_TOO_MANY_OPEN_FILES, 4);
TAV_ERR(ERROR_ACCESS_DENIED, 5);
TAV_ERR(ERROR_INVALID_HANDLE, 6);
TAV_ERR(ERROR_NOT_ENOUGH_MEMORY, 8);
TAV_ERR(ERROR_INVALID_ACCESS, 12);
TAV_ERR(ERROR_INVALID_DATA, 13);
// This is the code that converts to E_OUTOFMEMORY (0x8007000E); ERROR_NOT_ENOUGH_MEMORY converts
// to 0x80070008, which a comparison with E_OUTOFMEMORY misses.
TAV_ERR(ERROR_OUTOFMEMORY, 14);
TAV_ERR(ERROR_NO_MORE_FILES, 18);
TAV_ERR(ERROR_NOT_READY, 21);
TAV_ERR(ERROR_SEEK, 25);
TAV_ERR(ERROR_WRITE_FAULT, 29);
TAV_ERR(ERROR_READ_FAULT, 30);
TAV_ERR(ERROR_GEN_FAILURE, 31);
TAV_ERR(ERROR_SHARING_VIOLATION, 32);
TAV_ERR(ERROR_LOCK_VIOLATION, 33);
TAV_ERR(ERROR_HANDLE_EOF, 38);
TAV_ERR(ERROR_NOT_SUPPORTED, 50);
TAV_ERR(ERROR_FILE_EXISTS, 80);
TAV_ERR(ERROR_INVALID_PARAMETER, 87);
TAV_ERR(ERROR_BUFFER_OVERFLOW, 111);
TAV_ERR(ERROR_DISK_FULL, 112);
TAV_ERR(ERROR_CALL_NOT_IMPLEMENTED, 120);
TAV_ERR(ERROR_INSUFFICIENT_BUFFER, 122);
TAV_ERR(ERROR_INVALID_NAME, 123);
TAV_ERR(ERROR_MOD_NOT_FOUND, 126);
TAV_ERR(ERROR_PROC_NOT_FOUND, 127);
TAV_ERR(ERROR_NEGATIVE_SEEK, 131);
TAV_ERR(ERROR_DIR_NOT_EMPTY, 145);
TAV_ERR(ERROR_BAD_PATHNAME, 161);
TAV_ERR(ERROR_BUSY, 170);
TAV_ERR(ERROR_ALREADY_EXISTS, 183);
TAV_ERR(ERROR_BAD_EXE_FORMAT, 193);
TAV_ERR(ERROR_FILENAME_EXCED_RANGE, 206);
TAV_ERR(ERROR_MORE_DATA, 234);
// Equal to STILL_ACTIVE in sync.h, so a thread that ends with this code looks as if it were still
// running when judged by its exit code; wait on the handle instead.
TAV_ERR(ERROR_NO_MORE_ITEMS, 259);
TAV_ERR(ERROR_DIRECTORY, 267);
TAV_ERR(ERROR_ARITHMETIC_OVERFLOW, 534);
TAV_ERR(ERROR_NOACCESS, 998);
TAV_ERR(ERROR_INVALID_FLAGS, 1004);
TAV_ERR(ERROR_BADDB, 1009);
TAV_ERR(ERROR_BADKEY, 1010);
TAV_ERR(ERROR_CANTOPEN, 1011);
TAV_ERR(ERROR_CANTREAD, 1012);
TAV_ERR(ERROR_CANTWRITE, 1013);
TAV_ERR(ERROR_KEY_DELETED, 1018);
TAV_ERR(ERROR_NO_UNICODE_TRANSLATION, 1113);
TAV_ERR(ERROR_DLL_INIT_FAILED, 1114);
TAV_ERR(ERROR_NOT_FOUND, 1168);
TAV_ERR(ERROR_CANCELLED, 1223);
TAV_ERR(ERROR_INVALID_WINDOW_HANDLE, 1400);
TAV_ERR(ERROR_INVALID_THREAD_ID, 1444);
// Not the value a timed-out wait returns: that is WAIT_TIMEOUT, 0x102 or 258.
TAV_ERR(ERROR_TIMEOUT, 1460);
TAV_ERR(ERROR_RESOURCE_DATA_NOT_FOUND, 1812);
TAV_ERR(ERROR_RESOURCE_TYPE_NOT_FOUND, 1813);
TAV_ERR(ERROR_RESOURCE_NAME_NOT_FOUND, 1814);
#undef TAV_ERR
