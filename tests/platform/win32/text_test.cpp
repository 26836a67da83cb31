// Text conversion, string comparison, wide formatting and scanning, and path splitting.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform.h"

namespace {

// Checks the Win32-style text functions that platform.h declares over char16_t strings: conversion
// to and from UTF-8, comparison, formatting, scanning and path splitting. The conversion and path
// tests walk tables of cases in a loop, while the others call the functions directly with literal
// arguments. Results come back through the return value, the caller's buffer and an error code,
// and many checks look at more than one of these. The last error and errno outlive a call, so
// several tests reset them first to show that the call under test set the code.
TEST(Win32MultiByteToWideChar, ConvertsSizesAndReplacesInvalidSequences) {
  // Replacement counts follow the valid beginning of a sequence. E2 82 before 'z' is a good start
  // cut short, so it gives one U+FFFD, while ED A0 80 already fails at A0 and gives one for each
  // of its three bytes.
  struct Case {
    const char* name;
    std::string input;
    DWORD flags;
    std::u16string expected;  // empty with an error below
    DWORD error;
  } cases[] = {
      {"ascii", "abc", 0, u"abc", 0},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 0, u"\u00E9\u20AC\U0001F600", 0},
      {"stray continuation", "a\x80z", 0, u"a\uFFFDz", 0},
      {"truncated sequence is one replacement", "a\xE2\x82z", 0, u"a\uFFFDz", 0},
      {"overlong", "\xC0\xAF", 0, u"\uFFFD\uFFFD", 0},
      {"encoded surrogate", "\xED\xA0\x80", 0, u"\uFFFD\uFFFD\uFFFD", 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, u"\uFFFD\uFFFD\uFFFD\uFFFD", 0},
      {"truncated at the end", "ab\xF0\x9F", 0, u"ab\uFFFD", 0},
      {"strict", "a\x80", MB_ERR_INVALID_CHARS, u"", ERROR_NO_UNICODE_TRANSLATION},
      {"strict and valid", "\xC3\xA9", MB_ERR_INVALID_CHARS, u"\u00E9", 0},
  };
  for (const Case& c : cases) {
    const int length = static_cast<int>(c.input.size());
    SetLastError(0);
    // A null output with size 0 asks for the needed length. Failure returns 0, which equals the
    // size of the empty expected text in the error rows, so one comparison serves both kinds of
    // row.
    const int needed = MultiByteToWideChar(CP_UTF8, c.flags, c.input.data(), length, nullptr, 0);
    EXPECT_EQ(needed, static_cast<int>(c.expected.size())) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    if (c.error != 0) continue;
    char16_t out[16];
    // The length was measured with CP_UTF8 and the text is converted with CP_ACP, so the two code
    // pages must agree, flags included. A mismatch ends the test because needed is used as a
    // length next.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, c.flags, c.input.data(), length, out, 16), needed) << c.name;
    EXPECT_EQ(std::u16string(out, static_cast<size_t>(needed)), c.expected) << c.name;
  }
}

TEST(Win32MultiByteToWideChar, LengthsBuffersAndBadArguments) {
  char16_t out[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3) << "-1 counts the NUL";
  // Three units are just enough for 'a', 'b' and the NUL that a length of -1 includes.
  EXPECT_EQ(MultiByteToWideChar(CP_THREAD_ACP, 0, "ab", -1, out, 3), 3);
  EXPECT_EQ(std::u16string(out), u"ab");
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The four bytes are one character, U+1F600, but it takes a surrogate pair in UTF-16, so half of
  // it would fit and the call must fail instead.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, out, 1), 0) << "a pair needs two units";
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // Each row spoils one argument of an otherwise valid call, so the expected error can be traced
  // to that argument.
  const struct {
    UINT codePage;
    DWORD flags;
    const char* input;
    int length;
    char16_t* output;
    int size;
    DWORD error;
  } bad[] = {
      {CP_UTF8, 0, nullptr, 3, out, 8, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, "abc", 0, out, 8, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, "abc", -2, out, 8, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, "abc", 3, nullptr, 8, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, "abc", 3, out, -1, ERROR_INVALID_PARAMETER},
      {CP_UTF8, MB_PRECOMPOSED, "abc", 3, out, 8, ERROR_INVALID_FLAGS},
      {1252, 0, "abc", 3, out, 8, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : bad) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.input, c.length, c.output, c.size), 0);
    EXPECT_EQ(GetLastError(), c.error) << c.codePage << " " << c.length;
  }
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "a", 1, out, 8), 1) << "ANSI pages take the legacy flags";
}

TEST(Win32WideCharToMultiByte, ConvertsAndReplacesLoneSurrogates) {
  // The two outputs differ just for lone surrogates: UTF-8 writes EF BF BD, the ANSI page writes
  // '?'. The loop relies on that difference to predict the default-character flag.
  struct Case {
    const char* name;
    std::u16string input;
    std::string utf8;  // CP_UTF8
    std::string ansi;  // CP_ACP with the default character
  } cases[] = {
      {"ascii", u"abc", "abc", "abc"},
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"lone high", u"a\xD800z", "a\xEF\xBF\xBDz", "a?z"},
      {"lone low", u"\xDC00", "\xEF\xBF\xBD", "?"},
      {"high at the end", u"x\xD83D", "x\xEF\xBF\xBD", "x?"},
      {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", "??"},
  };
  for (const Case& c : cases) {
    const int length = static_cast<int>(c.input.size());
    char out[16];
    int n = WideCharToMultiByte(CP_UTF8, 0, c.input.data(), length, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(n, static_cast<int>(c.utf8.size())) << c.name;
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, c.input.data(), length, out, 16, nullptr, nullptr), n);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.utf8) << c.name;
    // -1 is neither TRUE nor FALSE, so a call that leaves the flag alone fails the check below.
    BOOL usedDefault = -1;
    n = WideCharToMultiByte(CP_ACP, 0, c.input.data(), length, out, 16, nullptr, &usedDefault);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.ansi) << c.name;
    // The flag must be 1 where the expected texts differ, as for "a?z", and 0 where they match, as
    // for the valid pair.
    EXPECT_EQ(usedDefault, c.ansi != c.utf8) << c.name;
  }
  SetLastError(0);
  // With the strict flag a lone surrogate fails even when only the size is asked for.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xD800", 1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(Win32WideCharToMultiByte, LengthsBuffersAndBadArguments) {
  char out[8];
  // U+00E9 takes the two bytes C3 A9, and the length of -1 adds the NUL. The two-byte buffer below
  // therefore has room for the character but not for its terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, out, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  BOOL used = FALSE;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, nullptr, &used), 0) << "CP_UTF8 takes no default";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 0, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, nullptr, 1, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", 1, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  // The caller's default character takes the place of '?' and counts as one byte.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\xD800", 1, out, 8, "#", nullptr), 1);
  EXPECT_EQ(out[0], '#');
}

TEST(Win32StringCompare, OrdinalAndCaseInsensitive) {
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_LT(lstrcmpW(u"abc", u"abd"), 0);
  EXPECT_GT(lstrcmpW(u"abc", u"ab"), 0);
  // Null sorts before the empty string and equals itself, although lstrlenW gives 0 for it.
  EXPECT_LT(lstrcmpW(nullptr, u""), 0);
  EXPECT_EQ(lstrcmpW(nullptr, nullptr), 0);
  EXPECT_EQ(lstrcmpiW(u"Stra\u00DFe \u00C4", u"STRA\u00DFE \u00E4"), 0);
  EXPECT_EQ(_wcsicmp(u"Hello", u"hELLO"), 0);
  EXPECT_LT(_wcsicmp(u"a", u"B"), 0);
  // '_' is 0x5F, between 'A' (0x41) and 'a' (0x61), so folding to upper case would reverse this
  // result.
  EXPECT_LT(_wcsicmp(u"_", u"A"), 0) << "compares lower-case partners ('_' sorts before 'a')";
  EXPECT_EQ(_wcsnicmp(u"HelloX", u"helloY", 5), 0);
  EXPECT_NE(_wcsnicmp(u"HelloX", u"helloY", 6), 0);
  EXPECT_EQ(_wcsicmp(nullptr, u"a"), _NLSCMPERROR);

  // C3 84 and C3 A4 are the UTF-8 forms of an upper-case and a lower-case a-umlaut. Folding single
  // bytes would miss the match, so the comparison has to decode them.
  const auto* upper = reinterpret_cast<const unsigned char*>("DEUTSCH \xC3\x84");
  const auto* lower = reinterpret_cast<const unsigned char*>("deutsch \xC3\xA4");
  EXPECT_EQ(_mbsicmp(upper, lower), 0);
  EXPECT_NE(_mbscmp(upper, lower), 0);
  EXPECT_EQ(_mbscmp(lower, lower), 0);
  EXPECT_LT(_mbscmp(reinterpret_cast<const unsigned char*>("ab"), reinterpret_cast<const unsigned char*>("abc")), 0);
  EXPECT_EQ(_mbsicmp(nullptr, lower), _NLSCMPERROR);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(_stricmp("English", "ENGLISH"), 0);
}

TEST(Win32Swprintf, FormatsLikeTheWideOriginal) {
  char16_t buffer[64];
  // Formats into the shared buffer and returns a copy, so the next call may overwrite it. Each use
  // also checks that the returned count equals the length up to the NUL.
  auto format = [&](auto... args) {
    const int n = swprintf(buffer, 64, args...);
    EXPECT_EQ(n, lstrlenW(buffer));
    return std::u16string(buffer);
  };
  const char16_t* wide = u"w\u00E9";
  EXPECT_EQ(format(u"%06d", 42), u"000042");
  EXPECT_EQ(format(u"%06d", -42), u"-00042");
  EXPECT_EQ(format(u"%0*d", 5, 7), u"00007");
  EXPECT_EQ(format(u"%-4d|", 7), u"7   |");
  // A negative width taken from an argument means left alignment in its absolute value, the same
  // result as "%-4d".
  EXPECT_EQ(format(u"%*d|", -4, 7), u"7   |");
  EXPECT_EQ(format(u"%+i % d", 3, 4), u"+3  4");
  EXPECT_EQ(format(u"%u %x %X %#x %o", 4000000000u, 255, 255, 255, 8), u"4000000000 ff FF 0xff 10");
  EXPECT_EQ(format(u"%ld %lu %lld %I64d", static_cast<LONG>(-1), static_cast<ULONG>(7), -5000000000LL, 6000000000LL),
            u"-1 7 -5000000000 6000000000");
  // The h sizes cut the argument down before printing: 70000 - 65536 = 4464 and 300 - 256 = 44.
  EXPECT_EQ(format(u"%hd %hhu", 70000, 300), u"4464 44");
  EXPECT_EQ(format(u"%.3f %e", 3.14159, 1500.0), u"3.142 1.500000e+03");
  // Width and precision count UTF-16 units: the text has two, so a width of 5 adds three spaces
  // and a precision of 1 keeps 'w'.
  EXPECT_EQ(format(u"%s|%5s|%-5s|%.1s", wide, wide, wide, wide), u"w\u00E9|   w\u00E9|w\u00E9   |w");
  // In a wide format %S and %hs take narrow text, which is decoded from UTF-8: the bytes C3 A9
  // come out as one unit.
  EXPECT_EQ(format(u"%ls %S %hs", wide, "n\xC3\xA9", "n"), u"w\u00E9 n\u00E9 n");
  EXPECT_EQ(format(u"%c%c%hc%3c", u'\u00E9', u'x', 'y', u'z'), u"\u00E9xy  z");
  EXPECT_EQ(format(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  EXPECT_EQ(format(u"100%%"), u"100%");
  EXPECT_EQ(format(u"%s%s%s%04d%s", u"/dir/", u"name", u"_", 7, u".tif"), u"/dir/name_0007.tif");

  int written = -1;
  // %n stores the number of units written so far and adds nothing to the output.
  EXPECT_EQ(format(u"%06d%n", 12, &written), u"000012");
  EXPECT_EQ(written, 6);
}

TEST(Win32Swprintf, TruncatesAndReportsOverflow) {
  // Filled without a NUL, so the terminator read back below must come from swprintf.
  char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(swprintf(buffer, 4, u"%d", 123), 3);
  // Four digits and the NUL need five units. The result is -1, not the length that would have been
  // needed.
  EXPECT_EQ(swprintf(buffer, 4, u"%d", 1234), -1);
  EXPECT_EQ(std::u16string(buffer), u"123") << "truncated and terminated";
  EXPECT_EQ(swprintf(buffer, 0, u"x"), -1);
  EXPECT_EQ(swprintf(nullptr, 4, u"x"), -1);
  EXPECT_EQ(swprintf(buffer, 4, nullptr), -1);
}

TEST(Win32Swprintf, RefusesWidthsAndPrecisionsBeyondInt) {
  char16_t buffer[8] = u"x";
  errno = 0;
  EXPECT_EQ(swprintf(buffer, 8, u"%99999999999d", 1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(buffer[0], 0);
  // 4294967296 is 2 to the 32nd and would wrap to 0 in 32 bits, so it has to be refused while its
  // digits are read.
  EXPECT_EQ(swprintf(buffer, 8, u"ab%.4294967296s", u"c"), -1);
  // A negative width is negated to align left, but INT_MIN has no positive counterpart in int.
  EXPECT_EQ(swprintf(buffer, 8, u"%*d", INT_MIN, 1), -1);
}

TEST(Win32Swscanf, ScansLikeTheWideOriginal) {
  int a = 0, b = 0, c = 0, n = 0;
  unsigned u = 0;
  long long big = 0;
  short s = 0;
  double d = 0;
  float f = 0;
  char16_t text[16] = {}, more[16] = {};
  char narrow[16] = {};

  EXPECT_EQ(swscanf(u"  42 -7 0x1f", u"%d %d %i", &a, &b, &c), 3);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(b, -7);
  EXPECT_EQ(c, 31);
  // The width of 6 takes "000123" and leaves "rest". Leading zeros do not make %d octal, so the
  // value is 123.
  EXPECT_EQ(swscanf(u"000123rest", u"%6d%n", &a, &n), 1) << "%n is not counted";
  EXPECT_EQ(a, 123);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(swscanf(u"ff 777 9000000000 -3", u"%x %o %lld %hd", &u, &c, &big, &s), 4);
  EXPECT_EQ(u, 255u);
  EXPECT_EQ(c, 0777);
  EXPECT_EQ(big, 9000000000LL);
  EXPECT_EQ(s, -3);
  EXPECT_EQ(swscanf(u"w\u00E9rd next", u"%s %3s", text, more), 2);
  EXPECT_EQ(std::u16string(text), u"w\u00E9rd");
  EXPECT_EQ(std::u16string(more), u"nex");
  EXPECT_EQ(swscanf(u"\u00E9t\u00E9", u"%hs", narrow), 1);
  EXPECT_STREQ(narrow, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(swscanf(u"abc123", u"%[a-c]%d", text, &a), 2);
  EXPECT_EQ(std::u16string(text), u"abc");
  // The starred set consumes "key" without storing or counting it, so just "value" counts.
  EXPECT_EQ(swscanf(u"key=value;", u"%*[^=]=%[^;]", text), 1);
  EXPECT_EQ(std::u16string(text), u"value");
  // Marks the units so that the third '#' shows nothing was written past the two that %2c reads.
  more[0] = more[1] = more[2] = u'#';
  EXPECT_EQ(swscanf(u"xy", u"%2c", more), 1);
  EXPECT_EQ(std::u16string(more, 3), u"xy#") << "%c stores no NUL";
  EXPECT_EQ(swscanf(u"2.5 1e3", u"%lf %f", &d, &f), 2);
  EXPECT_DOUBLE_EQ(d, 2.5);
  EXPECT_FLOAT_EQ(f, 1000.0f);
  EXPECT_EQ(swscanf(u"10%", u"%d%%", &a), 1);

  EXPECT_EQ(swscanf(u"12 abc", u"%d %d", &a, &b), 1) << "a matching failure stops the scan";
  // Input that is present but does not match gives 0. Input that runs out before any conversion
  // gives -1, also when it held just spaces, as below.
  EXPECT_EQ(swscanf(u"x", u"%d", &a), 0);
  EXPECT_EQ(swscanf(u"", u"%d", &a), -1) << "input ends before the first conversion";
  EXPECT_EQ(swscanf(u"   ", u"%s", text), -1);
  EXPECT_EQ(swscanf(u"5", u"%d %d", &a, &b), 1);
  EXPECT_EQ(swscanf(nullptr, u"%d", &a), -1);
}

TEST(Win32SplitPath, SplitsPosixPaths) {
  // The directory keeps its trailing slash, and the extension starts at the last dot of the final
  // component. So "page.tar.gz" gives ".gz", the dot in "/data/v1.2/readme" is ignored, and
  // ".profile" is all extension.
  struct Case {
    const char16_t* path;
    const char16_t* dir;
    const char16_t* name;
    const char16_t* ext;
  } cases[] = {
      {u"/data/scans/page.tif", u"/data/scans/", u"page", u".tif"},
      {u"page.tar.gz", u"", u"page.tar", u".gz"},
      {u"/data/v1.2/readme", u"/data/v1.2/", u"readme", u""},
      {u"/data/", u"/data/", u"", u""},
      {u".profile", u"", u"", u".profile"},
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    // The drive starts as 'x' because a POSIX path has none and the call must still write an empty
    // string there.
    char16_t drive[3] = {u'x'}, dir[256], name[256], ext[256];
    ASSERT_EQ(_wsplitpath_s(c.path, drive, 3, dir, 256, name, 256, ext, 256), 0) << tav::ToUtf8(c.path);
    EXPECT_EQ(drive[0], 0);
    EXPECT_EQ(std::u16string(dir), c.dir);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(std::u16string(ext), c.ext);
  }
  char16_t name[256], ext[4] = {u'x'};
  EXPECT_EQ(_wsplitpath_s(u"/a/b.c", nullptr, 0, nullptr, 0, name, 256, nullptr, 0), 0) << "parts may be skipped";
  EXPECT_EQ(std::u16string(name), u"b");
  // ".long" with its NUL needs six units and ext holds four. The name "b" would fit, but it is
  // emptied as well.
  EXPECT_EQ(_wsplitpath_s(u"/a/b.long", nullptr, 0, nullptr, 0, name, 256, ext, 4), ERANGE);
  EXPECT_EQ(name[0], 0) << "every part is cleared";
  EXPECT_EQ(ext[0], 0);
  EXPECT_EQ(_wsplitpath_s(nullptr, nullptr, 0, nullptr, 0, name, 256, nullptr, 0), EINVAL);
  EXPECT_EQ(_wsplitpath_s(u"/a", nullptr, 3, nullptr, 0, name, 256, nullptr, 0), EINVAL) << "a size without a buffer";
}

}  // namespace
