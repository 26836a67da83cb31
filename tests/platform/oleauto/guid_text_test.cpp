// GUID text: formatting and parsing in the braced registry form.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"

namespace {

// Checks the conversion of GUIDs to and from braced text, using one sample value for both
// directions. Formatting is tested into a caller's buffer and into allocated strings, which the
// test frees with CoTaskMemFree. Parsing is tested with mixed case, null text and a table of
// malformed strings, where the two parsers report different errors for the same input.
constexpr GUID kSample = tav::MakeGuid("00c69b14-ff9e-4709-b197-8a87b9f57154");

TEST(GuidText, FormatsBracedUpperCase) {
  OLECHAR buf[39];
  // 32 digits, 4 hyphens and 2 braces make 38 characters, and the NUL makes 39. The returned count
  // includes the NUL.
  ASSERT_EQ(StringFromGUID2(kSample, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{00C69B14-FF9E-4709-B197-8A87B9F57154}");
  EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0) << "no room for the NUL";

  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"{00C69B14-FF9E-4709-B197-8A87B9F57154}");
  CoTaskMemFree(text);
  ASSERT_EQ(StringFromIID(IID_IDispatch, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"{00020400-0000-0000-C000-000000000046}");
  CoTaskMemFree(text);
}

TEST(GuidText, ParsesAnyCase) {
  GUID g{};
  ASSERT_EQ(CLSIDFromString(u"{00c69b14-FF9E-4709-b197-8A87B9F57154}", &g), S_OK);
  EXPECT_EQ(g, kSample);
  ASSERT_EQ(IIDFromString(u"{00020400-0000-0000-c000-000000000046}", &g), S_OK);
  EXPECT_EQ(g, IID_IDispatch);
  // Null text is accepted and means GUID_NULL; g still holds IID_IDispatch here, so the zeros are
  // really written.
  ASSERT_EQ(CLSIDFromString(nullptr, &g), S_OK);
  EXPECT_EQ(g, GUID_NULL);
}

TEST(GuidText, RefusesMalformedText) {
  const char16_t* bad[] = {
      u"",
      u"00C69B14-FF9E-4709-B197-8A87B9F57154",     // no braces
      u"{00C69B14-FF9E-4709-B197-8A87B9F5715}",    // one digit short
      u"{00C69B14-FF9E-4709-B197-8A87B9F571544}",  // one digit long
      u"{00C69B14-FF9E-4709-B197-8A87B9F57154}x",  // trailing text
      u"{00C69B14-FF9E-4709-B197-8A87B9F5715G}",   // not a hex digit
      u"{00C69B14+FF9E-4709-B197-8A87B9F57154}",   // wrong separator
      u"{00C69B14-FF9E-4709-B1978-A87B9F57154}",   // separator misplaced
  };
  for (const char16_t* text : bad) {
    // Set afresh on each pass, so a parser that wrote part of a GUID before failing would show up
    // below.
    GUID g = kSample;
    EXPECT_EQ(CLSIDFromString(text, &g), CO_E_CLASSSTRING);
    EXPECT_EQ(IIDFromString(text, &g), E_INVALIDARG);
    EXPECT_EQ(g, kSample) << "left unchanged";
  }
  EXPECT_EQ(CLSIDFromString(u"{00C69B14-FF9E-4709-B197-8A87B9F57154}", nullptr), E_INVALIDARG);
}

}  // namespace
