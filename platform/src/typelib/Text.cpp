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
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & 0xFF80FF80FF80FF80ull) == 0) {
      // Four ASCII units: 0x20 is added to those from 'A' (0x41) to 'Z' (0x5A). No lane
      // carries into the next, as every lane is below 0x80.
      const uint64_t upper = (word + 0x003F003F003F003Full) & ~(word + 0x0025002500250025ull) & 0x0080008000800080ull;
      word |= upper >> 2;
      std::memcpy(out + i, &word, sizeof word);
    } else {
      for (size_t k = i; k < i + 4; ++k) out[k] = FoldUnit(text[k]);
    }
  }
  for (; i < text.size(); ++i) out[i] = FoldUnit(text[i]);
}

size_t HashUnits(const char16_t* units, size_t count) {
  uint64_t hash = 14695981039346656037ull ^ count;  // FNV-1a over words of four units
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint64_t word;
    std::memcpy(&word, units + i, sizeof word);
    hash = (hash ^ word) * 1099511628211ull;
  }
  for (; i < count; ++i) hash = (hash ^ units[i]) * 1099511628211ull;
  return static_cast<size_t>(hash ^ (hash >> 29));
}

std::u16string_view TextOf(LPCOLESTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

}  // namespace tav::typelib
