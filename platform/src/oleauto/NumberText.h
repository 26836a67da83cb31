// Numbers and booleans as the text of a BSTR, as variant conversion reads and writes them.
#pragma once

#include <cstdint>

#include "tav/types.h"

namespace tav::oleauto {

// A parsed or converted number before it is fitted into its destination type.
struct Number {
  enum Kind { kSigned, kUnsigned, kReal } kind = kSigned;
  int64_t i = 0;   // kSigned
  uint64_t u = 0;  // kUnsigned (values above INT64_MAX)
  double d = 0;    // kReal
};

// Reads a decimal number ("12", " -3 ", "1.5e2", ".5") or a hexadecimal/octal one
// ("&H1F", "&O17"), blanks allowed around it. DISP_E_TYPEMISMATCH when the text is not a
// number, DISP_E_OVERFLOW when it is too large for a double.
HRESULT ParseNumber(const OLECHAR* text, UINT length, Number& out);

// Reads "True" or "False" (also "#TRUE#", "#FALSE#") in any case, blanks allowed around it.
bool ParseBoolWord(const OLECHAR* text, UINT length, bool& value);

// Formats an integer in decimal.
BSTR FormatSigned(int64_t value);
BSTR FormatUnsigned(uint64_t value);

// Formats a real with up to `digits` significant digits (rounded half away from zero), no
// trailing zeros, in fixed notation from 1E-11 up to `digits` whole digits and with an
// upper-case exponent beyond ("0.1", "0.000056789", "150", "1E+20", "1E-12").
BSTR FormatReal(double value, int digits);

}  // namespace tav::oleauto
