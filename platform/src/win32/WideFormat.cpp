// swprintf on UTF-16 text with the wide-function semantics of the originals: %s and %c
// take wide (char16_t) text, %hs and %hc narrow text, %S and %C the opposite width of
// their lower-case forms. Integer sizes follow the LLP64 model: 'l' is 32 bits, 'll',
// 'I64', 'z', 'j', 't' and 'I' are 64 bits. Numbers are formatted by the C library.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tav/win32.h"
#include "win32/IntegerSize.h"

namespace {

using tav::win32::Size;
using tav::win32::StoreInteger;

// Writes into the caller's buffer, keeping room for the NUL, and counts what was asked.
class WideWriter {
 public:
  // The count must be at least 1, or count - 1 wraps round; vswprintf rejects 0 before it gets
  // here.
  WideWriter(char16_t* buffer, size_t count) : buffer_(buffer), capacity_(count - 1) {}

  void Put(char16_t c) {
    if (length_ < capacity_) buffer_[length_] = c;
    // Counts units that did not fit as well; Finish detects the overflow from this.
    ++length_;
  }
  void Repeat(char16_t c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  void PutAscii(const char* text, size_t n) {
    // Goes through unsigned char so that a byte of 0x80 or more is not sign-extended into a unit
    // such as 0xFF80.
    for (size_t i = 0; i < n; ++i) Put(static_cast<unsigned char>(text[i]));
  }
  int Finish() {
    // With a count of 4 the capacity is 3: "abc" returns 3, while "abcd" leaves "abc" plus the NUL
    // and returns -1.
    buffer_[length_ < capacity_ ? length_ : capacity_] = 0;
    return length_ <= capacity_ ? static_cast<int>(length_) : -1;
  }
  size_t length() const { return length_; }

 private:
  char16_t* buffer_;
  size_t capacity_;
  size_t length_ = 0;
};

struct Spec {
  bool left = false;
  // Room for the five different flags and a NUL.
  char flags[6] = {};  // the C library's flags, for numbers
  int width = 0;
  // -1 means that no precision was given, which differs from 0.
  int precision = -1;
  Size size = Size::kDefault;
  char16_t conversion = 0;
};

// Reads a number or '*' (taken from the arguments) at fmt; false for a number beyond int.
bool ReadCount(const char16_t*& fmt, va_list& args, int& n) {
  if (*fmt == u'*') {
    ++fmt;
    // The list is taken by reference, so the next conversion reads on after this argument.
    n = va_arg(args, int);
    return true;
  }
  // No digits count as 0, so "%.f" has precision 0 and a missing width is 0.
  n = 0;
  while (*fmt >= u'0' && *fmt <= u'9') {
    const int digit = *fmt++ - u'0';
    // Tests before multiplying, so n cannot overflow: after 214748364 a digit 7 still passes
    // (INT_MAX), an 8 does not.
    if (n > (INT_MAX - digit) / 10) return false;
    n = n * 10 + digit;
  }
  return true;
}

// Moves fmt past the size prefix, if there is one, and leaves it at the conversion character.
Size ReadSize(const char16_t*& fmt) {
  switch (*fmt) {
    case u'h':
      ++fmt;
      if (*fmt == u'h') {
        ++fmt;
        return Size::kChar;
      }
      return Size::kShort;
    case u'l':
      ++fmt;
      if (*fmt == u'l') {
        ++fmt;
        return Size::kLongLong;
      }
      return Size::kLong;
    case u'w':
      ++fmt;
      return Size::kWide;
    // 'L' is skipped without effect; floating-point arguments are read as double either way.
    case u'L':
      ++fmt;
      return Size::kDefault;
    case u'j':
    case u'z':
    case u't':
      ++fmt;
      return Size::kLongLong;
    case u'I':
      // A NUL in fmt[1] fails the first test, so fmt[2] is not read beyond the end of the format.
      if (fmt[1] == u'6' && fmt[2] == u'4') {
        fmt += 3;
        return Size::kLongLong;
      }
      if (fmt[1] == u'3' && fmt[2] == u'2') {
        fmt += 3;
        return Size::kLong;
      }
      ++fmt;
      return Size::kLongLong;
    default:
      return Size::kDefault;
  }
}

enum class Parsed { kSpec, kIncomplete, kInvalid };

// Parses the conversion after '%': kIncomplete when the format ends inside it, kInvalid for
// a width or precision beyond int.
Parsed ReadSpec(const char16_t*& fmt, va_list& args, Spec& spec) {
  size_t nflags = 0;
  for (;; ++fmt) {
    const char16_t c = *fmt;
    if (c != u'-' && c != u'+' && c != u' ' && c != u'#' && c != u'0') break;
    if (c == u'-') spec.left = true;
    // Repeated flags are dropped, so the five slots are enough. The array starts zeroed and its
    // last byte is never written, which keeps it a valid string for strchr and snprintf.
    if (nflags < sizeof spec.flags - 1 && std::strchr(spec.flags, static_cast<char>(c)) == nullptr)
      spec.flags[nflags++] = static_cast<char>(c);
  }
  // INT_MIN can come from a '*' argument and is refused because its negation below does not fit an
  // int.
  if (!ReadCount(fmt, args, spec.width) || spec.width == INT_MIN) return Parsed::kInvalid;
  if (spec.width < 0) {  // a negative '*' width means left-justified
    spec.left = true;
    spec.width = -spec.width;
    if (nflags < sizeof spec.flags - 1) spec.flags[nflags++] = '-';
  }
  if (*fmt == u'.') {
    ++fmt;
    if (!ReadCount(fmt, args, spec.precision)) return Parsed::kInvalid;
    // A negative '*' precision counts as none given.
    if (spec.precision < 0) spec.precision = -1;
  }
  spec.size = ReadSize(fmt);
  spec.conversion = *fmt;
  // fmt stays on the NUL here, so nothing reads past the end of the format.
  if (spec.conversion == 0) return Parsed::kIncomplete;
  ++fmt;
  return Parsed::kSpec;
}

// Pads text of `length` units to the width, on the side the flags ask for.
template <class Emit>
void Padded(WideWriter& out, const Spec& spec, size_t length, Emit emit) {
  // Width is a minimum: "abc" in width 5 gets 2 spaces, and longer text is never cut.
  const int pad = spec.width > static_cast<int>(length) ? spec.width - static_cast<int>(length) : 0;
  if (!spec.left) out.Repeat(u' ', pad);
  emit();
  if (spec.left) out.Repeat(u' ', pad);
}

// The precision is tested before text[n] is read, so text without a NUL works when the precision
// bounds it.
void FormatWideText(WideWriter& out, const Spec& spec, const char16_t* text) {
  if (text == nullptr) text = u"(null)";
  size_t n = 0;
  while ((spec.precision < 0 || n < static_cast<size_t>(spec.precision)) && text[n] != 0) ++n;
  Padded(out, spec, n, [&] {
    for (size_t i = 0; i < n; ++i) out.Put(text[i]);
  });
}

// Precision counts bytes of the source, but width counts UTF-16 units of the result: a two-byte
// "é" in width 3 gets 2 spaces. A precision that cuts a character in half leaves U+FFFD.
void FormatNarrowText(WideWriter& out, const Spec& spec, const char* text) {
  if (text == nullptr) text = "(null)";
  size_t n = 0;
  while ((spec.precision < 0 || n < static_cast<size_t>(spec.precision)) && text[n] != 0) ++n;
  const std::u16string wide = tav::ToUtf16(std::string_view(text, n));
  Padded(out, spec, wide.size(), [&] {
    for (char16_t c : wide) out.Put(c);
  });
}

void FormatChar(WideWriter& out, const Spec& spec, char16_t c) {
  Padded(out, spec, 1, [&] { out.Put(c); });
}

// Formats a number with the C library, from a spec rebuilt in narrow text.
template <class T>
void FormatNumber(WideWriter& out, const Spec& spec, const char* length, char conversion, T value) {
  char format[32];
  // Width and precision stay as '*' and are passed as arguments: the flag "-" with "ll" and 'd'
  // builds "%-*.*lld". A precision of -1 is taken by snprintf as omitted.
  std::snprintf(format, sizeof format, "%%%s*.*%s%c", spec.flags, length, conversion);
  char text[512];
  int n = std::snprintf(text, sizeof text, format, spec.width, spec.precision, value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof text) {
    out.PutAscii(text, static_cast<size_t>(n));
    return;
  }
  // A large width or precision can exceed the local array; n is then the exact length needed, so a
  // second pass with n + 1 bytes holds it all.
  std::string large(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(large.data(), large.size(), format, spec.width, spec.precision, value);
  out.PutAscii(large.data(), static_cast<size_t>(n));
}

// Short and char arguments arrive promoted to int, so they are read as int and then narrowed:
// 65537 with %hd gives 1. 'l' takes the default branch and reads 32 bits.
long long SignedArgument(Size size, va_list& args) {
  switch (size) {
    case Size::kLongLong: return va_arg(args, long long);
    case Size::kShort: return static_cast<short>(va_arg(args, int));
    case Size::kChar: return static_cast<signed char>(va_arg(args, int));
    default: return va_arg(args, int);
  }
}

// Narrowing drops the sign extension of a promoted negative: -1 with %hx prints ffff, not
// ffffffff.
unsigned long long UnsignedArgument(Size size, va_list& args) {
  switch (size) {
    case Size::kLongLong: return va_arg(args, unsigned long long);
    case Size::kShort: return static_cast<unsigned short>(va_arg(args, unsigned));
    case Size::kChar: return static_cast<unsigned char>(va_arg(args, unsigned));
    default: return va_arg(args, unsigned);
  }
}

void Convert(WideWriter& out, const Spec& spec, va_list& args) {
  const bool narrow = spec.size == Size::kShort || spec.size == Size::kChar;
  const bool wide = spec.size == Size::kLong || spec.size == Size::kWide;
  switch (spec.conversion) {
    case u'd':
    case u'i':
      // The value is already widened to long long, so the C library gets "ll" whatever size the
      // format named.
      FormatNumber(out, spec, "ll", 'd', SignedArgument(spec.size, args));
      break;
    case u'u':
    case u'o':
    case u'x':
    case u'X':
      FormatNumber(out, spec, "ll", static_cast<char>(spec.conversion), UnsignedArgument(spec.size, args));
      break;
    case u'e':
    case u'E':
    case u'f':
    case u'F':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
      FormatNumber(out, spec, "", static_cast<char>(spec.conversion), va_arg(args, double));
      break;
    case u'p': {
      Spec hex = spec;
      // Pointers print as 16 upper-case digits with leading zeros: 0x1F becomes 000000000000001F.
      hex.precision = 16;
      FormatNumber(out, hex, "ll", 'X', static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
      break;
    }
    case u'c':
    case u'C': {
      const int c = va_arg(args, int);
      // %c is narrow only with 'h' or 'hh'; %C is narrow unless 'l' or 'w' makes it wide. The same
      // rule picks the pointer type for %s and %S below.
      const bool asNarrow = spec.conversion == u'c' ? narrow : !wide;
      FormatChar(out, spec, asNarrow ? static_cast<char16_t>(static_cast<unsigned char>(c)) : static_cast<char16_t>(c));
      break;
    }
    case u's':
    case u'S': {
      const bool asNarrow = spec.conversion == u's' ? narrow : !wide;
      if (asNarrow)
        FormatNarrowText(out, spec, va_arg(args, const char*));
      else
        FormatWideText(out, spec, va_arg(args, const char16_t*));
      break;
    }
    case u'n':
      // The length includes units that did not fit in the buffer.
      StoreInteger(spec.size, args, static_cast<long long>(out.length()));
      break;
    default:  // an unknown conversion is written as it stands
      // Only the character itself is written: "%5y" gives "y", without the percent sign or
      // padding.
      out.Put(spec.conversion);
      break;
  }
}

}  // namespace

int vswprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args) {
  if (buffer == nullptr || format == nullptr || count == 0) {
    errno = EINVAL;
    return -1;
  }
  va_list ap;
  // The helpers take va_list by reference, and a va_list parameter may have decayed to a pointer
  // on some platforms; a local copy binds everywhere and leaves the caller's list unread.
  va_copy(ap, args);
  WideWriter out(buffer, count);
  for (const char16_t* fmt = format; *fmt != 0;) {
    if (*fmt != u'%') {
      out.Put(*fmt++);
      continue;
    }
    ++fmt;
    if (*fmt == u'%') {
      out.Put(*fmt++);
      continue;
    }
    Spec spec;
    const Parsed parsed = ReadSpec(fmt, ap, spec);
    if (parsed == Parsed::kInvalid) {
      va_end(ap);
      // Text already written is discarded, so an invalid format yields an empty string.
      buffer[0] = 0;
      errno = EINVAL;
      return -1;
    }
    // An unfinished conversion is dropped and the text before it kept: "ab%5" gives "ab" and
    // returns 2.
    if (parsed == Parsed::kIncomplete) break;
    Convert(out, spec, ap);
  }
  va_end(ap);
  return out.Finish();
}

int swprintf(char16_t* buffer, size_t count, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vswprintf(buffer, count, format, args);
  va_end(args);
  return n;
}
