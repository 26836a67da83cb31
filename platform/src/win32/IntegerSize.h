// The integer size of a wide format or scan conversion ('hh', 'h', 'l', 'll', 'I64', ...),
// and storing an integer through a pointer argument of that size.
#pragma once

#include <cstdarg>

namespace tav::win32 {

// kWide is the formatting-only 'w' prefix; kLong (LLP64 'l') and kWide store an int.
enum class Size { kDefault, kChar, kShort, kLong, kLongLong, kWide };

// Stores value, truncated to the size, through the next argument (%n and scanned integers).
inline void StoreInteger(Size size, va_list& args, long long value) {
  switch (size) {
    case Size::kChar: *va_arg(args, signed char*) = static_cast<signed char>(value); break;
    case Size::kShort: *va_arg(args, short*) = static_cast<short>(value); break;
    case Size::kLongLong: *va_arg(args, long long*) = value; break;
    default: *va_arg(args, int*) = static_cast<int>(value); break;
  }
}

}  // namespace tav::win32
