/*
 * Converts a finished text in one go, so a byte order mark is put once, at the front.
 */
#include "TextEncoder.h"

#include "platform.h"

namespace duskmere::writers {

std::string TextEncoder::Encode(std::string utf8, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return utf8;
    case TextEncoding::Utf8Bom:
      return utf8.insert(0, "\xEF\xBB\xBF");
    case TextEncoding::Utf16Le: {
      std::u16string wide = tav::ToUtf16(utf8);
      std::string bytes;
      bytes.reserve(2 * wide.size() + 2);
      bytes += "\xFF\xFE";
      for (char16_t unit : wide) {
        // The low byte goes first whatever the machine's own order: U+20AC becomes AC 20.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
      }
      return bytes;
    }
  }
  // Reached only for a value outside the enumerators, which leaves the text as UTF-8.
  return utf8;
}

}  // namespace duskmere::writers
