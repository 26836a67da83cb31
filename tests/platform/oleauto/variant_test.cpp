// VARIANT clear, copy and dereferencing copy: ownership of strings, objects, arrays, records.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "test_objects.h"

namespace {

using oleauto_test::CountedDispatch;
using oleauto_test::MakeStrings;
using oleauto_test::Person;
using oleauto_test::PersonRecordInfo;

// Takes the length stored with the BSTR, so embedded nulls are compared as well.
std::u16string Text(BSTR b) { return std::u16string(b, SysStringLen(b)); }

TEST(Variant, ClearReleasesWhatItOwns) {
  CountedDispatch object;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = &object;
  // The reference that v owns and that VariantClear must give back.
  object.AddRef();
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(object.refs, 1u);

  v.vt = VT_ARRAY | VT_BSTR;  // string array: freed deeply (AddressSanitizer checks)
  v.parray = MakeStrings({u"a", u"b"});
  EXPECT_EQ(VariantClear(&v), S_OK);

  // A by-reference variant owns nothing.
  BSTR kept = SysAllocString(u"kept");
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = &kept;
  // Succeeds and leaves the string alone, as the next check reads it and the test frees it itself.
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(Text(kept), u"kept");
  SysFreeString(kept);

  v.vt = VT_VARIANT;
  // VT_VARIANT is valid only with VT_BYREF or VT_ARRAY; alone it is refused like the unknown type
  // number below.
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  v.vt = 0x7F;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

// Clearing changes the type alone: the value bits stay as they were.
TEST(Variant, ClearSetsTheTypeAndLeavesTheValueBits) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = 1234;
  // Set to show that the reserved words are left alone too.
  v.wReserved1 = 7;
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(v.lVal, 1234);
  EXPECT_EQ(v.wReserved1, 7);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"freed");
  // Keeps the address for comparison only. The memory is gone after VariantClear, so neither
  // pointer may be followed.
  const BSTR freed = v.bstrVal;
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(v.bstrVal, freed);  // freed, but the bits are not cleared
}

TEST(Variant, ClearRefusesALockedArrayAndKeepsIt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_I4;
  v.parray = SafeArrayCreateVector(VT_I4, 0, 2);
  ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
  // A lock means that someone may hold a pointer into the data, so the array is not freed.
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
  // Without this the second VariantClear would fail as well and the array would leak. That it
  // succeeds shows that the refused call did no damage.
  SafeArrayUnlock(v.parray);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

// dst is passed on from one part to the next without always being cleared, since VariantCopy frees
// what it finds there.
TEST(Variant, CopyIsDeep) {
  CountedDispatch object;
  VARIANT src, dst;
  VariantInit(&src);
  VariantInit(&dst);

  src.vt = VT_BSTR;
  src.bstrVal = SysAllocString(u"text");
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  EXPECT_NE(dst.bstrVal, src.bstrVal);
  EXPECT_EQ(Text(dst.bstrVal), u"text");
  VariantClear(&src);

  src.vt = VT_UNKNOWN;
  // Borrowed without AddRef. src is given a new type and value further down instead of being
  // cleared, which would release a reference it does not own.
  src.punkVal = &object;
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK) << "the old string in dst is freed";
  // Objects are shared, not duplicated: the copy is the same pointer with one more reference.
  EXPECT_EQ(object.refs, 2u);
  VariantClear(&dst);
  EXPECT_EQ(object.refs, 1u);

  src.vt = VT_ARRAY | VT_BSTR;
  src.parray = MakeStrings({u"x"});
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  EXPECT_NE(dst.parray, src.parray);
  BSTR a, b;
  LONG i = 0;
  // SafeArrayGetElement hands out a new copy of the string, so a and b are freed here, apart from
  // the arrays.
  SafeArrayGetElement(src.parray, &i, &a);
  SafeArrayGetElement(dst.parray, &i, &b);
  EXPECT_EQ(Text(b), u"x");
  SysFreeString(a);
  SysFreeString(b);
  VariantClear(&dst);
  VariantClear(&src);

  src.vt = 15;
  EXPECT_EQ(VariantCopy(&dst, &src), DISP_E_BADVARTYPE);
  // dst was cleared before, so VT_EMPTY shows that the refused copy wrote nothing to it.
  EXPECT_EQ(dst.vt, VT_EMPTY);
}

TEST(Variant, CopyOfARecordGoesThroughItsRecordInfo) {
  PersonRecordInfo info;
  // Lives on the stack, with src merely pointing at it. src is therefore not cleared; the record
  // is cleaned up by RecordClear at the end.
  Person person{SysAllocString(u"Ada"), MakeStrings({u"A"}), 36};
  VARIANT src, dst;
  VariantInit(&src);
  VariantInit(&dst);
  src.vt = VT_RECORD;
  src.pvRecord = &person;
  src.pRecInfo = &info;
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  ASSERT_NE(dst.pvRecord, &person);
  const auto* copy = static_cast<const Person*>(dst.pvRecord);
  EXPECT_EQ(Text(copy->name), u"Ada");
  EXPECT_NE(copy->nicknames, person.nicknames);
  EXPECT_EQ(copy->age, 36);
  // The copy holds its own reference to the record info, because it needs it later to clear the
  // record.
  EXPECT_EQ(info.refs, 2u);
  ASSERT_EQ(VariantClear(&dst), S_OK);  // clears the copy and frees its memory
  EXPECT_EQ(info.clears, 1);
  EXPECT_EQ(info.refs, 1u);
  // Comes after the checks, as this call raises clears to 2.
  info.RecordClear(&person);
}

// ref is reassigned without being cleared, because a by-reference VARIANT owns nothing. out is not
// cleared in between either: VariantCopyInd frees the value of the step before.
TEST(Variant, CopyIndDereferences) {
  LONG number = 9;
  BSTR text = SysAllocString(u"by ref");
  SAFEARRAY* array = MakeStrings({u"e"});
  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_BSTR;
  inner.bstrVal = SysAllocString(u"inner");

  VARIANT ref, out;
  VariantInit(&out);
  VariantInit(&ref);

  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &number;
  ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 9);

  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_NE(out.bstrVal, text);
  EXPECT_EQ(Text(out.bstrVal), u"by ref");

  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &inner;
  ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
  // The result takes the type of the inner VARIANT, not VT_VARIANT, and the string is a copy.
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(Text(out.bstrVal), u"inner");
  EXPECT_NE(out.bstrVal, inner.bstrVal);

  ref.vt = VT_BYREF | VT_ARRAY | VT_BSTR;
  ref.pparray = &array;
  ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
  EXPECT_EQ(out.vt, VT_ARRAY | VT_BSTR);
  EXPECT_NE(out.parray, array);
  VariantClear(&out);

  // In place: the reference becomes an owned copy.
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  // The pointer to text has to be read before ref is overwritten. From here on ref owns memory and
  // needs the VariantClear below.
  ASSERT_EQ(VariantCopyInd(&ref, &ref), S_OK);
  EXPECT_EQ(ref.vt, VT_BSTR);
  EXPECT_NE(ref.bstrVal, text);
  VariantClear(&ref);

  // A reference to a reference is refused, as is a null reference.
  VARIANT nested;
  VariantInit(&nested);
  nested.vt = VT_BYREF | VT_I4;
  nested.plVal = &number;
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &nested;
  // Just one level is followed: ref points to a VARIANT that is itself by reference. nested and
  // ref own nothing, so neither is cleared.
  EXPECT_EQ(VariantCopyInd(&out, &ref), E_INVALIDARG);
  ref.pvarVal = nullptr;
  EXPECT_EQ(VariantCopyInd(&out, &ref), E_INVALIDARG);

  // The originals are still the test's to free, since each step above worked on copies.
  SysFreeString(text);
  SafeArrayDestroy(array);
  VariantClear(&inner);
}

}  // namespace
