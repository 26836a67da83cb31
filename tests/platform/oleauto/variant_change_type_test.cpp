// VariantChangeType: the conversion matrix, failure codes, in-place and by-reference sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform.h"
#include "test_objects.h"

namespace {

// Sets the type and no value. Rows such as "null BSTR" and "null reference" use the result as it
// is, so they depend on the pointer field being null here.
VARIANT Make(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}
VARIANT I4(LONG x) { VARIANT v = Make(VT_I4); v.lVal = x; return v; }
VARIANT I8(LONGLONG x) { VARIANT v = Make(VT_I8); v.llVal = x; return v; }
VARIANT UI8(ULONGLONG x) { VARIANT v = Make(VT_UI8); v.ullVal = x; return v; }
VARIANT R4(float x) { VARIANT v = Make(VT_R4); v.fltVal = x; return v; }
VARIANT R8(double x) { VARIANT v = Make(VT_R8); v.dblVal = x; return v; }
// VARIANT_TRUE is -1, not 1, which is where the -1, 255 and 4294967295 in the expected results
// come from. BoolValue below makes the other bit patterns.
VARIANT Bool(bool b) { VARIANT v = Make(VT_BOOL); v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; return v; }
VARIANT Err(SCODE s) { VARIANT v = Make(VT_ERROR); v.scode = s; return v; }
// The VARIANT owns the new string, so it has to go through VariantClear; RunCases does that for
// its rows.
VARIANT Str(const char16_t* s) { VARIANT v = Make(VT_BSTR); v.bstrVal = SysAllocString(s); return v; }

// "TYPE:value", the way the table states expected results.
std::string Describe(const VARIANT& v) {
  char buf[64];
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    // std::to_string promotes the character to int, so the text shows a number: the byte 200 held
    // as VT_I1 reads "I1:-56".
    case VT_I1: return "I1:" + std::to_string(v.cVal);
    case VT_UI1: return "UI1:" + std::to_string(v.bVal);
    case VT_I2: return "I2:" + std::to_string(v.iVal);
    case VT_UI2: return "UI2:" + std::to_string(v.uiVal);
    case VT_I4: return "I4:" + std::to_string(v.lVal);
    case VT_UI4: return "UI4:" + std::to_string(v.ulVal);
    case VT_INT: return "INT:" + std::to_string(v.intVal);
    case VT_UINT: return "UINT:" + std::to_string(v.uintVal);
    case VT_I8: return "I8:" + std::to_string(v.llVal);
    case VT_UI8: return "UI8:" + std::to_string(v.ullVal);
    // Nine significant digits tell any two floats apart, and the 17 below do the same for doubles,
    // so a result that is off by one bit cannot pass as equal.
    case VT_R4: std::snprintf(buf, sizeof buf, "R4:%.9g", v.fltVal); return buf;
    case VT_R8: std::snprintf(buf, sizeof buf, "R8:%.17g", v.dblVal); return buf;
    case VT_BOOL: return "BOOL:" + std::to_string(v.boolVal);
    // The code prints as a signed decimal: DISP_E_PARAMNOTFOUND, 0x80020004, reads -2147352572.
    case VT_ERROR: return "ERROR:" + std::to_string(v.scode);
    case VT_BSTR: {
      std::string s = "BSTR:";
      // Loops over the stored length, so an embedded null would not end the text. Each UTF-16 unit
      // is cut to one char, which keeps ASCII intact; expected strings should stay within it.
      for (UINT i = 0; i < SysStringLen(v.bstrVal); ++i) s += static_cast<char>(v.bstrVal[i]);
      return s;
    }
    // Matches no expected text, so a row that ends in an unforeseen type fails and shows the type
    // number.
    default: return "vt " + std::to_string(v.vt);
  }
}

struct Case {
  const char* name;
  // A function rather than a VARIANT, so that the source is built when its row runs and RunCases
  // can clear it afterwards. It also lets a row capture locals of its test.
  std::function<VARIANT()> source;
  VARTYPE to;
  USHORT flags;
  HRESULT hr;
  // Not looked at when the conversion fails; failing rows pass an empty text.
  std::string expected;  // for S_OK
};

// Runs each row with a fresh source and an empty destination, checks the code and then either the
// converted value or that the destination was left alone. The EXPECT macros do not stop the loop,
// so one run reports all failing rows.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the row name to failure messages, which would otherwise all point at the same lines
    // below.
    SCOPED_TRACE(c.name);
    VARIANT src = c.source(), dst;
    // VT_EMPTY is the known starting state that the failure branch compares against.
    VariantInit(&dst);
    const HRESULT hr = VariantChangeType(&dst, &src, c.flags, c.to);
    EXPECT_EQ(hr, c.hr);
    // Branches on the actual code, not the expected one: a row that fails unexpectedly still has
    // its destination checked instead of being compared with a result it never produced.
    if (hr == S_OK) {
      EXPECT_EQ(Describe(dst), c.expected);
    } else {
      EXPECT_EQ(dst.vt, VT_EMPTY) << "destination untouched";
    }
    VariantClear(&dst);
    // Frees strings and arrays and releases objects that the source owns. By-reference sources own
    // nothing, so the locals they point to survive this.
    VariantClear(&src);
  }
}

// Two kinds of failure are kept apart: text that does not form a number is DISP_E_TYPEMISMATCH,
// while a well-formed number outside the target's range is DISP_E_OVERFLOW. So "12abc" is a
// mismatch, and "1e400", beyond the largest double of about 1.8e308, an overflow. "-1" to VT_UI4
// overflows as text, although an integer VT_I4 of -1 converts by keeping its bits.
TEST(VariantChangeType, StringsToNumbers) {
  // The 64-bit limits need an integer path: a double has 53 bits of precision, so
  // 18446744073709551615 would become 18446744073709551616 on the way. The prefixed forms work out
  // as &H1F = 16 + 15 = 31 and &o17 = 8 + 7 = 15.
  RunCases({
      {"integer", [] { return Str(u"12"); }, VT_I4, 0, S_OK, "I4:12"},
      {"blanks around", [] { return Str(u"  12\t"); }, VT_I2, 0, S_OK, "I2:12"},
      {"negative", [] { return Str(u"-3"); }, VT_I4, 0, S_OK, "I4:-3"},
      {"plus sign", [] { return Str(u"+7"); }, VT_UI1, 0, S_OK, "UI1:7"},
      {"exponent", [] { return Str(u"1.5e2"); }, VT_I4, 0, S_OK, "I4:150"},
      {"fraction rounds to even", [] { return Str(u"2.5"); }, VT_I4, 0, S_OK, "I4:2"},
      {"leading point", [] { return Str(u".5"); }, VT_R8, 0, S_OK, "R8:0.5"},
      {"hexadecimal", [] { return Str(u"&H1F"); }, VT_I4, 0, S_OK, "I4:31"},
      {"octal", [] { return Str(u"&o17"); }, VT_I4, 0, S_OK, "I4:15"},
      {"largest I8", [] { return Str(u"9223372036854775807"); }, VT_I8, 0, S_OK, "I8:9223372036854775807"},
      {"smallest I8", [] { return Str(u"-9223372036854775808"); }, VT_I8, 0, S_OK, "I8:-9223372036854775808"},
      {"largest UI8", [] { return Str(u"18446744073709551615"); }, VT_UI8, 0, S_OK, "UI8:18446744073709551615"},
      {"real", [] { return Str(u"-0.25"); }, VT_R4, 0, S_OK, "R4:-0.25"},
      {"not a number", [] { return Str(u"abc"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"trailing text", [] { return Str(u"12abc"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"empty string", [] { return Str(u""); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"blank string", [] { return Str(u"   "); }, VT_R8, 0, DISP_E_TYPEMISMATCH, ""},
      {"lone sign", [] { return Str(u"-"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"bare exponent", [] { return Str(u"1e"); }, VT_R8, 0, DISP_E_TYPEMISMATCH, ""},
      {"null BSTR", [] { VARIANT v = Make(VT_BSTR); return v; }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"too large for I4", [] { return Str(u"99999999999"); }, VT_I4, 0, DISP_E_OVERFLOW, ""},
      {"one past UI8", [] { return Str(u"18446744073709551616"); }, VT_UI8, 0, DISP_E_OVERFLOW, ""},
      {"negative to unsigned", [] { return Str(u"-1"); }, VT_UI4, 0, DISP_E_OVERFLOW, ""},
      {"too large for a double", [] { return Str(u"1e400"); }, VT_R8, 0, DISP_E_OVERFLOW, ""},
  });
}

// Reals round to the nearest integer, ties to the even one, and the range check comes after
// rounding. That is why -0.4 fits VT_UI1 as 0, while 32767.5 is a tie that goes to 32768 and no
// longer fits VT_I2.
TEST(VariantChangeType, NumbersToNumbers) {
  // 2^63 is one past the largest VT_I8, yet that largest value itself turns into 2^63 when
  // converted to double. An upper bound test written as "greater than" in doubles would therefore
  // let this row through. In the other direction the largest VT_UI8 rounds up to 2^64, printed as
  // 1.8446744073709552e+19.
  RunCases({
      {"3.7 rounds up", [] { return R8(3.7); }, VT_I4, 0, S_OK, "I4:4"},
      {"2.5 rounds to even", [] { return R8(2.5); }, VT_I4, 0, S_OK, "I4:2"},
      {"3.5 rounds to even", [] { return R8(3.5); }, VT_I4, 0, S_OK, "I4:4"},
      {"-2.5 rounds to even", [] { return R8(-2.5); }, VT_I2, 0, S_OK, "I2:-2"},
      {"-0.4 rounds to zero", [] { return R8(-0.4); }, VT_UI1, 0, S_OK, "UI1:0"},
      {"R4 rounds too", [] { return R4(1.5f); }, VT_INT, 0, S_OK, "INT:2"},
      {"widening", [] { return I4(-5); }, VT_I8, 0, S_OK, "I8:-5"},
      {"narrowing in range", [] { return I4(255); }, VT_UI1, 0, S_OK, "UI1:255"},
      {"to real", [] { return I8(-7); }, VT_R8, 0, S_OK, "R8:-7"},
      {"UI8 beyond I8 to R8", [] { return UI8(~0ull); }, VT_R8, 0, S_OK, "R8:1.8446744073709552e+19"},
      {"R8 to R4", [] { return R8(0.5); }, VT_R4, 0, S_OK, "R4:0.5"},
      {"negative to wider unsigned", [] { return I4(-1); }, VT_UI8, 0, DISP_E_OVERFLOW, ""},
      {"negative real to UI2", [] { return R8(-1.0); }, VT_UI2, 0, DISP_E_OVERFLOW, ""},
      {"256 to UI1", [] { return I4(256); }, VT_UI1, 0, DISP_E_OVERFLOW, ""},
      {"-129 to I1", [] { return I4(-129); }, VT_I1, 0, DISP_E_OVERFLOW, ""},
      {"2^31 to I4", [] { return I8(2147483648LL); }, VT_I4, 0, DISP_E_OVERFLOW, ""},
      {"UI8 max to narrower I4", [] { return UI8(~0ull); }, VT_I4, 0, DISP_E_OVERFLOW, ""},
      {"2^63 real to I8", [] { return R8(9223372036854775808.0); }, VT_I8, 0, DISP_E_OVERFLOW, ""},
      {"huge real to R4", [] { return R8(1e300); }, VT_R4, 0, DISP_E_OVERFLOW, ""},
      {"32767.5 to I2 rounds out", [] { return R8(32767.5); }, VT_I2, 0, DISP_E_OVERFLOW, ""},
  });
}

// Empty stands for the zero value of the target: 0, an empty string or false. Null has no such
// value and converts here to VT_NULL alone, and an error code to VT_ERROR alone. An omitted
// argument, which arrives as DISP_E_PARAMNOTFOUND, is thus a mismatch and not a silent 0.
TEST(VariantChangeType, EmptyNullAndErrors) {
  RunCases({
      {"empty to I4", [] { return Make(VT_EMPTY); }, VT_I4, 0, S_OK, "I4:0"},
      {"empty to R8", [] { return Make(VT_EMPTY); }, VT_R8, 0, S_OK, "R8:0"},
      {"empty to BSTR", [] { return Make(VT_EMPTY); }, VT_BSTR, 0, S_OK, "BSTR:"},
      {"empty to BOOL", [] { return Make(VT_EMPTY); }, VT_BOOL, 0, S_OK, "BOOL:0"},
      {"I4 to empty", [] { return I4(3); }, VT_EMPTY, 0, S_OK, "EMPTY"},
      {"null to null", [] { return Make(VT_NULL); }, VT_NULL, 0, S_OK, "NULL"},
      {"null to I4", [] { return Make(VT_NULL); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"null to BSTR", [] { return Make(VT_NULL); }, VT_BSTR, 0, DISP_E_TYPEMISMATCH, ""},
      {"null to empty", [] { return Make(VT_NULL); }, VT_EMPTY, 0, DISP_E_TYPEMISMATCH, ""},
      {"string to null", [] { return Str(u"x"); }, VT_NULL, 0, DISP_E_TYPEMISMATCH, ""},
      {"error to error", [] { return Err(DISP_E_PARAMNOTFOUND); }, VT_ERROR, 0, S_OK, "ERROR:-2147352572"},
      {"omitted argument to I4", [] { return Err(DISP_E_PARAMNOTFOUND); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"error to BSTR", [] { return Err(E_FAIL); }, VT_BSTR, 0, DISP_E_TYPEMISMATCH, ""},
      {"real to error", [] { return R8(1); }, VT_ERROR, 0, DISP_E_TYPEMISMATCH, ""},
  });
}

// True is -1 and is sign-extended to the target's width, so VT_UI1 gets 255 and VT_UI4 gets
// 4294967295 rather than an overflow. Towards VT_BOOL any non-zero number becomes -1.
TEST(VariantChangeType, Booleans) {
  // The 0.25 row shows that a real is compared with zero before any rounding; rounded first it
  // would be 0 and false. Text may be a boolean word in any case, with blanks around it, or a
  // number. The words count for a VT_BOOL target only, so "True" to VT_I4 is a mismatch.
  RunCases({
      {"true to I4", [] { return Bool(true); }, VT_I4, 0, S_OK, "I4:-1"},
      {"false to I2", [] { return Bool(false); }, VT_I2, 0, S_OK, "I2:0"},
      {"true to R8", [] { return Bool(true); }, VT_R8, 0, S_OK, "R8:-1"},
      {"true to UI1 is all ones", [] { return Bool(true); }, VT_UI1, 0, S_OK, "UI1:255"},
      {"true to UI4 is all ones", [] { return Bool(true); }, VT_UI4, 0, S_OK, "UI4:4294967295"},
      {"I4 5 to bool", [] { return I4(5); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
      {"I4 0 to bool", [] { return I4(0); }, VT_BOOL, 0, S_OK, "BOOL:0"},
      {"fraction to bool", [] { return R8(0.25); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
      {"true to BSTR", [] { return Bool(true); }, VT_BSTR, 0, S_OK, "BSTR:-1"},
      {"false to BSTR", [] { return Bool(false); }, VT_BSTR, 0, S_OK, "BSTR:0"},
      {"alpha true", [] { return Bool(true); }, VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:True"},
      {"local false", [] { return Bool(false); }, VT_BSTR, VARIANT_LOCALBOOL, S_OK, "BSTR:False"},
      {"'True' to bool", [] { return Str(u"True"); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
      {"'fALSE' to bool", [] { return Str(u" fALSE "); }, VT_BOOL, 0, S_OK, "BOOL:0"},
      {"'0' to bool", [] { return Str(u"0"); }, VT_BOOL, 0, S_OK, "BOOL:0"},
      {"'7' to bool", [] { return Str(u"7"); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
      {"'maybe' to bool", [] { return Str(u"maybe"); }, VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
      {"'True' to I4", [] { return Str(u"True"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
  });
}

// Reals are written with at most 15 significant digits for VT_R8 and 7 for VT_R4, without trailing
// zeros. The float nearest to 0.1 is about 0.100000001, which 7 digits bring back to 0.1.
TEST(VariantChangeType, NumbersToStrings) {
  // 123456789.0f is stored as 123456792. It has nine digits before the point, more than the seven
  // allowed, so it takes the exponent form: 1.234568E+08. For the same reason 1e20 is not written
  // out as a VT_R8. Negative zero loses its sign.
  RunCases({
      {"integer", [] { return I4(-42); }, VT_BSTR, 0, S_OK, "BSTR:-42"},
      {"UI8 max", [] { return UI8(~0ull); }, VT_BSTR, 0, S_OK, "BSTR:18446744073709551615"},
      {"R8 tenth", [] { return R8(0.1); }, VT_BSTR, 0, S_OK, "BSTR:0.1"},
      {"R8 whole", [] { return R8(100.0); }, VT_BSTR, 0, S_OK, "BSTR:100"},
      {"R8 15 digits", [] { return R8(1.0 / 3); }, VT_BSTR, 0, S_OK, "BSTR:0.333333333333333"},
      {"R8 exponent", [] { return R8(1e20); }, VT_BSTR, 0, S_OK, "BSTR:1E+20"},
      {"R8 negative zero", [] { return R8(-0.0); }, VT_BSTR, 0, S_OK, "BSTR:0"},
      {"R4 7 digits", [] { return R4(0.1f); }, VT_BSTR, 0, S_OK, "BSTR:0.1"},
      {"R4 large", [] { return R4(123456789.0f); }, VT_BSTR, 0, S_OK, "BSTR:1.234568E+08"},
  });
}

// DISP_E_BADVARTYPE answers type numbers that a VARIANT cannot carry; DISP_E_TYPEMISMATCH answers
// known types between which there is no conversion. Currency, date and decimal targets belong to
// the second group here.
TEST(VariantChangeType, UnsupportedAndBadTypes) {
  RunCases({
      {"bad source vt", [] { return Make(15); }, VT_I4, 0, DISP_E_BADVARTYPE, ""},
      {"bad target vt", [] { return I4(1); }, 0x7F, 0, DISP_E_BADVARTYPE, ""},
      {"plain VT_VARIANT target", [] { return I4(1); }, VT_VARIANT, 0, DISP_E_TYPEMISMATCH, ""},
      {"currency target", [] { return I4(1); }, VT_CY, 0, DISP_E_TYPEMISMATCH, ""},
      {"date target", [] { return R8(1); }, VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
      {"decimal target", [] { return I4(1); }, VT_DECIMAL, 0, DISP_E_TYPEMISMATCH, ""},
      {"array target", [] { return I4(1); }, VT_ARRAY | VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"number to dispatch", [] { return I4(1); }, VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, ""},
      {"array to number",
       [] {
         VARIANT v = Make(VT_ARRAY | VT_I4);
         // The source owns this array, and VariantClear in RunCases destroys it.
         v.parray = SafeArrayCreateVector(VT_I4, 0, 1);
         return v;
       },
       VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"INT_PTR array to text",
       [] {
         // The element type decides: an array of VT_I4 in the row above is a mismatch, but
         // VT_INT_PTR is no type for a VARIANT even behind VT_ARRAY, so the answer is
         // DISP_E_BADVARTYPE. VT_BSTR is the target because byte arrays do convert to it.
         VARIANT v = Make(VT_ARRAY | VT_INT_PTR);
         v.parray = SafeArrayCreateVector(VT_INT_PTR, 0, 1);
         return v;
       },
       VT_BSTR, 0, DISP_E_BADVARTYPE, ""},
      {"UINT_PTR array to text",
       [] {
         VARIANT v = Make(VT_ARRAY | VT_UINT_PTR);
         v.parray = SafeArrayCreateVector(VT_UINT_PTR, 0, 1);
         return v;
       },
       VT_BSTR, 0, DISP_E_BADVARTYPE, ""},
  });
}

// Writes all 64 bits and lets the type choose how many are read. On a little-endian machine the
// narrower members overlay the low bytes, so 0xFF with VT_I1 is -1 and 0x8000 with VT_I2 is
// -32768.
VARIANT Typed(VARTYPE vt, ULONGLONG bits) {
  VARIANT v = Make(vt);
  v.ullVal = bits;
  return v;
}
// Stores the number unchanged, unlike Bool, which yields only 0 or -1.
VARIANT BoolValue(SHORT value) { VARIANT v = Make(VT_BOOL); v.boolVal = value; return v; }
// The VARIANT owns the array. The bytes go straight into the data block of the new vector, which
// nobody else can see yet, so no lock is taken. An empty list gives a vector of zero elements and
// copies nothing.
VARIANT Bytes(std::initializer_list<BYTE> bytes) {
  VARIANT v = Make(VT_ARRAY | VT_UI1);
  v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(v.parray->pvData));
  return v;
}

// Integers of one size and the other signedness keep their bits (scripting clients pass
// flags and colours that way).
TEST(VariantChangeType, SameSizeIntegersKeepTheirBits) {
  RunCases({
      {"UI4 all ones to I4", [] { return Typed(VT_UI4, 0xFFFFFFFFu); }, VT_I4, 0, S_OK, "I4:-1"},
      {"I4 -1 to UI4", [] { return I4(-1); }, VT_UI4, 0, S_OK, "UI4:4294967295"},
      {"I1 -1 to UI1", [] { return Typed(VT_I1, 0xFF); }, VT_UI1, 0, S_OK, "UI1:255"},
      {"UI1 200 to I1", [] { return Typed(VT_UI1, 200); }, VT_I1, 0, S_OK, "I1:-56"},
      {"UI2 to I2", [] { return Typed(VT_UI2, 0x8000); }, VT_I2, 0, S_OK, "I2:-32768"},
      {"UINT to I4", [] { return Typed(VT_UINT, 0x80000000u); }, VT_I4, 0, S_OK, "I4:-2147483648"},
      {"I4 -1 to UINT", [] { return I4(-1); }, VT_UINT, 0, S_OK, "UINT:4294967295"},
      {"INT to UI4", [] { return Typed(VT_INT, 0xFFFFFFFEu); }, VT_UI4, 0, S_OK, "UI4:4294967294"},
      {"UI8 max to I8", [] { return UI8(~0ull); }, VT_I8, 0, S_OK, "I8:-1"},
      {"I2 -1 to wider UI4", [] { return Typed(VT_I2, 0xFFFF); }, VT_UI4, 0, DISP_E_OVERFLOW, ""},
      {"UI4 beyond I2", [] { return Typed(VT_UI4, 0xFFFFFFFFu); }, VT_I2, 0, DISP_E_OVERFLOW, ""},
  });
}

// A VARIANT_BOOL other than 0 and -1 is its own number.
TEST(VariantChangeType, BooleansOtherThanTrueAndFalse) {
  RunCases({
      {"1 to I4", [] { return BoolValue(1); }, VT_I4, 0, S_OK, "I4:1"},
      {"1 to UI1", [] { return BoolValue(1); }, VT_UI1, 0, S_OK, "UI1:1"},
      {"1 to UI4", [] { return BoolValue(1); }, VT_UI4, 0, S_OK, "UI4:1"},
      {"1 to R8", [] { return BoolValue(1); }, VT_R8, 0, S_OK, "R8:1"},
      {"1 to BSTR", [] { return BoolValue(1); }, VT_BSTR, 0, S_OK, "BSTR:1"},
      {"2 to BSTR", [] { return BoolValue(2); }, VT_BSTR, 0, S_OK, "BSTR:2"},
      {"1 to BSTR as a word", [] { return BoolValue(1); }, VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:True"},
      {"-1 to UI2", [] { return BoolValue(-1); }, VT_UI2, 0, S_OK, "UI2:65535"},
  });
}

// Empty, numbers, booleans and object pointers, null ones included, may become VT_NULL; an error
// code may not. Strings differ by target: they can be dropped to VT_EMPTY, but EmptyNullAndErrors
// has them refused for VT_NULL.
TEST(VariantChangeType, NullEmptyAndErrorTargets) {
  // Declared outside the table because the dispatch row captures it by reference and it must
  // outlive RunCases.
  oleauto_test::CountedDispatch object;
  RunCases({
      {"I4 to null", [] { return I4(1); }, VT_NULL, 0, S_OK, "NULL"},
      {"R8 to null", [] { return R8(0.5); }, VT_NULL, 0, S_OK, "NULL"},
      {"bool to null", [] { return Bool(true); }, VT_NULL, 0, S_OK, "NULL"},
      {"empty to null", [] { return Make(VT_EMPTY); }, VT_NULL, 0, S_OK, "NULL"},
      {"dispatch to null",
       [&] {
         VARIANT v = Make(VT_DISPATCH);
         v.pdispVal = &object;
         // This reference belongs to the source and is given back when RunCases clears it.
         object.AddRef();
         return v;
       },
       VT_NULL, 0, S_OK, "NULL"},
      {"null unknown to null", [] { return Make(VT_UNKNOWN); }, VT_NULL, 0, S_OK, "NULL"},
      {"error to null", [] { return Err(E_FAIL); }, VT_NULL, 0, DISP_E_TYPEMISMATCH, ""},
      {"error to empty", [] { return Err(DISP_E_PARAMNOTFOUND); }, VT_EMPTY, 0, DISP_E_TYPEMISMATCH, ""},
      {"integer to error", [] { return I4(7); }, VT_ERROR, 0, DISP_E_TYPEMISMATCH, ""},
      {"bool to error", [] { return Bool(false); }, VT_ERROR, 0, DISP_E_TYPEMISMATCH, ""},
      {"string to empty", [] { return Str(u"x"); }, VT_EMPTY, 0, S_OK, "EMPTY"},
  });
  // Only the test's own reference is left, so the conversion to VT_NULL kept none and released
  // none too many.
  EXPECT_EQ(object.refs, 1u);
}

// The conversion copies memory and does not decode it: the bytes 'a', 0, 'b', 0 are the two
// little-endian UTF-16 units of "ab".
TEST(VariantChangeType, ByteArraysAndStringsShareTheirBytes) {
  RunCases({
      {"bytes to BSTR", [] { return Bytes({'a', 0, 'b', 0}); }, VT_BSTR, 0, S_OK, "BSTR:ab"},
      {"no bytes to BSTR", [] { return Bytes({}); }, VT_BSTR, 0, S_OK, "BSTR:"},
  });
  VARIANT odd = Bytes({'a', 0, 'b'}), oddText;
  VariantInit(&oddText);
  ASSERT_EQ(VariantChangeType(&oddText, &odd, 0, VT_BSTR), S_OK);
  // Counted in bytes, because SysStringLen divides by two and would report 1 for these 3 bytes,
  // hiding a lost last byte.
  EXPECT_EQ(SysStringByteLen(oddText.bstrVal), 3u) << "every byte, an odd one too";
  VariantClear(&odd);
  VariantClear(&oddText);
  VARIANT text = Str(u"hi"), bytes;
  VariantInit(&bytes);
  ASSERT_EQ(VariantChangeType(&bytes, &text, 0, VT_ARRAY | VT_UI1), S_OK);
  ASSERT_EQ(bytes.vt, VT_ARRAY | VT_UI1);
  // Two UTF-16 units make 4 bytes; the terminator is not part of the array. This has to be an
  // ASSERT, since the memcmp below reads 4 bytes from the array.
  ASSERT_EQ(bytes.parray->rgsabound[0].cElements, 4u);
  EXPECT_EQ(std::memcmp(bytes.parray->pvData, text.bstrVal, 4), 0);
  VARIANT back;
  VariantInit(&back);
  // Goes back from the array to text, to show that the round trip loses nothing.
  ASSERT_EQ(VariantChangeType(&back, &bytes, 0, VT_BSTR), S_OK);
  EXPECT_EQ(VarBstrCmp(back.bstrVal, text.bstrVal, 0, 0), VARCMP_EQ);
  for (VARIANT* v : {&text, &bytes, &back}) VariantClear(v);
}

// VT_PTR, VT_INT_PTR and VT_UINT_PTR are refused as types, whatever the source holds. A plain
// VT_VARIANT is a mismatch, as it is valid just together with VT_BYREF. The last two rows hold a
// null pointer, which has to be noticed before it is followed.
TEST(VariantChangeType, TargetsThatAreNoValueType) {
  RunCases({
      {"to VT_PTR", [] { return I4(1); }, VT_PTR, 0, DISP_E_BADVARTYPE, ""},
      {"to VT_INT_PTR", [] { return I8(1); }, VT_INT_PTR, 0, DISP_E_BADVARTYPE, ""},
      {"to VT_UINT_PTR", [] { return Str(u"1"); }, VT_UINT_PTR, 0, DISP_E_BADVARTYPE, ""},
      {"to VT_VARIANT", [] { return Str(u"1"); }, VT_VARIANT, 0, DISP_E_TYPEMISMATCH, ""},
      {"null VARIANT reference", [] { return Make(VT_BYREF | VT_VARIANT); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"null BSTR reference", [] { return Make(VT_BYREF | VT_BSTR); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
  });
}

// Invariant text of reals: fixed notation down to 1E-11, 7 significant digits for VT_R4
// rounded half away from zero.
TEST(VariantChangeType, RealsAsInvariantText) {
  // 654322.25f is exactly representable, so its eighth digit is a true tie: rounding to even would
  // give 654322.2, rounding away from zero gives 654322.3. The negative row shows that the
  // direction follows the sign.
  RunCases({
      {"R8 small", [] { return R8(5.6789e-5); }, VT_BSTR, 0, S_OK, "BSTR:0.000056789"},
      {"R8 1E-11", [] { return R8(1e-11); }, VT_BSTR, 0, S_OK, "BSTR:0.00000000001"},
      {"R8 below 1E-11", [] { return R8(1.5e-12); }, VT_BSTR, 0, S_OK, "BSTR:1.5E-12"},
      {"R8 negative small", [] { return R8(-0.00012); }, VT_BSTR, 0, S_OK, "BSTR:-0.00012"},
      {"R8 15 digits whole", [] { return R8(123456789012345.0); }, VT_BSTR, 0, S_OK, "BSTR:123456789012345"},
      {"R8 16 digits", [] { return R8(1234567890123456.0); }, VT_BSTR, 0, S_OK, "BSTR:1.23456789012346E+15"},
      {"R8 rounding carries", [] { return R8(999999999999999.9); }, VT_BSTR, 0, S_OK, "BSTR:1E+15"},
      {"R8 large exponent", [] { return R8(2.5e100); }, VT_BSTR, 0, S_OK, "BSTR:2.5E+100"},
      {"R4 small", [] { return R4(0.00005f); }, VT_BSTR, 0, S_OK, "BSTR:0.00005"},
      {"R4 half away from zero", [] { return R4(654322.25f); }, VT_BSTR, 0, S_OK, "BSTR:654322.3"},
      {"R4 negative half", [] { return R4(-654322.25f); }, VT_BSTR, 0, S_OK, "BSTR:-654322.3"},
      {"R4 fraction", [] { return R4(3.25f); }, VT_BSTR, 0, S_OK, "BSTR:3.25"},
  });
}

// The hash forms in upper case only; the words themselves in any case.
TEST(VariantChangeType, HashBooleanWordsInAnyLocale) {
  RunCases({
      {"#TRUE#", [] { return Str(u"#TRUE#"); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
      {"#FALSE#", [] { return Str(u" #FALSE# "); }, VT_BOOL, 0, S_OK, "BOOL:0"},
      {"#true#", [] { return Str(u"#true#"); }, VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
      {"#False#", [] { return Str(u"#False#"); }, VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
      {"False", [] { return Str(u"False"); }, VT_BOOL, 0, S_OK, "BOOL:0"},
      {"#TRUE", [] { return Str(u"#TRUE"); }, VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
      {"#TRUE# to I4", [] { return Str(u"#TRUE#"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
  });
}

// Calls the string conversion directly, so that a difference between it and VariantChangeType
// shows. "-2" gives VARIANT_TRUE, that is -1: the number is reduced to true or false and not
// passed on.
TEST(VariantChangeType, VarBoolFromStrFollowsTheSameRules) {
  struct Row {
    const char16_t* text;
    HRESULT hr;
    VARIANT_BOOL value;
  } rows[] = {
      {u"#TRUE#", S_OK, VARIANT_TRUE}, {u"#FALSE#", S_OK, VARIANT_FALSE}, {u"#False#", DISP_E_TYPEMISMATCH, 0},
      {u"true", S_OK, VARIANT_TRUE},   {u"0", S_OK, VARIANT_FALSE},      {u"-2", S_OK, VARIANT_TRUE},
      {u"yes", DISP_E_TYPEMISMATCH, 0},
  };
  for (const Row& r : rows) {
    // Neither VARIANT_TRUE nor VARIANT_FALSE, so a call that answers S_OK without writing a result
    // is caught.
    VARIANT_BOOL value = 0x55;
    EXPECT_EQ(VarBoolFromStr(r.text, 0x409, 0, &value), r.hr) << tav::ToUtf8(r.text);
    // After a failure the content of value is left unchecked; the table's 0 there is a filler.
    if (r.hr == S_OK) {
      EXPECT_EQ(value, r.value) << tav::ToUtf8(r.text);
    }
  }
  EXPECT_EQ(VarBoolFromStr(nullptr, 0x409, 0, nullptr), E_INVALIDARG);
}

// The conversion follows the pointer and then works as for a plain value, so the inner 2.5 rounds
// to the even 2. A null pointer gives a mismatch.
TEST(VariantChangeType, ByReferenceSourcesAreDereferenced) {
  LONG five = 5;
  BSTR twelve = SysAllocString(u"12");
  // Holds a real and no memory, so it needs no VariantClear at the end.
  VARIANT inner = R8(2.5);
  RunCases({
      {"I4 by reference", [&] { VARIANT v = Make(VT_BYREF | VT_I4); v.plVal = &five; return v; }, VT_BSTR, 0, S_OK,
       "BSTR:5"},
      {"BSTR by reference", [&] { VARIANT v = Make(VT_BYREF | VT_BSTR); v.pbstrVal = &twelve; return v; }, VT_I4, 0,
       S_OK, "I4:12"},
      {"VARIANT by reference", [&] { VARIANT v = Make(VT_BYREF | VT_VARIANT); v.pvarVal = &inner; return v; }, VT_I2,
       0, S_OK, "I2:2"},
      {"null reference", [] { return Make(VT_BYREF | VT_I4); }, VT_BSTR, 0, DISP_E_TYPEMISMATCH, ""},
  });
  // The referenced values are not owned by the converted variant.
  EXPECT_EQ(five, 5);
  // RunCases has cleared the source by now; an intact length shows that neither this nor the
  // conversion freed the string. The test frees it once, below.
  EXPECT_EQ(SysStringLen(twelve), 2u);
  SysFreeString(twelve);

  // Same type: the reference itself is copied.
  VARIANT ref = Make(VT_BYREF | VT_I4), out;
  ref.plVal = &five;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BYREF | VT_I4), S_OK);
  // Same address, not merely the same number: out still refers to five and would see later changes
  // to it.
  EXPECT_EQ(out.plVal, &five);
}

// Source and destination may be one VARIANT, so the new value must be complete before the old one
// is freed.
TEST(VariantChangeType, InPlaceAndFailureKeepsDestination) {
  VARIANT v = Str(u" 12 ");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(v), "I4:12");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(v), "BSTR:12");
  // The case most easily broken: clearing the destination first would free the very string that is
  // to be copied.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK) << "same type in place";
  EXPECT_EQ(Describe(v), "BSTR:12");

  VARIANT bad = Str(u"abc");
  EXPECT_EQ(VariantChangeType(&v, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
  // v held a string before the call, so this also shows that the destination is not cleared ahead
  // of a conversion that may fail.
  EXPECT_EQ(Describe(v), "BSTR:12") << "the old value stays on failure";
  EXPECT_EQ(VariantChangeType(&bad, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
  // In place the source is at stake as well: the string has to survive its own failed conversion.
  EXPECT_EQ(Describe(bad), "BSTR:abc");
  VariantClear(&bad);
  VariantClear(&v);

  // A null destination and a null source are both refused with E_INVALIDARG; the second is tried
  // through the Ex form.
  EXPECT_EQ(VariantChangeType(nullptr, &v, 0, VT_I4), E_INVALIDARG);
  EXPECT_EQ(VariantChangeTypeEx(&v, nullptr, LOCALE_USER_DEFAULT, 0, VT_I4), E_INVALIDARG);
}

// An object is converted in two steps: its default property is fetched through Invoke, then that
// value is converted to the target. Here the string "42" becomes 42. The second half covers
// changes between interface types, where the pointer itself is passed on.
TEST(VariantChangeType, ObjectsReadTheirDefaultValue) {
  oleauto_test::CountedDispatch object;
  object.value = Str(u"42");
  VARIANT src = Make(VT_DISPATCH), out;
  // Borrowed without AddRef, so src must not be cleared; doing so would take away the test's own
  // reference.
  src.pdispVal = &object;
  VariantInit(&out);

  ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(out), "I4:42");
  ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(out), "BSTR:42");
  VariantClear(&out);
  // VARIANT_NOVALUEPROP forbids reading the default property, and an object pointer by itself has
  // no number.
  EXPECT_EQ(VariantChangeType(&out, &src, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);

  // A value that is itself an object is not read again.
  VariantClear(&object.value);
  object.value.vt = VT_DISPATCH;
  object.value.pdispVal = &object;
  // The object now holds itself, and this is the reference that value owns. Reading the default
  // property again and again would never end, so one read has to be the limit.
  object.AddRef();
  EXPECT_EQ(VariantChangeType(&out, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
  // Breaks the loop and brings the count back to 1, on which the checks below are based.
  VariantClear(&object.value);

  // VT_DISPATCH <-> VT_UNKNOWN through QueryInterface, counted.
  ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.vt, VT_UNKNOWN);
  EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&object));
  // One reference is the test's, the other is held by out.
  EXPECT_EQ(object.refs, 2u);
  ASSERT_EQ(VariantChangeType(&out, &out, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(out.vt, VT_DISPATCH);
  // Unchanged in place: QueryInterface adds a reference for the new pointer, and the one held by
  // the old pointer is released.
  EXPECT_EQ(object.refs, 2u);
  VariantClear(&out);
  EXPECT_EQ(object.refs, 1u);

  VARIANT nothing = Make(VT_UNKNOWN);
  // A null pointer has no interface to ask, so it converts to a null pointer of the other type and
  // succeeds.
  ASSERT_EQ(VariantChangeType(&out, &nothing, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(out.pdispVal, nullptr);
  VARIANT none = Make(VT_DISPATCH);
  // Asking for a number is different: without an object there is no default value to read.
  EXPECT_EQ(VariantChangeType(&out, &none, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

}  // namespace
