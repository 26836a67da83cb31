#include "Link.h"

#include "../CVVar.h"
#include "platform.h"

namespace duskmere::workflow {
namespace {

// A side x side 32-bit top-down bitmap section; null when it cannot be made.
HBITMAP NewBitmap(LONG side, DWORD*& pixels) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  pixels = static_cast<DWORD*>(bits);
  return bitmap;
}

}  // namespace

STDMETHODIMP Link::SetLanguage(LONG language) {
  m_language = language;
  return S_OK;
}

// A disc of the link's colour with a white bar across it; the mask is white on the disc.
HRESULT Link::Icon(LONG side, HBITMAP* colour, HBITMAP* mask) const {
  if (!colour || !mask) return E_POINTER;
  *colour = *mask = nullptr;
  DWORD* paint = nullptr;
  DWORD* cover = nullptr;
  HBITMAP image = NewBitmap(side, paint);
  HBITMAP shape = NewBitmap(side, cover);
  if (!image || !shape) {
    if (image) DeleteObject(image);
    if (shape) DeleteObject(shape);
    return E_OUTOFMEMORY;
  }
  const double centre = (side - 1) / 2.0, radius = side / 2.0 - 0.5;
  for (LONG y = 0; y < side; ++y)
    for (LONG x = 0; x < side; ++x) {
      const double dx = x - centre, dy = y - centre;
      if (dx * dx + dy * dy > radius * radius) continue;
      const bool bar = (dy < 0 ? -dy : dy) <= side / 10.0 && (dx < 0 ? -dx : dx) <= radius * 0.6;
      paint[y * side + x] = bar ? 0xFFFFFF : m_info.colour;
      cover[y * side + x] = 0xFFFFFF;
    }
  *colour = image;
  *mask = shape;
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
