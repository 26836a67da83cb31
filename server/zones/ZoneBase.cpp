/*
 * Translates between the hub's zone values and those of the automation interface. Types and border
 * styles go through small tables or switches, where -1 marks a value without a counterpart, except
 * that unknown border bits read back as CB_AUTO. Rectangles change between far edges and extents,
 * without any change of unit. The functions keep no state.
 */
#include "ZoneBase.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace tav::zones {

// With bits 9, word 8 gives 3, while 0 and 6 give -1, having no bit or two bits set.
LONG SingleBit(LONG word, LONG bits) {
  const auto value = static_cast<uint32_t>(word);
  for (LONG n = 0; n < bits; ++n)
    if (value == (1u << n)) return n;
  return -1;
}

namespace {
// ZONETYPE by hub bit position: AUTO 1, IGNORE 2, GRAPHIC 4, FLOW 8, TABLE 16, FORM 32,
// VERTTEXT 64, LEFTTEXT 128, RIGHTTEXT 256.
constexpr LONG kTypes[] = {WT_AUTO, WT_IGNORE, WT_GRAPHIC, WT_FLOW, WT_TABLE, WT_FORM, WT_VERTTEXT, WT_LEFTTEXT, WT_RIGHTTEXT};
}  // namespace

LONG ZoneTypeOf(LONG hubType) {
  const LONG n = SingleBit(hubType, static_cast<LONG>(std::size(kTypes)));
  return n < 0 ? -1 : kTypes[n];
}

LONG ZoneTypeBit(LONG type) {
  for (size_t n = 0; n < std::size(kTypes); ++n)
    if (kTypes[n] == type) return 1L << n;
  return -1;
}

LONG BorderBits(LONG style) {
  static constexpr LONG kBits[] = {0, 8, 1, 2, 4};  // CB_UNKNOWN, CB_AUTO, CB_NONE, CB_SINGLE, CB_DOUBLE
  return static_cast<ULONG>(style) < std::size(kBits) ? kBits[style] : -1;
}

CELLBORDERSTYLE BorderStyleOf(LONG bits) {
  switch (bits) {
    case 1:
      return CB_NONE;
    case 2:
      return CB_SINGLE;
    case 4:
      return CB_DOUBLE;
    default:
      return CB_AUTO;
  }
}

RECT HubRectOf(const TAVRRECT& rect) {
  RECT out{};
  out.left = rect.left;
  out.top = rect.top;
  // A left of 2147483600 with a width of 100 would end at 2147483700 and is held at 2147483647.
  auto edge = [](int64_t from, int64_t extent) {
    return static_cast<LONG>(std::clamp<int64_t>(from + extent, std::numeric_limits<LONG>::min(),
                                                 std::numeric_limits<LONG>::max()));
  };
  out.right = edge(rect.left, rect.Width);
  out.bottom = edge(rect.top, rect.Height);
  return out;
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
    // The first conversion only measures, the second fills the buffer. The length passed excludes
    // the terminator, so none ends up in the text.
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
