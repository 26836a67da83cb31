// Simple case folding over the scripts the system's names and texts use.
#include "CaseFold.h"

namespace tav::oleauto {

namespace {

// Blocks where upper- and lower-case letters alternate (upper on even code units).
bool InAlternatingBlock(char16_t c) {
  return (c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177) ||
         (c >= 0x0182 && c <= 0x0185) || (c >= 0x01A0 && c <= 0x01A5) || (c >= 0x01DE && c <= 0x01EF) ||
         (c >= 0x01F8 && c <= 0x021F) || (c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) ||
         (c >= 0x04D0 && c <= 0x052F) || (c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF);
}

// Blocks where letters alternate with the upper case on odd code units.
bool InOddAlternatingBlock(char16_t c) {
  return (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E) || (c >= 0x01CD && c <= 0x01DC) ||
         (c >= 0x04C1 && c <= 0x04CE);
}

}  // namespace

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  if ((c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) || (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) ||
      (c >= 0x0410 && c <= 0x042F) || (c >= 0xFF21 && c <= 0xFF3A))
    return static_cast<char16_t>(c + 0x20);
  if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);
  if (c >= 0x0531 && c <= 0x0556) return static_cast<char16_t>(c + 0x30);
  if (c == 0x0178) return 0x00FF;
  if (c == 0x0130) return u'i';
  if (InAlternatingBlock(c)) return static_cast<char16_t>(c | 1);
  if (InOddAlternatingBlock(c) && (c & 1)) return static_cast<char16_t>(c + 1);
  return c;
}

}  // namespace tav::oleauto
