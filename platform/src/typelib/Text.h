// Text helpers of the type-library runtime: BSTRs from stored names and case-insensitive
// name matching (automation names compare without regard to case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "oleauto/CaseFold.h"
#include "tav/oleauto.h"

namespace tav::typelib {

// A new BSTR holding the text (a null BSTR for an empty text); null on allocation failure.
BSTR NewBstr(std::u16string_view text);

// Stores a new BSTR in *out when out is not null; E_OUTOFMEMORY when it cannot be made.
HRESULT StoreBstr(std::u16string_view text, BSTR* out);

// Hands out the documentation of a library, a type or a member: each output that is not
// null receives its part. E_OUTOFMEMORY, with no output changed, when a BSTR cannot be made.
HRESULT StoreDocumentation(std::u16string_view name, std::u16string_view doc, DWORD context,
                           std::u16string_view helpFile, BSTR* pBstrName, BSTR* pBstrDocString,
                           DWORD* pdwHelpContext, BSTR* pBstrHelpFile);

// The text with every code unit folded to lower case.
std::u16string Folded(std::u16string_view text);

// One code unit folded to lower case, ASCII without a call.
inline char16_t FoldUnit(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  return oleauto::FoldCase(c);
}

// Whether four units read as one word are all ASCII.
inline bool IsAsciiWord(uint64_t word) { return (word & 0xFF80FF80FF80FF80ull) == 0; }

// Four ASCII units folded at once: 0x20 is added to those from 'A' (0x41) to 'Z' (0x5A). No
// lane carries into the next, as every lane is below 0x80.
inline uint64_t FoldAsciiWord(uint64_t word) {
  const uint64_t upper = (word + 0x003F003F003F003Full) & ~(word + 0x0025002500250025ull) & 0x0080008000800080ull;
  return word | upper >> 2;
}

// Up to four units folded into one word, the first in the low bits, absent ones zero.
inline uint64_t FoldedWord(const char16_t* units, size_t count) {
  uint64_t word = 0;
  if (count == 4) {
    std::memcpy(&word, units, sizeof word);
    if (IsAsciiWord(word)) return FoldAsciiWord(word);
    word = 0;
  }
  for (size_t i = 0; i < count; ++i) word |= uint64_t{FoldUnit(units[i])} << (16 * i);
  return word;
}

// Folds text into out (room for text.size() units), four ASCII units at a time.
void FoldInto(std::u16string_view text, char16_t* out);

// A key of a name without regard to case, from its length and its first and last four
// units: the same for a name in any case, and for its folded text.
inline uint64_t NameKey(std::u16string_view text) {
  const size_t n = text.size();
  const uint64_t head = FoldedWord(text.data(), n < 4 ? n : 4);
  const uint64_t tail = n > 4 ? FoldedWord(text.data() + n - 4, 4) : 0;
  const uint64_t key = (head ^ (tail * 0xC2B2AE3D27D4EB4Full)) + n * 0x165667B19E3779F9ull;
  return key ^ (key >> 31);
}

// Whether four units of text, folded, are the four of `folded`; text already in lower case
// is taken as it stands.
inline bool WordEqualsFolded(const char16_t* text, const char16_t* folded) {
  uint64_t mine, theirs;
  std::memcpy(&mine, text, sizeof mine);
  std::memcpy(&theirs, folded, sizeof theirs);
  return mine == theirs || FoldedWord(text, 4) == theirs;
}

// Whether text, folded, is `folded`: compared four units at a time, the last four
// overlapping the ones before when the length is no multiple of four.
inline bool EqualsFolded(std::u16string_view text, std::u16string_view folded) {
  const size_t n = text.size();
  if (n != folded.size()) return false;
  if (n < 4) {
    for (size_t i = 0; i < n; ++i)
      if (FoldUnit(text[i]) != folded[i]) return false;
    return true;
  }
  for (size_t i = 0; i + 4 < n; i += 4)
    if (!WordEqualsFolded(text.data() + i, folded.data() + i)) return false;
  return WordEqualsFolded(text.data() + n - 4, folded.data() + n - 4);
}

// Whether two names are equal without regard to case.
inline bool EqualFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldUnit(a[i]) != FoldUnit(b[i])) return false;
  return true;
}

using AliasedWord = uint64_t __attribute__((__may_alias__));

// The units before the terminator, four at a time from the first aligned word on. An aligned
// word never reaches into another page, so the units read past the terminator are only
// looked at, never relied on; the address sanitizer, which would count them as read beyond
// the text, is told not to look.
__attribute__((no_sanitize_address)) inline size_t UnitsBeforeNull(const char16_t* text) {
  const char16_t* p = text;
  for (; (reinterpret_cast<uintptr_t>(p) & (sizeof(uint64_t) - 1)) != 0; ++p)
    if (*p == 0) return static_cast<size_t>(p - text);
  for (;; p += 4) {
    const uint64_t word = *reinterpret_cast<const AliasedWord*>(p);
    // The lowest lane that is zero sets its top bit first (lanes above may follow).
    const uint64_t zero = (word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull;
    if (zero != 0) return static_cast<size_t>(p - text) + static_cast<size_t>(__builtin_ctzll(zero)) / 16;
  }
}

// The text of a null-terminated wide string (empty for null).
inline std::u16string_view TextOf(LPCOLESTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text, UnitsBeforeNull(text));
}

}  // namespace tav::typelib
