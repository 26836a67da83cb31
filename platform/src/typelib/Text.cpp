/*
 * Makes BSTRs from stored text, with StoreDocumentation building on StoreBstr and that on NewBstr,
 * and folds text to lower case, with Folded sizing the string that FoldInto fills.
 */
#include "Text.h"

#include <cstring>

#include "oleauto/CaseFold.h"

namespace tav::typelib {

BSTR NewBstr(std::u16string_view text) {
  if (text.empty()) return nullptr;
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

HRESULT StoreBstr(std::u16string_view text, BSTR* out) {
  if (out == nullptr) return S_OK;
  *out = NewBstr(text);
  // A null BSTR is the right result for empty text, so it counts as a failure only when there was
  // text to copy.
  return *out == nullptr && !text.empty() ? E_OUTOFMEMORY : S_OK;
}

HRESULT StoreDocumentation(std::u16string_view name, std::u16string_view doc, DWORD context,
                           std::u16string_view helpFile, BSTR* pBstrName, BSTR* pBstrDocString,
                           DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
  BSTR n = nullptr, d = nullptr, f = nullptr;
  // The strings are built in locals first, and an output not asked for passes null, which succeeds
  // without allocating.
  if (FAILED(StoreBstr(name, pBstrName ? &n : nullptr)) || FAILED(StoreBstr(doc, pBstrDocString ? &d : nullptr)) ||
      FAILED(StoreBstr(helpFile, pBstrHelpFile ? &f : nullptr))) {
    SysFreeString(n);
    SysFreeString(d);
    SysFreeString(f);
    return E_OUTOFMEMORY;
  }
  if (pBstrName) *pBstrName = n;
  if (pBstrDocString) *pBstrDocString = d;
  if (pBstrHelpFile) *pBstrHelpFile = f;
  if (pdwHelpContext) *pdwHelpContext = context;
  return S_OK;
}

std::u16string Folded(std::u16string_view text) {
  std::u16string out(text.size(), u'\0');
  FoldInto(text, out.data());
  return out;
}

void FoldInto(std::u16string_view text, char16_t* out) {
  size_t i = 0;
  // Six units take one word here and then two single units below.
  for (; i + 4 <= text.size(); i += 4) {
    const uint64_t word = FoldedWord(text.data() + i, 4);
    std::memcpy(out + i, &word, sizeof word);
  }
  for (; i < text.size(); ++i) out[i] = FoldUnit(text[i]);
}

}  // namespace tav::typelib
