// swscanf on UTF-16 text with the wide-function semantics of the originals: %s, %c and %[
// store char16_t text (with 'h' narrow UTF-8 text). Integer sizes follow the LLP64 model
// ('l' is 32 bits, 'll' and 'I64' 64 bits); 'l' and 'L' floating conversions store a double.
// Numbers are parsed by the C library.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tav/win32.h"
#include "win32/IntegerSize.h"

namespace {

using tav::win32::Size;
using tav::win32::StoreInteger;

// The range from \t to \r covers tab, line feed, vertical tab, form feed and carriage return;
// other Unicode spaces count as text.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// One scan over one input: Run walks the format and calls Conversion for each field, while pos_
// and the result fields carry the state between them. Nothing resets that state, so a Scanner
// serves a single Run.
class Scanner {
 public:
  explicit Scanner(const char16_t* input) : input_(input) {}

  // Runs the format; the fields assigned, or -1 when the input ended before the first
  // conversion.
  int Run(const char16_t* fmt, va_list& args) {
    while (*fmt != 0) {
      if (IsSpace(*fmt)) {
        SkipSpace();
        ++fmt;
        continue;
      }
      // An ordinary unit must equal the input exactly. For %% the input's white space is skipped
      // first, and fmt then stands on the second % for the comparison.
      if (*fmt != u'%' || fmt[1] == u'%') {
        if (*fmt == u'%') {
          ++fmt;
          SkipSpace();
        }
        if (input_[pos_] == 0) return Ended();
        if (input_[pos_] != *fmt) break;
        ++pos_;
        ++fmt;
        continue;
      }
      ++fmt;
      if (!Conversion(fmt, args)) return ended_ ? Ended() : assigned_;
    }
    return assigned_;
  }

 private:
  // converted_ also covers suppressed fields: with %*d%d on "5" the second field meets the end of
  // the input, and the result is 0 rather than -1.
  int Ended() const { return converted_ ? assigned_ : -1; }
  void SkipSpace() {
    while (IsSpace(input_[pos_])) ++pos_;
  }

  static Size ReadSize(const char16_t*& fmt) {
    if (*fmt == u'h') return fmt[1] == u'h' ? (fmt += 2, Size::kChar) : (++fmt, Size::kShort);
    if (*fmt == u'l') return fmt[1] == u'l' ? (fmt += 2, Size::kLongLong) : (++fmt, Size::kLong);
    if (*fmt == u'L' || *fmt == u'w') return ++fmt, Size::kLong;
    if (*fmt == u'j' || *fmt == u'z' || *fmt == u't') return ++fmt, Size::kLongLong;
    if (*fmt == u'I' && fmt[1] == u'6' && fmt[2] == u'4') return fmt += 3, Size::kLongLong;
    if (*fmt == u'I' && fmt[1] == u'3' && fmt[2] == u'2') return fmt += 3, Size::kLong;
    return Size::kDefault;
  }

  // One conversion after '%'; false ends the scan (a matching failure or the input's end).
  bool Conversion(const char16_t*& fmt, va_list& args) {
    const bool suppress = *fmt == u'*';
    if (suppress) ++fmt;
    size_t width = 0;
    while (*fmt >= u'0' && *fmt <= u'9') width = width * 10 + static_cast<size_t>(*fmt++ - u'0');
    const Size size = ReadSize(fmt);
    const char16_t conversion = *fmt;
    if (conversion == 0) return false;
    ++fmt;
    // %n is handled before the end-of-input test because it reads nothing. It stores the units
    // consumed so far and changes neither assigned_ nor converted_.
    if (conversion == u'n') {
      if (!suppress) StoreInteger(size, args, static_cast<long long>(pos_));
      return true;
    }
    // %c and %[ take white space as data, so it must not be skipped for them.
    if (conversion != u'c' && conversion != u'[') SkipSpace();
    if (input_[pos_] == 0) {
      ended_ = true;
      return false;
    }
    bool ok;
    switch (conversion) {
      case u'd': ok = Integer(10, true, width, size, suppress, args); break;
      case u'i': ok = Integer(0, true, width, size, suppress, args); break;
      case u'u': ok = Integer(10, false, width, size, suppress, args); break;
      case u'o': ok = Integer(8, false, width, size, suppress, args); break;
      case u'x':
      case u'X': ok = Integer(16, false, width, size, suppress, args); break;
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A': ok = Floating(width, size, suppress, args); break;
      case u's': ok = Text(width == 0 ? SIZE_MAX : width, size, suppress, args, [](char16_t c) { return !IsSpace(c); }); break;
      case u'c': ok = Chars(width == 0 ? 1 : width, size, suppress, args); break;
      case u'[': ok = ScanSet(fmt, width == 0 ? SIZE_MAX : width, size, suppress, args); break;
      default: ok = false; break;
    }
    if (ok) converted_ = true;
    return ok;
  }

  // Copies up to `width` units that may belong to a number into narrow text.
  std::string Candidate(size_t width, const char* allowed) const {
    std::string text;
    // A width of 0 means that none was given. The text may run past the number, since the C parser
    // decides where it ends.
    if (width == 0) width = SIZE_MAX;
    // The test against 0x80 guards the narrowing cast: U+0131 would otherwise become 0x31, the
    // digit 1.
    for (size_t i = pos_; input_[i] != 0 && text.size() < width && input_[i] < 0x80 &&
                          std::strchr(allowed, static_cast<char>(input_[i])) != nullptr;
         ++i)
      text.push_back(static_cast<char>(input_[i]));
    return text;
  }

  bool Integer(int base, bool isSigned, size_t width, Size size, bool suppress, va_list& args) {
    // The same letters are allowed for every base. For %d on "12ab" the text is "12ab", strtoll
    // stops after two units, pos_ moves by 2 and "ab" is left for the next field.
    const std::string text = Candidate(width, "+-0123456789abcdefABCDEFxX");
    char* end = nullptr;
    const long long value = isSigned ? std::strtoll(text.c_str(), &end, base)
                                     : static_cast<long long>(std::strtoull(text.c_str(), &end, base));
    if (end == text.c_str()) return false;
    pos_ += static_cast<size_t>(end - text.c_str());
    if (!suppress) {
      StoreInteger(size, args, value);
      ++assigned_;
    }
    return true;
  }

  bool Floating(size_t width, Size size, bool suppress, va_list& args) {
    // The letters let exponents, hexadecimal floats, inf and nan through. From "1.5e" strtod takes
    // "1.5", and the e stays in the input.
    const std::string text = Candidate(width, "+-0123456789.eEpPxXabcdfABCDFinftyINFTY");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    pos_ += static_cast<size_t>(end - text.c_str());
    if (!suppress) {
      // The argument is a pointer, so no promotion helps here: its type must match what the caller
      // passed, double with l or L and float otherwise.
      if (size == Size::kLong)
        *va_arg(args, double*) = value;
      else
        *va_arg(args, float*) = static_cast<float>(value);
      ++assigned_;
    }
    return true;
  }

  // Stores the run [start, pos_) as wide or (with 'h') narrow text.
  void StoreRun(size_t start, Size size, bool terminate, va_list& args) {
    // The width limits UTF-16 units, not bytes. Three units of U+20AC become 9 bytes of UTF-8, so
    // with the terminator the caller's narrow buffer needs 10.
    const std::u16string_view run(input_ + start, pos_ - start);
    if (size == Size::kShort || size == Size::kChar) {
      const std::string narrow = tav::ToUtf8(run);
      char* out = va_arg(args, char*);
      std::memcpy(out, narrow.data(), narrow.size());
      if (terminate) out[narrow.size()] = 0;
    } else {
      char16_t* out = va_arg(args, char16_t*);
      std::memcpy(out, run.data(), run.size() * sizeof(char16_t));
      if (terminate) out[run.size()] = 0;
    }
  }

  template <class Accept>
  bool Text(size_t width, Size size, bool suppress, va_list& args, Accept accept) {
    // Shared by %s and %[. At least one unit must be accepted; an empty run is a matching failure
    // and stores nothing.
    const size_t start = pos_;
    while (input_[pos_] != 0 && pos_ - start < width && accept(input_[pos_])) ++pos_;
    if (pos_ == start) return false;
    if (!suppress) {
      StoreRun(start, size, true, args);
      ++assigned_;
    }
    return true;
  }

  bool Chars(size_t width, Size size, bool suppress, va_list& args) {
    const size_t start = pos_;
    while (input_[pos_] != 0 && pos_ - start < width) ++pos_;
    // %c needs its full width: %5c on "abc" stores nothing and reports the end of the input.
    if (pos_ - start < width) {
      ended_ = true;
      return false;
    }
    if (!suppress) {
      StoreRun(start, size, false, args);
      ++assigned_;
    }
    return true;
  }

  // %[...]: fmt stands after '['.
  bool ScanSet(const char16_t*& fmt, size_t width, Size size, bool suppress, va_list& args) {
    const bool negate = *fmt == u'^';
    if (negate) ++fmt;
    const char16_t* set = fmt;
    // A ] right after the opening is a member, not the end: for %[]a] the members are "]a".
    if (*fmt == u']') ++fmt;
    while (*fmt != 0 && *fmt != u']') ++fmt;
    if (*fmt == 0) return false;
    const std::u16string_view members(set, static_cast<size_t>(fmt - set));
    ++fmt;
    auto inSet = [&](char16_t c) {
      for (size_t i = 0; i < members.size(); ++i) {
        // A range needs a unit on both sides of the dash, so in "a-" the dash is an ordinary
        // member. The step of 2 and the loop's own increment pass the three units of a range.
        if (i + 2 < members.size() && members[i + 1] == u'-') {
          if (c >= members[i] && c <= members[i + 2]) return !negate;
          i += 2;
        } else if (members[i] == c) {
          return !negate;
        }
      }
      return negate;
    };
    return Text(width, size, suppress, args, inSet);
  }

  const char16_t* input_;
  size_t pos_ = 0;
  // Fields stored; suppressed fields and %n are left out.
  int assigned_ = 0;
  bool converted_ = false;
  bool ended_ = false;
};

}  // namespace

int vswscanf(const char16_t* buffer, const char16_t* format, va_list args) {
  if (buffer == nullptr || format == nullptr) {
    errno = EINVAL;
    return -1;
  }
  va_list ap;
  // Run takes va_list by reference and advances it. Where va_list is an array type, the parameter
  // args is really a pointer and could not bind to that reference, so a local copy is used.
  va_copy(ap, args);
  Scanner scanner(buffer);
  const int n = scanner.Run(format, ap);
  va_end(ap);
  return n;
}

int swscanf(const char16_t* buffer, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vswscanf(buffer, format, args);
  va_end(args);
  return n;
}
