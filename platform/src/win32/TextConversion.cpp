// MultiByteToWideChar and WideCharToMultiByte. Every supported code page is UTF-8; the
// ANSI-style pages also accept the legacy flags and a default character, which stands in
// for a lone surrogate there, while CP_UTF8 writes U+FFFD for it.
#include <cstring>

#include "tav/win32.h"
#include "win32/Utf.h"

namespace {

// Both conversions follow one path: check the code page, flags and arguments, settle the input
// length, then decode one code point at a time, encode it into a small local array and hand that
// to Output. Output either stores or only counts, so the same loop serves the size query and the
// real conversion. Errors leave through Fail, which sets the last error and returns 0.
bool IsUtf8CodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP ||
         codePage == CP_UTF8;
}

// Counts the units produced and writes them while they fit (a null buffer only counts).
template <class Unit>
class Output {
 public:
  // The capacity must not be negative, as the cast would make it huge; both callers reject that
  // first.
  Output(Unit* buffer, int capacity) : buffer_(buffer), capacity_(static_cast<size_t>(capacity)) {}
  // False when the buffer is full.
  bool Put(const Unit* units, int n) {
    if (buffer_ != nullptr) {
      // A code point goes in whole or not at all, so a surrogate pair or a multibyte sequence is
      // never split at the end. Units stored earlier stay in the buffer.
      if (count_ + static_cast<size_t>(n) > capacity_) return false;
      std::memcpy(buffer_ + count_, units, static_cast<size_t>(n) * sizeof(Unit));
    }
    count_ += static_cast<size_t>(n);
    return true;
  }
  size_t count() const { return count_; }

 private:
  Unit* buffer_;
  size_t capacity_;
  size_t count_ = 0;
};

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// The result as an int, or ERROR_ARITHMETIC_OVERFLOW past INT_MAX units.
int Result(size_t count) {
  // Counting can pass INT_MAX although the input length is an int, since one UTF-16 unit may need
  // three UTF-8 bytes.
  if (count > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_ARITHMETIC_OVERFLOW);
  return static_cast<int>(count);
}

}  // namespace

EXTERN_C int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                        LPWSTR lpWideCharStr, int cchWideChar) {
  if (!IsUtf8CodePage(CodePage)) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD allowed =
      CodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS);
  if ((dwFlags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);
  // -1 is the one negative length accepted and means NUL-terminated. A null output is allowed only
  // with size 0, and converting in place is refused.
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (lpWideCharStr == nullptr && cchWideChar != 0) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // With -1 the NUL is converted and counted too: "ab" gives 3. With an explicit length of 2 it
  // gives 2, and no NUL is added.
  const size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  const auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  // Size 0 asks for the needed size, even when a buffer pointer is given.
  Output<char16_t> out(cchWideChar == 0 ? nullptr : lpWideCharStr, cchWideChar);
  char16_t units[2];
  for (size_t i = 0; i < length;) {
    char32_t cp = tav::utf::DecodeUtf8(bytes, length, i);
    if (cp == tav::utf::kInvalid) {
      if ((dwFlags & MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
      cp = tav::utf::kReplacement;
    }
    if (!out.Put(units, tav::utf::EncodeUtf16(cp, units))) return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  return Result(out.count());
}

EXTERN_C int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                        LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                        LPBOOL lpUsedDefaultChar) {
  if (!IsUtf8CodePage(CodePage)) return Fail(ERROR_INVALID_PARAMETER);
  const bool utf8 = CodePage == CP_UTF8;
  const DWORD allowed = utf8 ? WC_ERR_INVALID_CHARS
                             : (WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                                WC_NO_BEST_FIT_CHARS | WC_ERR_INVALID_CHARS);
  if ((dwFlags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (lpMultiByteStr == nullptr && cbMultiByte != 0) ||
      static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr) ||
      (utf8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr))) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Cleared only after the checks, so a call with bad arguments leaves the caller's flag as it
  // was.
  if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = FALSE;
  size_t length = static_cast<size_t>(cchWideChar);
  if (cchWideChar == -1) {
    length = 0;
    while (lpWideCharStr[length] != 0) ++length;
    ++length;
  }
  // Just the first byte of the default character is used.
  const char defaultChar = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
  Output<char> out(cbMultiByte == 0 ? nullptr : lpMultiByteStr, cbMultiByte);
  char bytes[4];
  for (size_t i = 0; i < length;) {
    const char32_t cp = tav::utf::DecodeUtf16(lpWideCharStr, length, i);
    int n;
    if (cp != tav::utf::kInvalid) {
      n = tav::utf::EncodeUtf8(cp, bytes);
    } else if ((dwFlags & WC_ERR_INVALID_CHARS) != 0) {
      return Fail(ERROR_NO_UNICODE_TRANSLATION);
    } else if (utf8) {
      n = tav::utf::EncodeUtf8(tav::utf::kReplacement, bytes);
    } else {
      // A lone 0xD800 becomes one byte here, but three (EF BF BD) under CP_UTF8. The used-default
      // flag can be set only on this branch, since CP_UTF8 rejects a pointer to it.
      bytes[0] = defaultChar;
      n = 1;
      if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = TRUE;
    }
    if (!out.Put(bytes, n)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  return Result(out.count());
}
