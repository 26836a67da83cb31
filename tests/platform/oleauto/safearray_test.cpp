// Safe arrays: descriptor layout and flags, bounds and indexing, deep destroy/copy, locks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform.h"
#include "test_objects.h"

namespace {

using oleauto_test::CountedDispatch;
using oleauto_test::MakeStrings;
using oleauto_test::Person;
using oleauto_test::PersonRecordInfo;

// Checks the safe array functions: how descriptors are laid out in memory, how indexes map to
// data, and who owns the elements. Tests create arrays of plain values, strings, interfaces,
// variants and records, then read both the API's answers and the raw descriptor. Ownership is
// followed through the reference counts of CountedDispatch and PersonRecordInfo and the latter's
// count of RecordClear calls. Putting, getting and copying make separate copies or references, so
// each test frees its own values as well as the array.
std::u16string Text(BSTR b) { return std::u16string(b, SysStringLen(b)); }

// Start of the 16 bytes in front of the descriptor. An IID fills them, while a VARTYPE takes only
// the last 4.
const uint8_t* Hidden(SAFEARRAY* psa) { return reinterpret_cast<const uint8_t*>(psa) - 16; }

TEST(SafeArray, FeaturesAndHiddenHeaderFollowTheElementType) {
  struct Case {
    VARTYPE vt;
    USHORT features;
    ULONG elementSize;
  } cases[] = {
      {VT_UI1, FADF_HAVEVARTYPE, 1},
      {VT_I4, FADF_HAVEVARTYPE, 4},
      {VT_R8, FADF_HAVEVARTYPE, 8},
      {VT_BSTR, FADF_HAVEVARTYPE | FADF_BSTR, sizeof(BSTR)},
      {VT_VARIANT, FADF_HAVEVARTYPE | FADF_VARIANT, sizeof(VARIANT)},
      {VT_UNKNOWN, FADF_HAVEIID | FADF_UNKNOWN, sizeof(IUnknown*)},
      {VT_DISPATCH, FADF_HAVEIID | FADF_DISPATCH, sizeof(IDispatch*)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    // The same element type is made in two ways; the only difference expected in the flags is
    // FADF_CREATEVECTOR.
    const SAFEARRAYBOUND three{3, 0};
    SAFEARRAY* created = SafeArrayCreate(c.vt, 1, const_cast<SAFEARRAYBOUND*>(&three));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->fFeatures, c.features);
    EXPECT_EQ(SafeArrayDestroy(created), S_OK);
    SAFEARRAY* psa = SafeArrayCreateVector(c.vt, 0, 3);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(psa->fFeatures, c.features | FADF_CREATEVECTOR);
    EXPECT_EQ(SafeArrayGetElemsize(psa), c.elementSize);
    EXPECT_EQ(SafeArrayGetDim(psa), 1u);
    VARTYPE vt = 0;
    ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, c.vt);
    GUID iid{};
    if (c.features & FADF_HAVEVARTYPE) {
      DWORD stored;
      // Offset 12 of the 16 hidden bytes is 4 bytes before the descriptor. memcpy reads it without
      // assuming a type for that memory.
      std::memcpy(&stored, Hidden(psa) + 12, 4);
      EXPECT_EQ(stored, c.vt) << "VARTYPE 4 bytes before the descriptor";
      EXPECT_EQ(SafeArrayGetIID(psa, &iid), E_INVALIDARG);
    } else {
      std::memcpy(&iid, Hidden(psa), sizeof iid);
      EXPECT_EQ(iid, c.vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch) << "IID 16 bytes before";
      // An interface array begins with the IID of its element type, and it can be replaced later;
      // a typed array has no IID to give.
      ASSERT_EQ(SafeArraySetIID(psa, IID_IStream), S_OK);
      ASSERT_EQ(SafeArrayGetIID(psa, &iid), S_OK);
      EXPECT_EQ(iid, IID_IStream);
    }
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  }
  SAFEARRAYBOUND bound{1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_RECORD, 1, &bound), nullptr) << "a record array needs its record info";
}

TEST(SafeArray, RecordArrayHoldsItsRecordInfo) {
  PersonRecordInfo info;
  SAFEARRAYBOUND bound{2, 0};
  SAFEARRAY* psa = SafeArrayCreateEx(VT_RECORD, 1, &bound, &info);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(psa->fFeatures, FADF_RECORD);
  EXPECT_EQ(psa->cbElements, sizeof(Person));
  IRecordInfo* stored;
  // Steps back by the size of a pointer, so the place depends on the pointer width.
  std::memcpy(&stored, reinterpret_cast<const uint8_t*>(psa) - sizeof stored, sizeof stored);
  EXPECT_EQ(stored, &info) << "IRecordInfo* just before the descriptor";
  // One reference is the test's own and one is held by the array until it is destroyed.
  EXPECT_EQ(info.refs, 2u);
  VARTYPE vt;
  ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_RECORD);
  IRecordInfo* got = nullptr;
  ASSERT_EQ(SafeArrayGetRecordInfo(psa, &got), S_OK);
  EXPECT_EQ(got, &info);
  got->Release();
  ASSERT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(info.refs, 1u);
}

// A record array is made even when its record cannot tell its size: the record info is
// asked once and held once.
TEST(SafeArray, ARecordArrayIsMadeThoughTheSizeIsNotKnown) {
  PersonRecordInfo info;
  // Makes the record info fail when it is asked for the record size.
  info.sizeAnswer = E_FAIL;
  SAFEARRAYBOUND bound{2, 0};
  SAFEARRAY* psa = SafeArrayCreateEx(VT_RECORD, 1, &bound, &info);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(info.sizes, 1);
  EXPECT_EQ(info.refs, 2u);
  EXPECT_EQ(psa->fFeatures, FADF_RECORD);
  ASSERT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(info.refs, 1u);
  // With no size known, destroying the array clears no records, although the bound asks for 2.
  EXPECT_EQ(info.clears, 0);
}

// A copy of a vector is an ordinary array: only the element type's flags.
TEST(SafeArray, ACopyOfAVectorIsNoVector) {
  struct Case {
    VARTYPE vt;
    USHORT features;
  } cases[] = {{VT_UI1, FADF_HAVEVARTYPE}, {VT_BSTR, FADF_HAVEVARTYPE | FADF_BSTR}};
  for (const Case& c : cases) {
    SAFEARRAY* vector = SafeArrayCreateVector(c.vt, 0, 2);
    ASSERT_NE(vector, nullptr);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(vector, &copy), S_OK);
    // The flags are compared exactly, so a FADF_CREATEVECTOR carried over from the source would
    // fail here.
    EXPECT_EQ(copy->fFeatures, c.features) << c.vt;
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(vector), S_OK);
  }
}

TEST(SafeArray, TwoDimensionsFirstIndexFastestWithLowerBounds) {
  // First dimension: 3 elements from -1; second: 2 elements from 5.
  SAFEARRAYBOUND bounds[2] = {{3, -1}, {2, 5}};
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(psa, nullptr);
  // The bounds are stored in reverse of the order passed to SafeArrayCreate, so code that reads
  // rgsabound directly must count from the other end.
  EXPECT_EQ(psa->rgsabound[0].cElements, 2u) << "stored last dimension first";
  EXPECT_EQ(psa->rgsabound[1].cElements, 3u);

  LONG lower, upper;
  ASSERT_EQ(SafeArrayGetLBound(psa, 1, &lower), S_OK);
  // The upper bound is lower + count - 1: -1 + 3 - 1 = 1 for the first dimension and 5 + 2 - 1 = 6
  // for the second.
  ASSERT_EQ(SafeArrayGetUBound(psa, 1, &upper), S_OK);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, 1);
  ASSERT_EQ(SafeArrayGetLBound(psa, 2, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(psa, 2, &upper), S_OK);
  EXPECT_EQ(lower, 5);
  EXPECT_EQ(upper, 6);
  // Dimensions are numbered from 1, so both 0 and 3 lie outside a two-dimensional array.
  EXPECT_EQ(SafeArrayGetLBound(psa, 0, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(psa, 3, &upper), DISP_E_BADINDEX);

  for (LONG j = 5; j <= 6; ++j)
    for (LONG i = -1; i <= 1; ++i) {
      // Indexes are given first dimension first, unlike the stored bounds.
      LONG index[2] = {i, j};
      // Gives each of the six cells its own value, from -5 at {-1, 5} to 16 at {1, 6}, so a
      // swapped index cannot go unnoticed.
      LONG value = 10 * i + j;
      ASSERT_EQ(SafeArrayPutElement(psa, index, &value), S_OK);
    }
  LONG* data;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  // Here i and j count from 0, so the lower bounds are added back in the expected value. The first
  // dimension has 3 elements, so each step of j skips 3.
  for (LONG j = 0; j < 2; ++j)
    for (LONG i = 0; i < 3; ++i) EXPECT_EQ(data[i + 3 * j], 10 * (i - 1) + (j + 5)) << i << "," << j;
  SafeArrayUnaccessData(psa);

  LONG index[2] = {1, 6}, value = 0;
  ASSERT_EQ(SafeArrayGetElement(psa, index, &value), S_OK);
  EXPECT_EQ(value, 16);
  void* where;
  ASSERT_EQ(SafeArrayPtrOfIndex(psa, index, &where), S_OK);
  // Index {1, 6} is 2 past the first lower bound and 1 past the second: 2 + 3 * 1 = 5. The pointer
  // from the earlier access still holds because the array has not been resized since.
  EXPECT_EQ(where, data + 5);

  // Each pair breaks just one bound by one: 2 is above 1, -2 is below -1, 7 is above 6 and 4 is
  // below 5.
  const LONG outside[][2] = {{2, 5}, {-2, 5}, {0, 7}, {0, 4}};
  for (const auto& o : outside) {
    LONG idx[2] = {o[0], o[1]};
    EXPECT_EQ(SafeArrayGetElement(psa, idx, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(psa, idx, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPtrOfIndex(psa, idx, &where), DISP_E_BADINDEX);
  }
  SafeArrayDestroy(psa);
}

TEST(SafeArray, SizesAreCheckedForOverflow) {
  // Three times 2^16 gives 2^48 elements, or 2^50 bytes of VT_I4. A product kept in 32 bits would
  // wrap to 0 and look like an empty array.
  SAFEARRAYBOUND huge[3] = {{0x10000, 0}, {0x10000, 0}, {0x10000, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 3, huge), nullptr);
  SAFEARRAYBOUND big{0xFFFFFFFFu, 0};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 1, &big), nullptr);
  // No elements is a valid size; the upper bound is then one below the lower, 0 + 0 - 1 = -1.
  SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
  ASSERT_NE(empty, nullptr);
  LONG upper;
  SafeArrayGetUBound(empty, 1, &upper);
  EXPECT_EQ(upper, -1);
  SafeArrayDestroy(empty);
}

TEST(SafeArray, ElementsAreCopiedInAndOut) {
  SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 1, 2);
  BSTR in = SysAllocString(u"one"), out = nullptr;
  LONG i = 1;
  // A BSTR is passed as the pointer itself, not as the address of the variable. Getting it back
  // does take the address of the variable.
  ASSERT_EQ(SafeArrayPutElement(strings, &i, in), S_OK);
  ASSERT_EQ(SafeArrayPutElement(strings, &i, in), S_OK) << "replacing frees the old copy";
  ASSERT_EQ(SafeArrayGetElement(strings, &i, &out), S_OK);
  // A different pointer means the caller received its own copy, which is why both strings are
  // freed.
  EXPECT_NE(out, in);
  EXPECT_EQ(Text(out), u"one");
  SysFreeString(in);
  SysFreeString(out);
  i = 2;
  ASSERT_EQ(SafeArrayGetElement(strings, &i, &out), S_OK);
  EXPECT_EQ(out, nullptr) << "unset elements are null";
  SafeArrayDestroy(strings);

  CountedDispatch object;
  SAFEARRAY* objects = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
  i = 0;
  // Interface pointers are passed directly too, and the array adds a reference. Getting the
  // element adds another for the caller, hence 2 and then 3.
  ASSERT_EQ(SafeArrayPutElement(objects, &i, static_cast<IDispatch*>(&object)), S_OK);
  EXPECT_EQ(object.refs, 2u);
  IDispatch* got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(objects, &i, &got), S_OK);
  EXPECT_EQ(object.refs, 3u);
  got->Release();
  SafeArrayDestroy(objects);
  EXPECT_EQ(object.refs, 1u);

  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  VARIANT v, back;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"variant");
  ASSERT_EQ(SafeArrayPutElement(variants, &i, &v), S_OK);
  // Clearing the source before reading back shows that the array holds its own string.
  VariantClear(&v);
  ASSERT_EQ(SafeArrayGetElement(variants, &i, &back), S_OK);
  EXPECT_EQ(Text(back.bstrVal), u"variant");
  VariantClear(&back);
  SafeArrayDestroy(variants);

  EXPECT_EQ(SafeArrayGetElement(nullptr, &i, &back), E_INVALIDARG);
  SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 1);
  EXPECT_EQ(SafeArrayPutElement(numbers, nullptr, &i), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(numbers, &i, nullptr), E_INVALIDARG);
  SafeArrayDestroy(numbers);
}

// Destroying arrays frees everything nested in them; AddressSanitizer reports any leak.
TEST(SafeArray, DestroyIsDeep) {
  CountedDispatch object;
  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  VARIANT* slots;
  ASSERT_EQ(SafeArrayAccessData(variants, reinterpret_cast<void**>(&slots)), S_OK);
  // Writing through the data pointer copies nothing: the array takes over what is stored. That is
  // why the object needs its own AddRef below, which the destroy gives back.
  slots[0].vt = VT_BSTR;
  slots[0].bstrVal = SysAllocString(u"string");
  slots[1].vt = VT_ARRAY | VT_BSTR;
  slots[1].parray = MakeStrings({u"nested", u"array"});
  slots[2].vt = VT_DISPATCH;
  slots[2].pdispVal = &object;
  object.AddRef();
  SafeArrayUnaccessData(variants);
  ASSERT_EQ(SafeArrayDestroy(variants), S_OK);
  EXPECT_EQ(object.refs, 1u);

  PersonRecordInfo info;
  SAFEARRAYBOUND bound{2, 0};
  SAFEARRAY* people = SafeArrayCreateEx(VT_RECORD, 1, &bound, &info);
  Person ada{SysAllocString(u"Ada"), MakeStrings({u"Countess"}), 36};
  LONG i = 1;
  ASSERT_EQ(SafeArrayPutElement(people, &i, &ada), S_OK);
  ASSERT_EQ(SafeArrayPutElement(people, &i, &ada), S_OK) << "the replaced record is cleared";
  // The array holds its own copy of the record, so the local strings and nested array must still
  // be freed here.
  info.RecordClear(&ada);
  Person back{};
  ASSERT_EQ(SafeArrayGetElement(people, &i, &back), S_OK);
  EXPECT_EQ(Text(back.name), u"Ada");
  info.RecordClear(&back);
  // Resets the count, so that only the clears made by the destroy are seen. It expects 2 because
  // the unset record at index 0 is cleared as well.
  info.clears = 0;
  ASSERT_EQ(SafeArrayDestroy(people), S_OK);
  EXPECT_EQ(info.clears, 2) << "every element goes through RecordClear";
  EXPECT_EQ(info.refs, 1u);

  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, CopyIsDeep) {
  SAFEARRAY* strings = MakeStrings({u"a", u"bc"});
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(strings, &copy), S_OK);
  // The mask drops the vector flag from the expected value, as a copy has its data allocated apart
  // from the descriptor.
  EXPECT_EQ(copy->fFeatures, strings->fFeatures & ~FADF_CREATEVECTOR);
  BSTR* a;
  BSTR* b;
  SafeArrayAccessData(strings, reinterpret_cast<void**>(&a));
  SafeArrayAccessData(copy, reinterpret_cast<void**>(&b));
  EXPECT_NE(a[1], b[1]);
  EXPECT_EQ(Text(b[1]), u"bc");
  // Each access holds a lock, and a locked array cannot be destroyed, so both must be given back
  // before the cleanup below.
  SafeArrayUnaccessData(strings);
  SafeArrayUnaccessData(copy);

  SAFEARRAY* other = MakeStrings({u"x", u"y"});
  // Copies into an array that already exists. The element counts must match, so 2 strings into 1
  // is refused.
  ASSERT_EQ(SafeArrayCopyData(strings, other), S_OK) << "old strings of the target are freed";
  SAFEARRAY* shorter = MakeStrings({u"z"});
  EXPECT_EQ(SafeArrayCopyData(strings, shorter), E_INVALIDARG);
  SafeArrayDestroy(shorter);
  SafeArrayDestroy(other);
  SafeArrayDestroy(copy);
  SafeArrayDestroy(strings);

  PersonRecordInfo info;
  SAFEARRAYBOUND bound{1, 0};
  SAFEARRAY* people = SafeArrayCreateEx(VT_RECORD, 1, &bound, &info);
  Person ada{SysAllocString(u"Ada"), MakeStrings({u"Countess"}), 36};
  LONG i = 0;
  SafeArrayPutElement(people, &i, &ada);
  info.RecordClear(&ada);
  ASSERT_EQ(SafeArrayCopy(people, &copy), S_OK);
  // Three references: the test's own, the one held by people and the one held by its copy.
  EXPECT_EQ(info.refs, 3u);
  SafeArrayDestroy(people);
  SafeArrayDestroy(copy);
  EXPECT_EQ(info.refs, 1u);

  // copy still points to an array destroyed above, so the null expected next shows that copying
  // null sets the output.
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);
}

TEST(SafeArray, LockedArraysAreNotDestroyed) {
  SAFEARRAY* psa = MakeStrings({u"a"});
  void* data;
  // Accessing the data locks the array as well, so together with the explicit lock two are held
  // and both have to be released.
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  ASSERT_EQ(SafeArrayLock(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroyData(psa), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND bound{2, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &bound), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED) << "still accessed";
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  // No lock is left at this point, so one more unlock is an error and not a count below zero. The
  // destroy that follows then succeeds.
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, RedimChangesTheLastDimension) {
  SAFEARRAY* strings = MakeStrings({u"a", u"b", u"c", u"d"});
  SAFEARRAYBOUND shorter{2, 0};
  ASSERT_EQ(SafeArrayRedim(strings, &shorter), S_OK);  // "c" and "d" are freed
  // The lower bound moves to 10 and the upper becomes 10 + 3 - 1 = 12. Elements keep their place
  // in memory, so "b" at offset 1 is now found at index 11.
  SAFEARRAYBOUND longer{3, 10};
  ASSERT_EQ(SafeArrayRedim(strings, &longer), S_OK);
  LONG lower, upper;
  SafeArrayGetLBound(strings, 1, &lower);
  SafeArrayGetUBound(strings, 1, &upper);
  EXPECT_EQ(lower, 10);
  EXPECT_EQ(upper, 12);
  BSTR value;
  LONG i = 11;
  ASSERT_EQ(SafeArrayGetElement(strings, &i, &value), S_OK);
  EXPECT_EQ(Text(value), u"b");
  SysFreeString(value);
  i = 12;
  // Offset 2 once held "c"; a null here shows that the shrink did not leave its old pointer
  // behind.
  ASSERT_EQ(SafeArrayGetElement(strings, &i, &value), S_OK);
  EXPECT_EQ(value, nullptr) << "new elements are zero";
  SafeArrayDestroy(strings);

  // Two dimensions: the second (last) dimension grows, the first keeps its layout.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {1, 0}};
  SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, bounds);
  // Index {1, 0} is offset 1 in a grid whose first dimension has 2 elements.
  LONG idx[2] = {1, 0}, value4 = 7;
  SafeArrayPutElement(grid, idx, &value4);
  // Only the last dimension is replaced, so existing offsets stay valid: 7 remains at offset 1,
  // and the new cell {1, 2} is at 1 + 2 * 2 = 5.
  SAFEARRAYBOUND rows{3, 0};
  ASSERT_EQ(SafeArrayRedim(grid, &rows), S_OK);
  SafeArrayGetUBound(grid, 2, &upper);
  EXPECT_EQ(upper, 2);
  SafeArrayGetUBound(grid, 1, &upper);
  EXPECT_EQ(upper, 1);
  value4 = 0;
  ASSERT_EQ(SafeArrayGetElement(grid, idx, &value4), S_OK);
  EXPECT_EQ(value4, 7);
  LONG last[2] = {1, 2};
  EXPECT_EQ(SafeArrayGetElement(grid, last, &value4), S_OK);
  EXPECT_EQ(value4, 0);
  SafeArrayDestroy(grid);
}

TEST(SafeArray, DescriptorAndDataSeparately) {
  SAFEARRAY* psa = nullptr;
  ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_BSTR, 1, &psa), S_OK);
  EXPECT_EQ(psa->fFeatures, FADF_HAVEVARTYPE);  // the elements are still strings, freed below
  // The descriptor comes without bounds filled in. They must be set before the data is allocated,
  // because they decide how much memory is needed.
  psa->rgsabound[0] = {2, 0};
  ASSERT_EQ(SafeArrayAllocData(psa), S_OK);
  BSTR s = SysAllocString(u"s");
  LONG i = 0;
  SafeArrayPutElement(psa, &i, s);
  SysFreeString(s);
  // The data goes first, while the descriptor still knows the element type and count needed to
  // free the strings.
  ASSERT_EQ(SafeArrayDestroyData(psa), S_OK);
  EXPECT_EQ(psa->pvData, nullptr);
  ASSERT_EQ(SafeArrayDestroyDescriptor(psa), S_OK);

  EXPECT_EQ(SafeArrayAllocDescriptor(0, &psa), E_INVALIDARG);
  // Without a type the descriptor has no flags, so there is no VARTYPE to report.
  ASSERT_EQ(SafeArrayAllocDescriptor(2, &psa), S_OK);
  EXPECT_EQ(psa->fFeatures, 0);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), E_INVALIDARG);
  SafeArrayDestroyDescriptor(psa);
}

// Bounds whose upper index is not a LONG are refused, so the upper bound never reads
// below the lower one.
TEST(SafeArray, UpperBoundsMustFitALong) {
  // INT_MAX + 2 - 1 is one more than a LONG can hold.
  SAFEARRAYBOUND wrapping{2, INT_MAX};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, &wrapping), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, INT_MAX, 2), nullptr);
  // The first dimension is fine; the second would end at 0x80000001 - 1 = 0x80000000, again one
  // past INT_MAX. One bad bound refuses the whole array.
  SAFEARRAYBOUND twoDims[2] = {{1, 0}, {0x80000001u, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, twoDims), nullptr);
  // One element starting at INT_MAX also ends there, so this is the highest bound that still fits.
  SAFEARRAY* last = SafeArrayCreateVector(VT_I4, INT_MAX, 1);
  ASSERT_NE(last, nullptr);
  LONG upper = 0;
  ASSERT_EQ(SafeArrayGetUBound(last, 1, &upper), S_OK);
  EXPECT_EQ(upper, INT_MAX);
  // A refused resize must leave the old bounds in place, as the next check shows.
  EXPECT_EQ(SafeArrayRedim(last, &wrapping), E_INVALIDARG);
  ASSERT_EQ(SafeArrayGetUBound(last, 1, &upper), S_OK);
  EXPECT_EQ(upper, INT_MAX);
  // A very low start is fine: INT_MIN + 3 - 1 is still a LONG.
  SAFEARRAYBOUND negative{3, INT_MIN};
  EXPECT_EQ(SafeArrayRedim(last, &negative), S_OK);
  SafeArrayDestroy(last);
}

// A vector keeps its data with its descriptor: destroying the data clears the elements
// and leaves the block in place; growing it moves the data out.
TEST(SafeArray, VectorDataLivesWithItsDescriptor) {
  SAFEARRAY* strings = oleauto_test::MakeStrings({u"a", u"b"});
  // Remembered so that the test can tell whether the elements are still in the block made with the
  // descriptor.
  void* inline_data = strings->pvData;
  ASSERT_EQ(SafeArrayDestroyData(strings), S_OK);
  EXPECT_EQ(strings->pvData, inline_data);
  // The cleared slots must read as null, or the later resize and destroy would free the same
  // strings again.
  EXPECT_EQ(static_cast<BSTR*>(strings->pvData)[0], nullptr) << "elements are cleared";
  SAFEARRAYBOUND more{8, 0};
  ASSERT_EQ(SafeArrayRedim(strings, &more), S_OK);
  EXPECT_NE(strings->pvData, inline_data);
  // Index 7 is the last of the 8 elements, so the write reaches the far end of the new data.
  LONG i = 7;
  BSTR s = SysAllocString(u"z");
  ASSERT_EQ(SafeArrayPutElement(strings, &i, s), S_OK);
  SysFreeString(s);
  ASSERT_EQ(SafeArrayDestroy(strings), S_OK);
}

// A descriptor made this way gets no FADF_BSTR, FADF_VARIANT, FADF_UNKNOWN or FADF_DISPATCH, even
// for those types. A VT_DISPATCH descriptor therefore carries just FADF_HAVEIID and is reported as
// VT_UNKNOWN, unlike an array from SafeArrayCreate.
TEST(SafeArray, AllocDescriptorExRecordsAnyTypeAndOnlyItsType) {
  struct Case {
    VARTYPE vt;
    USHORT features;
    VARTYPE reported;
  } cases[] = {
      {VT_BSTR, FADF_HAVEVARTYPE, VT_BSTR},
      {VT_VARIANT, FADF_HAVEVARTYPE, VT_VARIANT},
      {VT_EMPTY, FADF_HAVEVARTYPE, VT_EMPTY},
      {VT_NULL, FADF_HAVEVARTYPE, VT_NULL},
      {0x7FF, FADF_HAVEVARTYPE, 0x7FF},
      {VT_UNKNOWN, FADF_HAVEIID, VT_UNKNOWN},
      {VT_DISPATCH, FADF_HAVEIID, VT_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    SAFEARRAY* psa = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptorEx(c.vt, 1, &psa), S_OK);
    EXPECT_EQ(psa->fFeatures, c.features);
    VARTYPE vt = 0;
    ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, c.reported);
    // No data was allocated, so there is just the descriptor to free.
    SafeArrayDestroyDescriptor(psa);
  }
  EXPECT_EQ(SafeArrayAllocDescriptorEx(VT_I4, 1, nullptr), E_POINTER);
}

TEST(SafeArray, CopyDropsFixedSizeAndRefusesElementsWithoutSize) {
  SAFEARRAY* fixed = SafeArrayCreateVector(VT_I4, 0, 2);
  // Set by hand on the source to see whether the copy inherits it; the resize below shows that the
  // copy can really change size.
  fixed->fFeatures |= FADF_FIXEDSIZE;
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(fixed, &copy), S_OK);
  EXPECT_EQ(copy->fFeatures & FADF_FIXEDSIZE, 0);
  SAFEARRAYBOUND longer{4, 0};
  EXPECT_EQ(SafeArrayRedim(copy, &longer), S_OK);
  SafeArrayDestroy(copy);
  // Puts the flags back as creation left them before the array is destroyed.
  fixed->fFeatures &= ~FADF_FIXEDSIZE;
  SafeArrayDestroy(fixed);

  SAFEARRAY* sizeless = nullptr;
  ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_EMPTY, 1, &sizeless), S_OK);
  EXPECT_EQ(sizeless->cbElements, 0u);
  // A dummy that is never dereferenced; the null afterwards shows that a refused copy still writes
  // its output.
  copy = reinterpret_cast<SAFEARRAY*>(1);
  EXPECT_EQ(SafeArrayCopy(sizeless, &copy), E_INVALIDARG);
  EXPECT_EQ(copy, nullptr);
  SafeArrayDestroyDescriptor(sizeless);
}

// The records of the target are copied over, through RecordCopy alone.
TEST(SafeArray, CopyDataCopiesRecordsWithoutClearingTheTarget) {
  PersonRecordInfo info;
  SAFEARRAYBOUND bound{2, 0};
  SAFEARRAY* from = SafeArrayCreateEx(VT_RECORD, 1, &bound, &info);
  SAFEARRAY* to = SafeArrayCreateEx(VT_RECORD, 1, &bound, &info);
  // Only the name needs freeing in this record, since its array is null.
  Person ada{SysAllocString(u"Ada"), nullptr, 36};
  LONG i = 1;
  ASSERT_EQ(SafeArrayPutElement(from, &i, &ada), S_OK);
  info.RecordClear(&ada);
  // Clearing the local record was counted too, so the count restarts just before the copy.
  info.clears = 0;
  ASSERT_EQ(SafeArrayCopyData(from, to), S_OK);
  EXPECT_EQ(info.clears, 0);
  Person back{};
  ASSERT_EQ(SafeArrayGetElement(to, &i, &back), S_OK);
  // Index 1 of the target was never put directly, so the name can only have come from the copy.
  EXPECT_EQ(Text(back.name), u"Ada");
  info.RecordClear(&back);
  SafeArrayDestroy(from);
  SafeArrayDestroy(to);
}

}  // namespace
