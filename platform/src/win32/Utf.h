// UTF-8 and UTF-16 decoding and encoding, one code point at a time. An ill-formed
// sequence decodes as kInvalid and is consumed by its maximal subpart (the Unicode
// recommendation), so each bad stretch becomes one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tav::utf {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;
inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at text[i] and advances i.
inline char32_t DecodeUtf8(const unsigned char* text, size_t length, size_t& i) {
  const unsigned char lead = text[i++];
  if (lead < 0x80) return lead;
  int more;
  char32_t cp;
  unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kInvalid;
  }
  for (int k = 0; k < more; ++k) {
    if (i >= length) return kInvalid;
    const unsigned char c = text[i];
    if (c < low || c > high) return kInvalid;
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (c & 0x3F);
    ++i;
  }
  return cp;
}

// Decodes the code point at text[i] and advances i; a lone surrogate is kInvalid.
inline char32_t DecodeUtf16(const char16_t* text, size_t length, size_t& i) {
  const char16_t c = text[i++];
  if (c < 0xD800 || c > 0xDFFF) return c;
  if (c <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i++] - 0xDC00);
  }
  return kInvalid;
}

// Writes the code point; returns the units written (out needs room for 2).
inline int EncodeUtf16(char32_t cp, char16_t* out) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

// Writes the code point; returns the bytes written (out needs room for 4).
inline int EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// The path as UTF-8 for the OS. False when it holds an unpaired surrogate: UTF-8 has no
// form for one, and U+FFFD in its place would name another file.
bool PathToUtf8(std::u16string_view path, std::string& out);

}  // namespace tav::utf
