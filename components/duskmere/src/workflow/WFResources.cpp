/*
 * Answers requests for texts and icons by exact, case-sensitive name. Texts come from the strings
 * fixed at construction, while bitmaps are painted anew from the optional colour.
 */
#include "WFResources.h"

#include <cstring>

#include "../ValueOps.h"
#include "IconPainter.h"

namespace duskmere::workflow {

WFResources::WFResources(std::u16string title, std::u16string explanation, std::optional<DWORD> iconColour)
    : m_title(std::move(title)), m_explanation(std::move(explanation)), m_iconColour(iconColour) {}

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

STDMETHODIMP WFResources::GetBitmap(const char* name, HBITMAP* bitmap) {
  // The result is cleared first, so a failure past the pointer check leaves the caller a null
  // bitmap.
  if (!name || !bitmap) return E_POINTER;
  *bitmap = nullptr;
  // This comes before the name is compared, so without a colour even an unknown name gives
  // DM_E_NOTAVAILABLE. A colour of 0 still counts as one.
  if (!m_iconColour) return DM::DM_E_NOTAVAILABLE;
  if (std::strcmp(name, "icon") == 0)
    *bitmap = IconPainter::Disc(kIconSide, *m_iconColour);
  else if (std::strcmp(name, "icon_mask") == 0)
    *bitmap = IconPainter::DiscMask(kIconSide);
  else
    return DM::DM_E_PARAMNOTFOUND;
  return *bitmap ? S_OK : E_OUTOFMEMORY;
}

}  // namespace duskmere::workflow
