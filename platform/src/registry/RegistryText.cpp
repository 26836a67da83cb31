/*
 * Tests UTF-16 text for broken surrogate pairs and converts it to and from strict UTF-8, reporting
 * failure instead of returning altered text.
 */
#include "registry/RegistryText.h"

#include "tav/win32.h"
#include "win32/Utf.h"

namespace tav::registry {

bool HasLoneSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate followed by a low one is skipped as a pair: D83D DE00 passes, while D83D
    // alone or DE00 first is lone.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

bool ToFileText(std::u16string_view text, std::string& out) { return utf::PathToUtf8(text, out); }

bool FromFileText(std::string_view text, std::u16string& out) {
  out.clear();
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  // This first call only measures. Zero means invalid bytes, which is why empty text is answered
  // before it.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (units <= 0) return false;
  out.resize(static_cast<size_t>(units));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), units) == units;
}

}  // namespace tav::registry
