// Whole-string UTF-8 <-> UTF-16 conversion for the platform's own use (paths, names).
#include "win32/Utf.h"

#include "tav/win32.h"

namespace tav {

// Each conversion decodes one code point, which advances the index, and appends its encoding from
// a small local array. The two general ones put U+FFFD for ill-formed input and so cannot fail on
// it, while the path variant stops and reports it.
std::string ToUtf8(std::u16string_view text) {
  std::string out;
  // Only a first guess: non-ASCII text needs more bytes than units, and the string then grows.
  out.reserve(text.size());
  char bytes[4];
  for (size_t i = 0; i < text.size();) {
    char32_t cp = utf::DecodeUtf16(text.data(), text.size(), i);
    if (cp == utf::kInvalid) cp = utf::kReplacement;
    out.append(bytes, static_cast<size_t>(utf::EncodeUtf8(cp, bytes)));
  }
  return out;
}

bool utf::PathToUtf8(std::u16string_view path, std::string& out) {
  out.clear();
  out.reserve(path.size());
  char bytes[4];
  for (size_t i = 0; i < path.size();) {
    const char32_t cp = utf::DecodeUtf16(path.data(), path.size(), i);
    // On failure out keeps the part converted so far, so callers must check the result before
    // using it.
    if (cp == utf::kInvalid) return false;
    out.append(bytes, static_cast<size_t>(utf::EncodeUtf8(cp, bytes)));
  }
  return true;
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  char16_t units[2];
  for (size_t i = 0; i < text.size();) {
    char32_t cp = utf::DecodeUtf8(bytes, text.size(), i);
    if (cp == utf::kInvalid) cp = utf::kReplacement;
    out.append(units, static_cast<size_t>(utf::EncodeUtf16(cp, units)));
  }
  return out;
}

}  // namespace tav
