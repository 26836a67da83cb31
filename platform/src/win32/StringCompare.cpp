// String length and comparison helpers on UTF-16 and multibyte (UTF-8) text. Comparisons
// are ordinal by code point; the case-insensitive ones compare lower-case partners.
#include <cerrno>
#include <climits>
#include <cstring>

#include "oleauto/CaseFold.h"
#include "tav/win32.h"
#include "win32/Utf.h"

namespace {

// Two loops do the comparing: one walks UTF-16 units until a difference, a NUL or the count, the
// other decodes UTF-8 from both texts in step. Each returns a signed difference, which most
// exported functions reduce to -1, 0 or 1. The lstr functions give null an order or a length,
// while the others report it through errno. Folding applies below 0x10000 only; higher code points
// compare as they are.
char32_t Fold(char32_t c) { return c < 0x10000 ? tav::oleauto::FoldCase(static_cast<char16_t>(c)) : c; }

int Sign(long difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

// Compares at most `count` code units of two NUL-terminated UTF-16 texts.
long CompareWide(const char16_t* a, const char16_t* b, size_t count, bool ignoreCase) {
  for (size_t i = 0; i < count; ++i) {
    const char32_t ca = ignoreCase ? Fold(a[i]) : a[i];
    const char32_t cb = ignoreCase ? Fold(b[i]) : b[i];
    // Equal zeros end both texts and give 0. If just one text ends, its 0 is the smaller value:
    // "ab" against "abc" gives 0 - 99 = -99.
    if (ca != cb || ca == 0) return static_cast<long>(ca) - static_cast<long>(cb);
  }
  return 0;
}

// Compares two NUL-terminated UTF-8 texts by code point (bad bytes compare as U+FFFD).
long CompareMultibyte(const unsigned char* a, const unsigned char* b, bool ignoreCase) {
  const size_t la = std::strlen(reinterpret_cast<const char*>(a));
  const size_t lb = std::strlen(reinterpret_cast<const char*>(b));
  size_t i = 0, j = 0;
  while (i < la && j < lb) {
    char32_t ca = tav::utf::DecodeUtf8(a, la, i);
    char32_t cb = tav::utf::DecodeUtf8(b, lb, j);
    // Replaced before folding and subtracting, so a bad byte equals a real U+FFFD in the other
    // text.
    if (ca == tav::utf::kInvalid) ca = tav::utf::kReplacement;
    if (cb == tav::utf::kInvalid) cb = tav::utf::kReplacement;
    if (ignoreCase) {
      ca = Fold(ca);
      cb = Fold(cb);
    }
    if (ca != cb) return static_cast<long>(ca) - static_cast<long>(cb);
  }
  // One text at least is used up here; the one with bytes left is greater, and two finished texts
  // give 0.
  return static_cast<long>(i < la) - static_cast<long>(j < lb);
}

int NullArgument() {
  errno = EINVAL;
  return _NLSCMPERROR;
}

}  // namespace

EXTERN_C int WINAPI lstrlenW(LPCWSTR lpString) {
  if (lpString == nullptr) return 0;
  int n = 0;
  while (lpString[n] != 0) ++n;
  return n;
}

// A null text sorts before every other text.
EXTERN_C int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
  // The subtraction orders nulls: null against text is 0 - 1 = -1, and two nulls are equal.
  if (lpString1 == nullptr || lpString2 == nullptr) return Sign((lpString1 != nullptr) - (lpString2 != nullptr));
  // SIZE_MAX sets no limit in practice; the NUL ends the loop.
  return Sign(CompareWide(lpString1, lpString2, SIZE_MAX, false));
}

EXTERN_C int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  if (lpString1 == nullptr || lpString2 == nullptr) return Sign((lpString1 != nullptr) - (lpString2 != nullptr));
  return Sign(CompareWide(lpString1, lpString2, SIZE_MAX, true));
}

EXTERN_C int _wcsicmp(const char16_t* string1, const char16_t* string2) {
  if (string1 == nullptr || string2 == nullptr) return NullArgument();
  // Returns the raw difference, not -1 or 1, so callers may rely on its sign only.
  return static_cast<int>(CompareWide(string1, string2, SIZE_MAX, true));
}

EXTERN_C int _wcsnicmp(const char16_t* string1, const char16_t* string2, size_t count) {
  // Tested before the null check, so a count of 0 gives equality even for null pointers and leaves
  // errno alone.
  if (count == 0) return 0;
  if (string1 == nullptr || string2 == nullptr) return NullArgument();
  return static_cast<int>(CompareWide(string1, string2, count, true));
}

EXTERN_C int _mbsicmp(const unsigned char* string1, const unsigned char* string2) {
  if (string1 == nullptr || string2 == nullptr) return NullArgument();
  return Sign(CompareMultibyte(string1, string2, true));
}

EXTERN_C int _mbscmp(const unsigned char* string1, const unsigned char* string2) {
  if (string1 == nullptr || string2 == nullptr) return NullArgument();
  return Sign(CompareMultibyte(string1, string2, false));
}

EXTERN_C int _stricmp(const char* string1, const char* string2) {
  if (string1 == nullptr || string2 == nullptr) return NullArgument();
  return _mbsicmp(reinterpret_cast<const unsigned char*>(string1), reinterpret_cast<const unsigned char*>(string2));
}
