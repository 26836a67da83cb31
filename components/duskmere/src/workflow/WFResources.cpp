#include "WFResources.h"

#include <cstring>

#include "../ValueOps.h"

namespace duskmere::workflow {

WFResources::WFResources(std::u16string title, std::u16string explanation)
    : m_title(std::move(title)), m_explanation(std::move(explanation)) {}

STDMETHODIMP WFResources::SetLanguage(LONG) { return S_OK; }

STDMETHODIMP WFResources::GetText(const char* name, DM::IP<DM::ICVVar>* text) {
  if (!name || !text) return E_POINTER;
  const std::u16string* found = std::strcmp(name, "title") == 0         ? &m_title
                                : std::strcmp(name, "explanation") == 0 ? &m_explanation
                                                                        : nullptr;
  if (!found) return DM::DM_E_PARAMNOTFOUND;
  *text = ValueOps::Text(*found);
  return *text ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP WFResources::GetBitmap(const char*, HBITMAP* bitmap) {
  if (!bitmap) return E_POINTER;
  *bitmap = nullptr;
  return DM::DM_E_NOTAVAILABLE;
}

}  // namespace duskmere::workflow
