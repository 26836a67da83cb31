// Text helpers of the type-library runtime: BSTRs from stored names and case-insensitive
// name matching (automation names compare without regard to case).
#pragma once

#include <cstddef>
#include <cstdint>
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

// Folds text into out (room for text.size() units), four ASCII units at a time.
void FoldInto(std::u16string_view text, char16_t* out);

// A hash of code units as they are (of folded text, for names in any case).
size_t HashUnits(const char16_t* units, size_t count);

// Whether two names are equal without regard to case.
inline bool EqualFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldUnit(a[i]) != FoldUnit(b[i])) return false;
  return true;
}

// The text of a null-terminated wide string (empty for null).
std::u16string_view TextOf(LPCOLESTR text);

}  // namespace tav::typelib
