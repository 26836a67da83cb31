// The variant enumerator: snapshot filling, Next/Skip/Reset/Clone, lifetimes.
#include <gtest/gtest.h>

#include <vector>

#include "Enum.h"

namespace {

// An item object whose count the tests watch (lives on the stack).
struct Item final : IDispatch {
  // The count starts at 0 instead of the usual 1, so it equals the references held by others and a
  // test can expect exactly 0 after the last one goes.
  LONG refs = 0;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The comma expression clears the out pointer before the failure is returned, as COM asks of a
    // QueryInterface that refuses.
    if (riid != IID_IUnknown && riid != IID_IDispatch) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
  // Reaching 0 deletes nothing, because the object belongs to the test's stack frame.
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

// The _NewEnum of a collection of numbers.
IEnumVARIANT* NewEnum(const std::vector<LONG>& collection) {
  IUnknown* unknown = nullptr;
  // The lambda reads the caller's vector by reference, and in a call such as NewEnum({10, 20, 30})
  // that vector dies with the full expression. The values must therefore be in items before
  // CEnum::NewEnum returns.
  HRESULT hr = CEnum::NewEnum(&unknown, [&](CEnum::Items& items) {
    for (LONG v : collection) items.emplace_back(ATL::CComVariant(v));
    return S_OK;
  });
  EXPECT_EQ(hr, S_OK);
  IEnumVARIANT* e = nullptr;
  // The query adds a second reference; releasing unknown leaves one, which passes to the caller,
  // who must Release it.
  EXPECT_EQ(unknown->QueryInterface(IID_PPV_ARGS(&e)), S_OK);
  unknown->Release();
  return e;
}

// Fetches up to n items; answers the result and appends the values read to got.
HRESULT Fetch(IEnumVARIANT* e, ULONG n, std::vector<LONG>& got) {
  // Eight slots bound the helper: callers must keep n at 8 or less, since Next is told only n and
  // not the size of out.
  VARIANT out[8];
  // A count that Next must overwrite. If it stayed 99, the i < 8 test would still keep the loop
  // inside out.
  ULONG fetched = 99;
  HRESULT hr = e->Next(n, out, &fetched);
  for (ULONG i = 0; i < fetched && i < 8; ++i) {
    // Reads the LONG member without looking at vt, which suits the numbers NewEnum puts in.
    got.push_back(out[i].lVal);
    VariantClear(&out[i]);
  }
  return hr;
}

struct StepCase {
  const char* name;
  ULONG skip;     // Skip first (0 = none)
  ULONG next;     // then Next of this many
  // skipResult is compared only when skip is not 0.
  HRESULT skipResult, nextResult;
  std::vector<LONG> got;
};

// Each case gets a fresh enumerator over 10, 20, 30. In "skip then next", Skip(1) passes 10 and
// Next(3) finds only 20 and 30, so it answers S_FALSE along with the two values. In "skip past the
// end", Skip(5) runs out and stays at the end, so the following Next(1) yields nothing.
TEST(Enum, NextAndSkipOverThreeItems) {
  const StepCase cases[] = {
      {"next one", 0, 1, S_OK, S_OK, {10}},
      {"next all", 0, 3, S_OK, S_OK, {10, 20, 30}},
      {"next past the end", 0, 5, S_OK, S_FALSE, {10, 20, 30}},
      {"skip then next", 1, 3, S_OK, S_FALSE, {20, 30}},
      {"skip past the end", 5, 1, S_FALSE, S_FALSE, {}},
  };
  for (const StepCase& c : cases) {
    IEnumVARIANT* e = NewEnum({10, 20, 30});
    if (c.skip) {
      EXPECT_EQ(e->Skip(c.skip), c.skipResult) << c.name;
    }
    std::vector<LONG> got;
    EXPECT_EQ(Fetch(e, c.next, got), c.nextResult) << c.name;
    EXPECT_EQ(got, c.got) << c.name;
    e->Release();
  }
}

TEST(Enum, ArgumentRulesEmptyCollectionAndReset) {
  IEnumVARIANT* e = NewEnum({7});
  VARIANT out[2];
  // Asking for two items without a count pointer is refused, and the refusal must not move the
  // position: the Next(1) below still reads the 7.
  EXPECT_EQ(e->Next(2, out, nullptr), E_POINTER);
  EXPECT_EQ(e->Next(1, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(e->Skip(0), S_OK);
  EXPECT_EQ(e->Next(1, out, nullptr), S_OK);  // one item needs no count
  EXPECT_EQ(out[0].lVal, 7);
  EXPECT_EQ(e->Reset(), S_OK);
  std::vector<LONG> got;
  // Getting exactly as many items as were asked for is S_OK, even when that reaches the end.
  EXPECT_EQ(Fetch(e, 1, got), S_OK);
  EXPECT_EQ(got, std::vector<LONG>{7});
  EXPECT_EQ(e->Clone(nullptr), E_POINTER);
  e->Release();

  IEnumVARIANT* empty = NewEnum({});
  // Starts at a non-zero value to show that Next writes 0 when there is nothing to fetch.
  ULONG fetched = 5;
  EXPECT_EQ(empty->Next(1, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  empty->Release();
}

TEST(Enum, SnapshotIsTakenAtNewEnumAndCloneOutlivesItsSource) {
  std::vector<LONG> collection{1, 2, 3, 4};
  IEnumVARIANT* e = NewEnum(collection);
  collection.clear();  // the collection changes; the enumeration does not
  std::vector<LONG> got;
  // Reads 1 and 2, so the clone made next starts at the third item.
  EXPECT_EQ(Fetch(e, 2, got), S_OK);

  IEnumVARIANT* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  e->Release();  // the clone holds the source's items
  got.clear();
  EXPECT_EQ(Fetch(clone, 8, got), S_FALSE);
  EXPECT_EQ(got, (std::vector<LONG>{3, 4}));  // starts where the source was
  // Reset takes the clone back to the first item of the snapshot, not to the position it was
  // cloned at.
  EXPECT_EQ(clone->Reset(), S_OK);
  got.clear();
  EXPECT_EQ(Fetch(clone, 8, got), S_FALSE);
  EXPECT_EQ(got, (std::vector<LONG>{1, 2, 3, 4}));
  clone->Release();
}

TEST(Enum, HoldsEveryObjectItListsAndAnswersTheMarshaler) {
  Item items[2];
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CEnum::NewEnum(&unknown,
                           [&](CEnum::Items& out) {
                             for (Item& item : items) {
                               VARIANT v;
                               v.vt = VT_DISPATCH;
                               v.pdispVal = &item;  // the reference made for the enumeration
                               // Attach takes over the VARIANT without adding a reference, so this
                               // AddRef is the one the enumeration owns and later gives back: 0 to
                               // 1 here, then to 0 when it is destroyed.
                               item.AddRef();
                               out.emplace_back();
                               out.back().Attach(&v);
                             }
                             return S_OK;
                           }),
            S_OK);
  EXPECT_EQ(items[0].refs, 1);
  IUnknown* marshal = nullptr;
  EXPECT_EQ(unknown->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
  if (marshal) marshal->Release();
  unknown->Release();
  EXPECT_EQ(items[0].refs, 0);
  EXPECT_EQ(items[1].refs, 0);
}

TEST(Enum, FailedFillHandsOutNothing) {
  // A non-null value that is never dereferenced; it shows that a failed fill sets the out pointer
  // to null.
  IUnknown* unknown = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(CEnum::NewEnum(&unknown, [](CEnum::Items&) { return E_ACCESSDENIED; }), E_ACCESSDENIED);
  EXPECT_EQ(unknown, nullptr);
  EXPECT_EQ(CEnum::NewEnum(nullptr, [](CEnum::Items&) { return S_OK; }), E_POINTER);
}

}  // namespace
