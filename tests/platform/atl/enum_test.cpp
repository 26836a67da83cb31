// Enumerators over a container of variants.
#include <gtest/gtest.h>

#include <vector>

#include "test_interfaces.h"

using namespace ATL;

namespace {

// The enumerator walks a vector of CComVariant and uses _Copy<VARIANT> to give the caller
// independent copies, which the caller must clear.
typedef CComEnumOnSTL<IEnumVARIANT, &tav::InterfaceId<IEnumVARIANT>::value, VARIANT, _Copy<VARIANT>,
                      std::vector<CComVariant>>
    CVariantEnum;

// An enumerator over its own items, as a collection's _NewEnum builds one.
class CItemsEnum : public CVariantEnum {
 public:
  // Keeping the vector inside the enumerator makes the items live exactly as long as the object
  // that reads them.
  std::vector<CComVariant> items;
};

CComPtr<IEnumVARIANT> MakeEnum(int count) {
  CComObject<CItemsEnum>* p = nullptr;
  EXPECT_EQ(CComObject<CItemsEnum>::CreateInstance(&p), S_OK);
  CComPtr<IEnumVARIANT> e;
  // CreateInstance leaves the count at 0; this call takes the first reference, and the smart
  // pointer owns it.
  p->QueryInterface(&e);
  for (int i = 1; i <= count; ++i) p->items.emplace_back(i);
  // Init comes after the vector is filled, because a later emplace_back could reallocate it and
  // invalidate the enumerator's position. No owner is passed, since an object holding a reference
  // to itself would never be freed.
  p->Init(nullptr, p->items);
  return e;
}

LONG NextValue(IEnumVARIANT* e) {
  CComVariant v;
  // The items count up from 1, so -1 clearly means that no item was delivered.
  if (e->Next(1, &v, nullptr) != S_OK) return -1;
  return v.lVal;
}

TEST(EnumOnSTL, NextCopiesWhatIsLeft) {
  CComPtr<IEnumVARIANT> e = MakeEnum(3);
  VARIANT out[3];
  ULONG fetched = 99;
  // The fetched count may be left out only when a single item is asked for.
  EXPECT_EQ(e->Next(2, out, nullptr), E_POINTER);
  EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(NextValue(e), 1);
  // One of three items has been read, so a request for three delivers the remaining two and
  // reports S_FALSE.
  EXPECT_EQ(e->Next(3, out, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(out[0].vt, VT_I4);
  EXPECT_EQ(out[1].lVal, 3);
  VariantClear(&out[0]);
  VariantClear(&out[1]);
  EXPECT_EQ(e->Next(1, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  CComPtr<IEnumVARIANT> empty = MakeEnum(0);
  EXPECT_EQ(empty->Next(1, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

TEST(EnumOnSTL, SkipStopsAtTheEnd) {
  CComPtr<IEnumVARIANT> e = MakeEnum(3);
  EXPECT_EQ(e->Skip(0), S_OK);
  EXPECT_EQ(e->Skip(2), S_OK);
  EXPECT_EQ(NextValue(e), 3);
  EXPECT_EQ(e->Reset(), S_OK);
  // Skipping past the end stops there and does not wrap round, so the read that follows finds
  // nothing.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(NextValue(e), -1);
}

TEST(EnumOnSTL, CloneStartsAtTheSourcePositionAndOutlivesIt) {
  CComPtr<IEnumVARIANT> e = MakeEnum(4);
  NextValue(e);
  NextValue(e);
  CComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  // Two items were read before cloning, so the clone begins at 3. Its Reset does not move the
  // source, which then also reads 3.
  EXPECT_EQ(NextValue(clone), 3);
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(NextValue(e), 3);
  e.Release();
  // The items belong to the source enumerator, so the clone must keep that object alive after its
  // last outside reference has gone.
  EXPECT_EQ(NextValue(clone), 1);
  EXPECT_EQ(clone->Skip(3), S_OK);
  EXPECT_EQ(NextValue(clone), -1);
}

TEST(EnumOnSTL, UnfilledEnumeratorFails) {
  CComObject<CItemsEnum>* p = nullptr;
  ASSERT_EQ(CComObject<CItemsEnum>::CreateInstance(&p), S_OK);
  CComPtr<IEnumVARIANT> e;
  p->QueryInterface(&e);
  VARIANT v;
  // Init was never called, so there is no container to read; this is an error and not an empty
  // list.
  EXPECT_EQ(e->Next(1, &v, nullptr), E_FAIL);
  EXPECT_EQ(e->Reset(), E_FAIL);
}

}  // namespace
