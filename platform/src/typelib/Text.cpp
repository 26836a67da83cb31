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
  return *out == nullptr && !text.empty() ? E_OUTOFMEMORY : S_OK;
}

HRESULT StoreDocumentation(std::u16string_view name, std::u16string_view doc, DWORD context,
                           std::u16string_view helpFile, BSTR* pBstrName, BSTR* pBstrDocString,
                           DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
  BSTR n = nullptr, d = nullptr, f = nullptr;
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
  for (; i + 4 <= text.size(); i += 4) {
    const uint64_t word = FoldedWord(text.data() + i, 4);
    std::memcpy(out + i, &word, sizeof word);
  }
  for (; i < text.size(); ++i) out[i] = FoldUnit(text[i]);
}

namespace {

using AliasedWord = uint64_t __attribute__((__may_alias__));

// The units before the terminator, four at a time from the first aligned word on. An aligned
// word never reaches into another page, so the units read past the terminator are only
// looked at, never relied on; the address sanitizer, which would count them as read beyond
// the text, is told not to look.
__attribute__((no_sanitize_address)) size_t UnitsBeforeNull(const char16_t* text) {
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

}  // namespace

std::u16string_view TextOf(LPCOLESTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text, UnitsBeforeNull(text));
}

}  // namespace tav::typelib
