// BSTR allocation, lengths, null-as-empty, comparison and concatenation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform.h"

namespace {

// Takes the length from the string's own prefix, so embedded NUL characters are kept in the copy.
std::u16string Text(BSTR b) { return std::u16string(b, SysStringLen(b)); }

TEST(Bstr, LengthsOfEachAllocator) {
  // A character takes two bytes and an odd byte is not counted as one: 3 bytes give 1 character
  // and 7 give 3.
  struct Case {
    const char* name;
    BSTR value;
    UINT chars;
    UINT bytes;
  } cases[] = {
      {"string", SysAllocString(u"abc"), 3, 6},
      {"empty string", SysAllocString(u""), 0, 0},
      {"counted with embedded NUL", SysAllocStringLen(u"ab\0cd", 5), 5, 10},
      {"counted without source", SysAllocStringLen(nullptr, 4), 4, 8},
      {"odd byte length", SysAllocStringByteLen("abc", 3), 1, 3},
      {"byte length without source", SysAllocStringByteLen(nullptr, 7), 3, 7},
      {"null", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SysStringLen(c.value), c.chars);
    EXPECT_EQ(SysStringByteLen(c.value), c.bytes);
    if (c.value != nullptr) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(c.value);
      EXPECT_EQ(bytes[c.bytes], 0) << "a NUL character follows the bytes";
      EXPECT_EQ(bytes[c.bytes + 1], 0);
    }
    SysFreeString(c.value);
  }
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  // 0x80000000 characters would need 0x100000000 bytes, one more than a 32-bit length can hold.
  // The size must be refused before the source is read.
  EXPECT_EQ(SysAllocStringLen(u"x", 0x80000000u), nullptr) << "byte length beyond 32 bits";
}

TEST(Bstr, OddByteLengthIsKeptAndDoubleTerminated) {
  BSTR b = SysAllocStringByteLen("abc", 3);
  const auto* bytes = reinterpret_cast<const unsigned char*>(b);
  EXPECT_EQ(std::memcmp(bytes, "abc", 3), 0);
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(bytes[4], 0);
  // A copy through a variant keeps the exact byte length.
  VARIANT v{}, copy{};
  v.vt = VT_BSTR;
  v.bstrVal = b;
  // The variant now owns b and the copy owns its own string, so the two VariantClear calls free
  // both and b is not freed separately.
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_NE(copy.bstrVal, b);
  EXPECT_EQ(SysStringByteLen(copy.bstrVal), 3u);
  EXPECT_EQ(std::memcmp(copy.bstrVal, "abc", 3), 0);
  VariantClear(&copy);
  VariantClear(&v);
}

TEST(Bstr, ReallocateReplacesEvenFromItself) {
  BSTR b = SysAllocString(u"hello world");
  // The source points into the string being replaced, so its text must be taken before the old
  // memory is given up. Offset 6 skips "hello ".
  ASSERT_TRUE(SysReAllocString(&b, b + 6));
  EXPECT_EQ(Text(b), u"world");
  ASSERT_TRUE(SysReAllocStringLen(&b, b, 3));
  EXPECT_EQ(Text(b), u"wor");
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  // A null source leaves an empty string, not a null pointer.
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 0u);
  SysFreeString(b);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
  SysFreeString(nullptr);
}

// Growing a string from itself keeps its text; shrinking it reuses its memory.
TEST(Bstr, ReallocateFromItselfGrowsAndShrinks) {
  BSTR b = SysAllocString(u"abc");
  ASSERT_TRUE(SysReAllocStringLen(&b, b, 40));
  ASSERT_EQ(SysStringLen(b), 40u);
  EXPECT_EQ(std::u16string(b, 3), u"abc");
  EXPECT_EQ(b[40], 0);
  // The source starts one character in, so "bc" must move to the front even though the string
  // grows to 60 characters.
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 1, 60));  // from inside: what follows is kept
  EXPECT_EQ(std::u16string(b, 2), u"bc");
  EXPECT_EQ(SysStringLen(b), 60u);
  BSTR before = b;
  // The request is shorter than the present 60 characters, so the pointer must not change and a
  // new terminator is written after the second character.
  ASSERT_TRUE(SysReAllocStringLen(&b, b, 2));
  EXPECT_EQ(b, before);
  EXPECT_EQ(Text(b), u"bc");
  EXPECT_EQ(b[2], 0);
  SysFreeString(b);
}

// Shrinking keeps the string's memory whatever the source; without a source the text
// stays as far as it goes.
TEST(Bstr, ReallocatingShorterKeepsTheMemory) {
  BSTR b = SysAllocString(u"abcdefgh");
  const BSTR before = b;
  ASSERT_TRUE(SysReAllocStringLen(&b, u"xyz", 3));
  EXPECT_EQ(b, before);
  EXPECT_EQ(Text(b), u"xyz");
  EXPECT_EQ(b[3], 0);
  // Without a source the first two characters of "xyz" remain, and the string is cut after them.
  ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 2));
  EXPECT_EQ(b, before);
  EXPECT_EQ(Text(b), u"xy");
  // At 25 characters this exceeds the original eight, so the string may move and the old pointer
  // is no longer compared.
  ASSERT_TRUE(SysReAllocStringLen(&b, u"a longer text than before", 25));
  EXPECT_EQ(Text(b), u"a longer text than before");
  SysFreeString(b);
}

TEST(Bstr, PointersAreAlignedToEightBytes) {
  // The pointer lies just past the length prefix, so the alignment has to hold for the text itself
  // and not only for the block around it. Lengths 0 to 23 cover every remainder modulo 8.
  for (UINT bytes = 0; bytes < 24; ++bytes) {
    BSTR b = SysAllocStringByteLen(nullptr, bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u) << bytes;
    SysFreeString(b);
  }
}

// LCID 0 compares the byte lengths, so an odd trailing byte counts; a locale compares
// whole characters.
TEST(Bstr, CompareWithLcidZeroCountsTheOddByte) {
  BSTR even = SysAllocStringByteLen("ab", 2), odd = SysAllocStringByteLen("abc", 3),
       other = SysAllocStringByteLen("abd", 3);
  // The first two bytes agree, so the length decides: 2 against 3.
  EXPECT_EQ(VarBstrCmp(even, odd, 0, 0), VARCMP_LT);
  EXPECT_EQ(VarBstrCmp(odd, even, 0, 0), VARCMP_GT);
  EXPECT_EQ(VarBstrCmp(odd, other, 0, 0), VARCMP_LT);
  EXPECT_EQ(VarBstrCmp(odd, odd, 0, 0), VARCMP_EQ);
  // Both strings hold one whole character made of the same two bytes, so the third byte is left
  // out and they are equal.
  EXPECT_EQ(VarBstrCmp(even, odd, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
  for (BSTR s : {even, odd, other}) SysFreeString(s);
}

TEST(Bstr, CompareTable) {
  struct Case {
    const char16_t* left;  // null stands for a null BSTR
    const char16_t* right;
    ULONG flags;
    HRESULT expected;
  } cases[] = {
      {nullptr, u"", 0, VARCMP_EQ},
      {nullptr, nullptr, 0, VARCMP_EQ},
      {nullptr, u"a", 0, VARCMP_LT},
      {u"a", nullptr, 0, VARCMP_GT},
      {u"abc", u"abc", 0, VARCMP_EQ},
      {u"abc", u"abd", 0, VARCMP_LT},
      {u"abc", u"ab", 0, VARCMP_GT},
      {u"Abc", u"abc", 0, VARCMP_LT},
      {u"Abc", u"abc", NORM_IGNORECASE, VARCMP_EQ},
      {u"ABD", u"abc", NORM_IGNORECASE, VARCMP_GT},
      {u"\u00C4RGER", u"\u00E4rger", NORM_IGNORECASE, VARCMP_EQ},
      {u"\u0416", u"\u0436", NORM_IGNORECASE, VARCMP_EQ},
      {u"\u0416", u"\u0436", 0, VARCMP_LT},
  };
  for (const Case& c : cases) {
    // A null row stays null, because SysAllocString returns null for a null source. The table can
    // thus tell a null string from an empty one, and the two must compare as equal.
    BSTR l = SysAllocString(c.left), r = SysAllocString(c.right);
    EXPECT_EQ(VarBstrCmp(l, r, LOCALE_USER_DEFAULT, c.flags), c.expected)
        << "left=" << (c.left ? "text" : "null") << " flags=" << c.flags;
    SysFreeString(l);
    SysFreeString(r);
  }
}

TEST(Bstr, CompareCountsEmbeddedNuls) {
  BSTR a = SysAllocStringLen(u"a\0b", 3), b = SysAllocStringLen(u"a\0c", 3), c = SysAllocString(u"a");
  // A comparison that stopped at the NUL would call these equal. The one below has equal text up
  // to there, and the longer string is the greater.
  EXPECT_EQ(VarBstrCmp(a, b, 0, 0), VARCMP_LT);
  EXPECT_EQ(VarBstrCmp(a, c, 0, 0), VARCMP_GT);
  SysFreeString(a);
  SysFreeString(b);
  SysFreeString(c);
}

TEST(Bstr, ConcatenateTreatsNullAsEmpty) {
  BSTR a = SysAllocString(u"foo"), b = SysAllocStringLen(u"\0bar", 4), out = nullptr;
  ASSERT_EQ(VarBstrCat(a, b, &out), S_OK);
  // Three characters and four make seven, with the NUL of the second string kept in the middle.
  EXPECT_EQ(Text(out), std::u16string(u"foo\0bar", 7));
  SysFreeString(out);
  ASSERT_EQ(VarBstrCat(nullptr, nullptr, &out), S_OK);
  // Joining two nulls still allocates a string, which the caller has to free.
  EXPECT_NE(out, nullptr);
  EXPECT_EQ(SysStringLen(out), 0u);
  SysFreeString(out);
  EXPECT_EQ(VarBstrCat(a, b, nullptr), E_INVALIDARG);
  SysFreeString(a);
  SysFreeString(b);
}

}  // namespace
