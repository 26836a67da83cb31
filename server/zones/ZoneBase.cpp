#include "ZoneBase.h"

#include <cstring>
#include <iterator>

namespace tav::zones {

LONG SingleBit(LONG word, LONG bits) {
  const auto value = static_cast<uint32_t>(word);
  for (LONG n = 0; n < bits; ++n)
    if (value == (1u << n)) return n;
  return -1;
}

LONG ZoneTypeOf(LONG hubType) {
  // ZONETYPE by hub bit position: AUTO 1, IGNORE 2, GRAPHIC 4, FLOW 8, TABLE 16, FORM 32,
  // VERTTEXT 64, LEFTTEXT 128, RIGHTTEXT 256.
  static constexpr LONG kTypes[] = {WT_AUTO, WT_IGNORE, WT_GRAPHIC, WT_FLOW,     WT_TABLE,
                                    WT_FORM, WT_VERTTEXT, WT_LEFTTEXT, WT_RIGHTTEXT};
  const LONG n = SingleBit(hubType, static_cast<LONG>(std::size(kTypes)));
  return n < 0 ? -1 : kTypes[n];
}

TAVRRECT RectOf(const RECT& rect) {
  TAVRRECT out{};
  out.left = rect.left;
  out.top = rect.top;
  out.Width = static_cast<LONG>(static_cast<int64_t>(rect.right) - rect.left);
  out.Height = static_cast<LONG>(static_cast<int64_t>(rect.bottom) - rect.top);
  return out;
}

HRESULT SectionText(DM::ICVVar* value, std::u16string* text) {
  if (!value) return E_FAIL;
  const char* narrow = nullptr;
  if (value->GetAsStringA(&narrow) == S_OK) {
    const char* source = narrow ? narrow : "";
    const int size = static_cast<int>(std::strlen(source));
    text->assign(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, source, size, nullptr, 0)), u'\0');
    if (!text->empty()) MultiByteToWideChar(CP_ACP, 0, source, size, text->data(), static_cast<int>(text->size()));
    return S_OK;
  }
  const OLECHAR* wide = nullptr;
  if (value->GetAsString(&wide) == S_OK) {
    text->assign(wide ? wide : u"");
    return S_OK;
  }
  return E_FAIL;
}

}  // namespace tav::zones
