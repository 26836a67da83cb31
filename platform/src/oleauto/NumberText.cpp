// Locale-independent number text: '.' as the decimal point, no grouping.
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "tav/oleauto.h"

namespace tav::oleauto {

namespace {

// Reads numbers and boolean words from UTF-16 text and formats numbers as BSTRs, without
// consulting a locale. Parsing first narrows the text with TrimToAscii; ParseNumber then takes
// ParseRadix for a leading '&' and ParseDecimal for the rest. Integers come out as kSigned when
// they fit, as kUnsigned above INT64_MAX, and other decimal values as kReal. The formatters build
// ASCII text in local buffers, and FromAscii widens it into a new BSTR that the caller frees, or
// null when memory runs out.
bool IsBlank(OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x00A0; }

// The text without surrounding blanks, narrowed to ASCII; false when it holds other
// characters (which no number or boolean word contains).
bool TrimToAscii(const OLECHAR* text, UINT length, std::string& out) {
  UINT begin = 0, end = length;
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  out.clear();
  out.reserve(end - begin);
  for (UINT i = begin; i < end; ++i) {
    // A counted string can hold a NUL in its middle, so that is refused along with non-ASCII
    // characters.
    if (text[i] >= 0x80 || text[i] == 0) return false;
    out.push_back(static_cast<char>(text[i]));
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "&H..." or "&O...": an unsigned magnitude.
HRESULT ParseRadix(const std::string& s, Number& out) {
  if (s.size() < 3) return DISP_E_TYPEMISMATCH;
  // Setting bit 0x20 maps upper-case letters to lower case, so &H and &h both work.
  const char tag = static_cast<char>(s[1] | 0x20);
  const int base = tag == 'h' ? 16 : (tag == 'o' ? 8 : 0);
  if (base == 0) return DISP_E_TYPEMISMATCH;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), value, base);
  if (end != s.data() + s.size()) return ec == std::errc::result_out_of_range ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
  if (ec != std::errc()) return DISP_E_TYPEMISMATCH;
  // The digits are never read as a negative bit pattern: &HFFFFFFFFFFFFFFFF is
  // 18446744073709551615, not -1.
  out = value > static_cast<uint64_t>(INT64_MAX) ? Number{Number::kUnsigned, 0, value, 0}
                                                 : Number{Number::kSigned, static_cast<int64_t>(value), 0, 0};
  return S_OK;
}

// Checks the shape digits [. digits] [e [sign] digits] with at least one mantissa digit.
bool IsDecimalShape(const char* p, const char* end, bool& integral) {
  // Counts digits on both sides of the point, so "5." and ".5" pass but "." does not.
  int mantissaDigits = 0;
  while (p < end && IsDigit(*p)) ++p, ++mantissaDigits;
  integral = true;
  if (p < end && *p == '.') {
    integral = false;
    ++p;
    while (p < end && IsDigit(*p)) ++p, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    // An exponent makes the number real even when its value is whole, as in "1e3".
    integral = false;
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !IsDigit(*p)) return false;
    while (p < end && IsDigit(*p)) ++p;
  }
  return p == end;
}

HRESULT ParseDecimal(const std::string& s, Number& out) {
  const char* p = s.data();
  const char* end = p + s.size();
  const bool negative = p < end && *p == '-';
  // The sign is taken off here because from_chars refuses a '+'; both conversions below then work
  // on the magnitude.
  if (p < end && (*p == '-' || *p == '+')) ++p;
  bool integral;
  if (!IsDecimalShape(p, end, integral)) return DISP_E_TYPEMISMATCH;
  if (integral) {
    uint64_t magnitude;
    // Integers too large for 64 bits are not an error here: they fall through and are read as a
    // double.
    if (std::from_chars(p, end, magnitude).ec == std::errc()) {
      if (!negative) {
        out = magnitude > static_cast<uint64_t>(INT64_MAX) ? Number{Number::kUnsigned, 0, magnitude, 0}
                                                           : Number{Number::kSigned, static_cast<int64_t>(magnitude), 0, 0};
        return S_OK;
      }
      // The negative range reaches one further than the positive one. For -9223372036854775808 the
      // magnitude is 2^63, and negating it as unsigned avoids signed overflow. Anything lower
      // becomes a double.
      if (magnitude <= static_cast<uint64_t>(INT64_MAX) + 1) {
        out = Number{Number::kSigned, static_cast<int64_t>(0 - magnitude), 0, 0};
        return S_OK;
      }
    }
  }
  double value;
  auto [stop, ec] = std::from_chars(p, end, value);
  if (stop != end) return DISP_E_TYPEMISMATCH;
  if (ec == std::errc::result_out_of_range) {
    // Too small to represent is zero; too large is an overflow.
    const auto e = s.find_first_of("eE");
    // The search for '-' starts at the exponent, so the number's own sign does not count: "-1e400"
    // is an overflow.
    if (e == std::string::npos || s.find('-', e) == std::string::npos) return DISP_E_OVERFLOW;
    // from_chars does not store a result when out of range, so zero is set here, as for "1e-400".
    value = 0;
  } else if (ec != std::errc()) {
    return DISP_E_TYPEMISMATCH;
  }
  out = Number{Number::kReal, 0, 0, negative ? -value : value};
  return S_OK;
}

BSTR FromAscii(const char* s, size_t n) {
  // Without a source the new string is zeroed and already terminated, so only the characters need
  // filling in.
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (out != nullptr)
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<OLECHAR>(s[i]);
  return out;
}

}  // namespace

HRESULT ParseNumber(const OLECHAR* text, UINT length, Number& out) {
  std::string s;
  // Empty or all-blank text is a type mismatch, not zero.
  if (!TrimToAscii(text, length, s) || s.empty()) return DISP_E_TYPEMISMATCH;
  return s[0] == '&' ? ParseRadix(s, out) : ParseDecimal(s, out);
}

bool ParseBoolWord(const OLECHAR* text, UINT length, bool& value) {
  std::string s;
  if (!TrimToAscii(text, length, s)) return false;
  // "#TRUE#" and "#FALSE#" are the locale-independent forms, in upper case only.
  if (s == "#TRUE#" || s == "#FALSE#") {
    value = s == "#TRUE#";
    return true;
  }
  // The plain words match in any letter case, unlike the '#' forms above.
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  if (s == "true" || s == "false") {
    value = s == "true";
    return true;
  }
  return false;
}

BSTR FormatSigned(int64_t value) {
  // The longest 64-bit values, signed or unsigned, take 20 characters, and to_chars adds no NUL.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return FromAscii(buf, static_cast<size_t>(r.ptr - buf));
}

BSTR FormatUnsigned(uint64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return FromAscii(buf, static_cast<size_t>(r.ptr - buf));
}

// Up to `digits` significant digits, rounded half away from zero on the exact value;
// fixed notation for exponents from -11 up to digits - 1, else "d.dddE+XX".
BSTR FormatReal(double value, int digits) {
  if (value == 0) return FromAscii("0", 1);  // no "-0"
  if (!std::isfinite(value)) {
    char buf[8];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    return FromAscii(buf, static_cast<size_t>(end - buf));
  }
  // The value's leading 40 significant digits, then rounded to `digits` by hand.
  char exact[64];
  // Precision 39 gives one digit before the point and 39 after it. The sign is dropped here and
  // put back when the text is built.
  const auto r = std::to_chars(exact, exact + sizeof exact, std::fabs(value), std::chars_format::scientific, 39);
  std::string mantissa;
  const char* p = exact;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  int exponent = 0;
  // p stands on the 'e'. A '+' is skipped because from_chars refuses it, while a '-' is left for
  // it to read.
  std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
  // The first dropped digit decides the rounding. digits must be from 1 to 39, since mantissa
  // holds 40 characters. For 0.1 with 17 digits the 18th is 5, giving 0.10000000000000001.
  const bool up = mantissa[static_cast<size_t>(digits)] >= '5';
  mantissa.resize(static_cast<size_t>(digits));
  if (up) {
    int i = digits - 1;
    // Carries through trailing nines. 9.99 with 2 digits keeps "99", which turns to "00"; the
    // inserted 1 makes "10" and the exponent goes from 0 to 1, so the result reads 10.
    for (; i >= 0 && mantissa[static_cast<size_t>(i)] == '9'; --i) mantissa[static_cast<size_t>(i)] = '0';
    if (i < 0) {
      mantissa.insert(mantissa.begin(), '1');
      mantissa.pop_back();
      ++exponent;
    } else {
      ++mantissa[static_cast<size_t>(i)];
    }
  }
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

  std::string text = value < 0 ? "-" : "";
  if (exponent >= -11 && exponent < digits) {
    if (exponent < 0) {
      text += "0.";
      // The exponent counts the first digit's place: 0.05 has exponent -2 and gets one zero before
      // the 5.
      text.append(static_cast<size_t>(-exponent - 1), '0');
      text += mantissa;
    } else {
      // The number of digits before the point. 1500 has mantissa "15" and exponent 3, so two zeros
      // fill it up to four; 12.5 has "125" and exponent 1, so the point goes after two digits.
      const size_t whole = static_cast<size_t>(exponent) + 1;
      if (mantissa.size() <= whole) {
        text += mantissa;
        text.append(whole - mantissa.size(), '0');
      } else {
        text.append(mantissa, 0, whole);
        text += '.';
        text.append(mantissa, whole);
      }
    }
  } else {
    text += mantissa[0];
    if (mantissa.size() > 1) {
      text += '.';
      text.append(mantissa, 1);
    }
    char e[16];
    // The exponent has at least two digits and takes a third when needed, as in 1E-12 and 1E+300.
    std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    text += e;
  }
  return FromAscii(text.data(), text.size());
}

}  // namespace tav::oleauto
