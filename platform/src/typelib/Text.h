// Text helpers of the type-library runtime: BSTRs from stored names and case-insensitive
// name matching (automation names compare without regard to case).
#pragma once

#include <string>
#include <string_view>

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

// The text of a null-terminated wide string (empty for null).
std::u16string_view TextOf(LPCOLESTR text);

}  // namespace tav::typelib
