#include "Text.h"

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
  std::u16string out(text);
  for (char16_t& c : out) c = oleauto::FoldCase(c);
  return out;
}

std::u16string_view TextOf(LPCOLESTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

}  // namespace tav::typelib
