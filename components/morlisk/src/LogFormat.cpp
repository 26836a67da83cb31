/*
 * Formats trace lines from printf-like formats and typed arguments, appending to a string the
 * caller supplies. AppendFormatted copies plain text, parses each conversion and hands it to
 * AppendArg with the next argument, where the argument's own kind picks the formatter and the
 * conversion letter merely adjusts the style. A wrong letter therefore cannot make the code read
 * an argument as another type. ThreadText supplies reusable per-thread buffers for building such
 * lines.
 */
#include "LogFormat.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tav/win32.h"

namespace morlisk {
namespace {

// Widths and precisions beyond this are clipped, so a format cannot ask for huge padding.
constexpr int kMaxWidth = 256;

// One conversion of a format: "%" flags width precision length letter.
struct Conversion {
  // Room for the five distinct flags and the terminator that the string functions depend on.
  char flags[6] = {};
  // -1 means not given, for the width and the precision alike; 0 is a real value, and a precision
  // of 0 cuts a text to nothing.
  int width = -1;
  int precision = -1;
  char letter = 0;  // 0 when the format names no conversion letter (e.g. a bare "%l")
};

class ArgCursor {
 public:
  explicit ArgCursor(LogArgs args) : args_(args) {}
  // Null once the arguments run out, which AppendArg shows as "<missing>".
  const LogArg* Next() { return next_ < args_.count ? &args_.items[next_++] : nullptr; }

 private:
  LogArgs args_;
  size_t next_ = 0;
};

bool Contains(std::string_view set, char c) { return c != 0 && set.find(c) != std::string_view::npos; }

bool HasFlag(const Conversion& c, char flag) { return std::strchr(c.flags, flag) != nullptr; }

int ReadNumber(const char*& p) {
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    // Clipping after each digit keeps the number from overflowing however many digits follow:
    // "99999" ends as 256.
    n = std::min(n * 10 + (*p - '0'), kMaxWidth);
    ++p;
  }
  return n;
}

// A "*" width or precision takes the next argument (0 when it is not an integer).
int StarValue(ArgCursor& args) {
  const LogArg* a = args.Next();
  // A secret argument is still used up, so the arguments after it stay matched to their
  // conversions.
  if (!a || a->secret) return 0;
  if (a->kind == ArgKind::Signed) return static_cast<int>(std::clamp<int64_t>(a->i, -kMaxWidth, kMaxWidth));
  if (a->kind == ArgKind::Unsigned) return static_cast<int>(std::min<uint64_t>(a->u, kMaxWidth));
  return 0;
}

// Parses the conversion that follows a '%' and returns the position after it. The length
// modifier is skipped: the argument's own type decides its size.
const char* ParseConversion(const char* p, Conversion& c, ArgCursor& args) {
  size_t n = 0;
  while (Contains("-+ #0", *p)) {
    // A repeated flag is stored once, which keeps the array within its size.
    if (n + 1 < sizeof c.flags && !std::strchr(c.flags, *p)) c.flags[n++] = *p;
    ++p;
  }
  if (*p == '*') {
    ++p;
    c.width = StarValue(args);
    if (c.width < 0) {  // a negative "*" width means left alignment
      // A "*" that takes -5 gives width 5 and the '-' flag.
      c.width = -c.width;
      if (n + 1 < sizeof c.flags && !HasFlag(c, '-')) c.flags[n++] = '-';
    }
  } else if (*p >= '0' && *p <= '9') {
    c.width = ReadNumber(p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      ++p;
      c.precision = StarValue(args);  // a negative "*" precision means none
    } else {
      // A dot without digits gives precision 0, as in printf.
      c.precision = ReadNumber(p);
    }
  }
  while (Contains("hlLqjztw", *p) || *p == 'I') {
    // Steps over the digits of I32 and I64, so "%I64d" reaches the letter d. The tests run left to
    // right and stop at a terminator, so they do not read past the end of the format.
    if (*p == 'I' && ((p[1] == '3' && p[2] == '2') || (p[1] == '6' && p[2] == '4'))) p += 2;
    ++p;
  }
  // An unknown letter is not consumed: the argument is still printed, and the letter follows as
  // plain text.
  if (Contains("diouxXcsSpfFeEgGaA", *p)) c.letter = *p++;
  return p;
}

// The printf specification for one value: flags (without those the conversion forbids),
// width, precision, length and letter.
std::string Spec(const Conversion& c, std::string_view dropFlags, bool precision, const char* length, char letter) {
  // The length is supplied by the caller to match the C type it passes. For a hexadecimal integer
  // "%08x" becomes "%08llx", matching the unsigned long long argument.
  std::string spec = "%";
  for (const char* f = c.flags; *f; ++f)
    if (!Contains(dropFlags, *f)) spec += *f;
  if (c.width >= 0) spec += std::to_string(c.width);
  if (precision && c.precision >= 0) {
    spec += '.';
    spec += std::to_string(c.precision);
  }
  spec += length;
  spec += letter;
  return spec;
}

template <class T>
void AppendPrintf(std::string& out, const std::string& spec, T value) {
  // With width and precision held to 256, the longest case is a large double under "%f": a sign,
  // 309 digits, a point and 256 decimals make 567 characters, which fits in 576.
  char buffer[2 * kMaxWidth + 64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
#pragma GCC diagnostic pop
  // snprintf returns the length it wanted, which can exceed what it stored, and a negative number
  // on error, which appends nothing.
  if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// Pads just the part of the text from start on, since the string may already hold the beginning of
// the line. With width 5, "ab" gets three spaces in front, or behind it under '-'.
void Pad(std::string& out, size_t start, const Conversion& c) {
  size_t length = out.size() - start;
  if (c.width <= 0 || length >= static_cast<size_t>(c.width)) return;
  size_t fill = static_cast<size_t>(c.width) - length;
  if (HasFlag(c, '-'))
    out.append(fill, ' ');
  else
    out.insert(start, fill, ' ');
}

uint64_t TruncateToWidth(uint64_t value, uint8_t bytes) {
  // A 32-bit -1 is held as 64 one-bits, and the mask brings it back to ffffffff. Eight bytes are
  // returned directly, because a shift by 64 is undefined.
  return bytes >= 8 ? value : value & ((uint64_t{1} << (8 * bytes)) - 1);
}

// Digits of value in base 10 or 16, without printf.
template <class T>
void AppendDigits(std::string& out, T value, int base, bool upper) {
  // The longest result is 20 characters, either the largest unsigned 64-bit value or the smallest
  // signed one with its sign.
  char buffer[24];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, base).ptr;
  if (upper)
    for (char* p = buffer; p < end; ++p)
      if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
  out.append(buffer, static_cast<size_t>(end - buffer));
}

bool IsPlain(const Conversion& c) { return c.flags[0] == 0 && c.width < 0 && c.precision < 0; }

void AppendInteger(std::string& out, const LogArg& a, const Conversion& c) {
  char letter = c.letter;
  if (letter == 'c') {
    // A huge unsigned value is capped so that it does not turn negative in the conversion.
    int64_t v = a.kind == ArgKind::Signed ? a.i : static_cast<int64_t>(std::min<uint64_t>(a.u, INT64_MAX));
    // Only printable ASCII is shown as a character. Anything else falls through and appears as a
    // number, so a line feed under "%c" prints 10 and cannot break the trace line.
    if (v > 31 && v < 127) {
      size_t start = out.size();
      out += static_cast<char>(v);
      Pad(out, start, c);
      return;
    }
  }
  const bool hex = letter == 'x' || letter == 'X';
  // Hexadecimal always shows the bit pattern, so a negative value goes through TruncateToWidth
  // first.
  const bool unsignedValue = a.kind == ArgKind::Unsigned || letter == 'u' || hex;
  if (IsPlain(c) && letter != 'o' && letter != 'c') {  // the common case, without printf
    if (!unsignedValue)
      AppendDigits(out, a.i, 10, false);
    else
      AppendDigits(out, a.kind == ArgKind::Signed ? TruncateToWidth(static_cast<uint64_t>(a.i), a.bytes) : a.u,
                   hex ? 16 : 10, letter == 'X');
    return;
  }
  if (letter == 'x' || letter == 'X' || letter == 'o') {
    uint64_t v = a.kind == ArgKind::Signed ? TruncateToWidth(static_cast<uint64_t>(a.i), a.bytes) : a.u;
    // The sign flags have no meaning for an unsigned conversion and are dropped; '#' stays because
    // it is valid for x and o.
    AppendPrintf(out, Spec(c, "+ ", true, "ll", letter), static_cast<unsigned long long>(v));
  } else if (a.kind == ArgKind::Unsigned || letter == 'u') {
    uint64_t v = a.kind == ArgKind::Signed ? TruncateToWidth(static_cast<uint64_t>(a.i), a.bytes) : a.u;
    AppendPrintf(out, Spec(c, "#+ ", true, "ll", 'u'), static_cast<unsigned long long>(v));
  } else {
    // Every letter left over, such as s or f, prints a signed integer in decimal.
    AppendPrintf(out, Spec(c, "#", true, "ll", 'd'), static_cast<long long>(a.i));
  }
}

void AppendReal(std::string& out, const LogArg& a, const Conversion& c) {
  bool real = Contains("fFeEgGaA", c.letter);
  // Under a letter that is not for reals, the value prints as "%g" and the precision is ignored.
  AppendPrintf(out, Spec(c, "", real, "", real ? c.letter : 'g'), a.d);
}

void AppendHexDigits(std::string& out, uint64_t value, bool upper) { AppendDigits(out, value, 16, upper); }

// A pointer under "%x" gives its digits only (formats write "0x%x"); under "%#x" and every
// other conversion it gives "0x" and its digits.
void AppendPointerArg(std::string& out, const LogArg& a, const Conversion& c) {
  size_t start = out.size();
  bool hex = c.letter == 'x' || c.letter == 'X';
  if (!hex || HasFlag(c, '#')) out += "0x";
  // A null pointer gives the single digit 0, so "%p" shows "0x0".
  AppendHexDigits(out, reinterpret_cast<uintptr_t>(a.p), c.letter == 'X');
  Pad(out, start, c);
}

// Appends a UTF-8 text, cut after `limit` characters when a precision is given.
void AppendLimited(std::string& out, std::string_view text, int limit) {
  if (limit < 0) {
    out += text;
    return;
  }
  size_t end = 0;
  // Each round takes one lead byte and then its continuation bytes, so the cut never splits a
  // character. With limit 1, a two-byte letter is kept with both its bytes.
  for (int chars = 0; end < text.size() && chars < limit; ++chars) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  out += text.substr(0, end);
}

// A null text prints as "(null)", and precision and width apply to it as to any other text.
void AppendText(std::string& out, const LogArg& a, const Conversion& c) {
  size_t start = out.size();
  if (a.kind == ArgKind::Text) {
    AppendLimited(out, a.s ? a.s : "(null)", c.precision);
  } else if (c.precision < 0) {
    AppendUtf8(out, a.w);
  } else {
    std::string utf8;
    AppendUtf8(utf8, a.w);
    AppendLimited(out, utf8, c.precision);
  }
  Pad(out, start, c);
}

void AppendGuid(std::string& out, const GUID& g) {
  // The braced form is 38 characters plus the terminator. Width and precision do not apply to a
  // GUID.
  char buffer[40];
  int n = std::snprintf(buffer, sizeof buffer, "{%08" PRIX32 "-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                        g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                        g.Data4[6], g.Data4[7]);
  out.append(buffer, static_cast<size_t>(n));
}

void AppendArg(std::string& out, const LogArg* a, const Conversion& c) {
  if (!a) {
    out += "<missing>";
    return;
  }
  // Tested before the kind, because ToLogArg stores neither the value nor its kind for a secret
  // argument.
  if (a->secret) {
    out += kHiddenText;
    return;
  }
  switch (a->kind) {
    case ArgKind::Signed:
    case ArgKind::Unsigned:
      AppendInteger(out, *a, c);
      break;
    case ArgKind::Real:
      AppendReal(out, *a, c);
      break;
    case ArgKind::Pointer:
      AppendPointerArg(out, *a, c);
      break;
    case ArgKind::Text:
    case ArgKind::WideText:
      AppendText(out, *a, c);
      break;
    case ArgKind::Guid:
      AppendGuid(out, *a->g);
      break;
  }
}

}  // namespace

// Arguments left over when the format ends are ignored, and a null format appends nothing.
void AppendFormatted(std::string& out, const char* format, LogArgs args) {
  if (!format) return;
  ArgCursor cursor(args);
  for (const char* p = format; *p;) {
    if (*p != '%') {
      const char* next = std::strchr(p, '%');
      size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    if (p[1] == '%' || p[1] == '\0') {  // "%%", or a '%' that ends the format
      out += '%';
      p += p[1] ? 2 : 1;
      continue;
    }
    Conversion c;
    // Any "*" takes its arguments during parsing, before the value itself is fetched, which is the
    // order printf uses.
    p = ParseConversion(p + 1, c, cursor);
    AppendArg(out, cursor.Next(), c);
  }
}

void AppendUtf8(std::string& out, const char16_t* text) {
  if (text)
    out += tav::ToUtf8(text);
  else
    out += "(null)";
}

void AppendPointer(std::string& out, const void* pointer) {
  out += "0x";
  AppendHexDigits(out, reinterpret_cast<uintptr_t>(pointer), false);
}

// The returned text is empty and belongs to this thread. The next call for the same slot clears
// it, so a caller must be done with it by then.
std::string& ThreadText(ThreadTextSlot slot, std::string& spare) {
  struct Slots {
    std::string texts[2];
    bool* gone;
    ~Slots() { *gone = true; }
  };
  // A plain bool has no destructor and stays readable while the thread's other objects are
  // destroyed. Once the slots are gone, a trace made that late uses the caller's spare string.
  thread_local bool gone = false;
  thread_local Slots slots{{}, &gone};
  std::string& text = gone ? spare : slots.texts[static_cast<int>(slot)];
  text.clear();
  return text;
}

}  // namespace morlisk
