/*
 * Answers a link's questions from its catalogue entry, which it refers to and does not copy. Texts
 * go out as new value objects and icons as new bitmaps, so a caller never holds the catalogue's
 * own strings.
 */
#include "Link.h"

#include "../CVVar.h"
#include "IconPainter.h"

namespace duskmere::workflow {

STDMETHODIMP Link::SetLanguage(LONG language) {
  m_language = language;
  return S_OK;
}

// The link's disc in its colour.
HRESULT Link::Icon(LONG side, HBITMAP* colour, HBITMAP* mask) const {
  if (!colour || !mask) return E_POINTER;
  *colour = *mask = nullptr;
  // Picture and mask are made with the same side, so they match pixel for pixel.
  HBITMAP image = IconPainter::Disc(side, m_info.colour);
  HBITMAP shape = IconPainter::DiscMask(side);
  // The caller gets both bitmaps or neither: if one could not be made the other is freed here, and
  // both outputs stay null.
  if (!image || !shape) {
    if (image) DeleteObject(image);
    if (shape) DeleteObject(shape);
    return E_OUTOFMEMORY;
  }
  *colour = image;
  *mask = shape;
  // On success both bitmaps belong to the caller.
  return S_OK;
}

STDMETHODIMP Link::GetLargeImage(HBITMAP* colour, HBITMAP* mask) { return Icon(32, colour, mask); }
STDMETHODIMP Link::GetSmallImage(HBITMAP* colour, HBITMAP* mask) { return Icon(16, colour, mask); }

HRESULT Link::TextValue(const std::u16string& text, DM::IP<DM::ICVVar>* value) {
  if (!value) return E_POINTER;
  *value = MakeObject<CVVar>();
  if (!*value) return E_OUTOFMEMORY;
  return (*value)->SetAsString(text.c_str());
}

STDMETHODIMP Link::GetName(DM::IP<DM::ICVVar>* name) { return TextValue(m_info.name, name); }
STDMETHODIMP Link::GetDescription(DM::IP<DM::ICVVar>* description) {
  return TextValue(m_info.description, description);
}

STDMETHODIMP Link::GetCapabilities(LONG* capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = m_info.capabilities;
  return S_OK;
}

}  // namespace duskmere::workflow
