// Smart types: interface pointers, strings, variants, safe arrays, converters and locks.
#include <gtest/gtest.h>

#include <thread>

#include "test_interfaces.h"

using namespace ATL;

namespace {

// Runs the ATL-style wrapper types through their copies, moves, conversions and failure results,
// one gtest case per family. CPlain is a small counted object that exposes two interfaces and
// leaves ITestC out of its map, so a query for that one fails. MakePlain hands each test a fresh
// instance held by one smart pointer. The pointer, variant and safe-array tests then read the
// object's count after each step to see who owns a reference, which makes the order of those steps
// part of the check.
class CPlain : public CComObjectRootEx<CComMultiThreadModel>, public ITestA, public ITestB {
 public:
  BEGIN_COM_MAP(CPlain)
  COM_INTERFACE_ENTRY(ITestA)
  COM_INTERFACE_ENTRY(ITestB)
  END_COM_MAP()
  STDMETHOD(GetA)(LONG* value) override {
    *value = 1;
    return S_OK;
  }
  STDMETHOD(GetB)(LONG* value) override {
    *value = 2;
    return S_OK;
  }
};

CComPtr<ITestA> MakePlain() {
  CComPtr<ITestA> a;
  // The creator returns the object through the requested interface, so the reference held by a is
  // the only one when the pointer reaches the caller.
  CComCreator<CComObject<CPlain>>::CreateInstance(nullptr, IidOf<ITestA>(), reinterpret_cast<void**>(&a));
  return a;
}

TEST(ComPtr, CountsItsReference) {
  CComPtr<ITestA> a = MakePlain();
  ASSERT_TRUE(a);
  {
    CComPtr<ITestA> copy = a;
    EXPECT_EQ(RefCount(a), 2u);
    // A move hands over the reference without AddRef, so the count stays at 2 and copy becomes
    // null.
    CComPtr<ITestA> moved = std::move(copy);
    EXPECT_EQ(RefCount(a), 2u);
    EXPECT_FALSE(copy);
  }
  EXPECT_EQ(RefCount(a), 1u);
  ITestA* raw = nullptr;
  EXPECT_EQ(a.CopyTo(&raw), S_OK);
  EXPECT_EQ(RefCount(a), 2u);
  CComPtr<ITestA> attached;
  attached.Attach(raw);
  EXPECT_EQ(RefCount(a), 2u);
  // CopyTo gave raw a reference of its own and Attach took it over uncounted. Detach gives it up
  // without releasing, so this explicit Release brings the count from 2 back to 1.
  attached.Detach()->Release();
  EXPECT_EQ(a.CopyTo(nullptr), E_POINTER);

  CComQIPtr<ITestB> b(a);
  ASSERT_TRUE(b);
  // The two interface pointers differ in type and address, so identity has to be decided on the
  // object's IUnknown.
  EXPECT_TRUE(b.IsEqualObject(a));
  CComQIPtr<ITestC> none(a);
  EXPECT_FALSE(none);
  EXPECT_EQ(RefCount(a), 2u);
}

TEST(ComBSTR, CopiesAppendsAndCompares) {
  CComBSTR s(u"abc");
  EXPECT_EQ(s.Length(), 3u);
  EXPECT_EQ(s.Append(u"de"), S_OK);
  EXPECT_EQ(s.Append(CComBSTR(u"f")), S_OK);
  // Two UTF-8 bytes become one UTF-16 unit, so the length is now 3 + 2 + 1 + 1 = 7.
  EXPECT_EQ(s.Append("\xC3\xA9"), S_OK);  // UTF-8 e-acute
  EXPECT_TRUE(s == u"abcdef\u00E9");
  EXPECT_TRUE(s != u"abc");
  EXPECT_TRUE(CComBSTR(u"a") < CComBSTR(u"b"));
  EXPECT_TRUE(CComBSTR() == CComBSTR(u""));  // null equals empty
  EXPECT_TRUE(CComBSTR() == nullptr);

  BSTR copy = nullptr;
  EXPECT_EQ(s.CopyTo(&copy), S_OK);
  EXPECT_NE(copy, s.m_str);
  EXPECT_EQ(SysStringLen(copy), 7u);
  CComBSTR owner;
  owner.Attach(copy);
  EXPECT_TRUE(owner == s);
  SysFreeString(owner.Detach());
  EXPECT_EQ(owner.m_str, nullptr);
  // The cast selects the BSTR overload, since a bare nullptr would also fit the VARIANT one.
  EXPECT_EQ(s.CopyTo(static_cast<BSTR*>(nullptr)), E_POINTER);

  // An odd byte length survives a copy.
  CComBSTR odd;
  // Three bytes are one and a half UTF-16 units, so a copy sized by SysStringLen would keep only
  // two of them.
  odd.Attach(SysAllocStringByteLen("abc", 3));
  CComBSTR oddCopy(odd);
  EXPECT_EQ(oddCopy.ByteLength(), 3u);

  CComVariant v;
  EXPECT_EQ(s.CopyTo(&v), S_OK);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(v.bstrVal), 7u);
}

TEST(ComVariant, HoldsAutomationTypes) {
  EXPECT_EQ(CComVariant(5).vt, VT_I4);
  EXPECT_EQ(CComVariant(5, VT_INT).vt, VT_INT);
  // VARIANT_TRUE is -1, so a plain conversion of true to 1 would fail here.
  EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
  EXPECT_EQ(CComVariant(static_cast<BYTE>(7)).vt, VT_UI1);
  EXPECT_EQ(CComVariant(2.5).vt, VT_R8);
  EXPECT_EQ(CComVariant(u"x").vt, VT_BSTR);
  EXPECT_EQ(CComVariant("x").vt, VT_BSTR);

  CComPtr<ITestA> a = MakePlain();
  {
    CComVariant unk(static_cast<IUnknown*>(a.p));
    EXPECT_EQ(RefCount(a), 2u);
    CComVariant copy(unk);
    EXPECT_EQ(RefCount(a), 3u);
    VARIANT detached;
    VariantInit(&detached);
    // Detach and Attach move the contents and leave the source VT_EMPTY. The count therefore stays
    // at 3: a, unk and whichever variant holds the moved pointer.
    EXPECT_EQ(copy.Detach(&detached), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
    CComVariant attached;
    EXPECT_EQ(attached.Attach(&detached), S_OK);
    EXPECT_EQ(detached.vt, VT_EMPTY);
    EXPECT_EQ(RefCount(a), 3u);
  }
  EXPECT_EQ(RefCount(a), 1u);

  CComVariant text(u"12");
  EXPECT_EQ(text.ChangeType(VT_I4), S_OK);
  EXPECT_EQ(text.vt, VT_I4);
  EXPECT_EQ(text.lVal, 12);
  CComVariant target;
  EXPECT_EQ(target.ChangeType(VT_BSTR, &text), S_OK);
  EXPECT_TRUE(target == CComVariant(u"12"));
  EXPECT_EQ(CComVariant(u"x").ChangeType(VT_I4), DISP_E_TYPEMISMATCH);

  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(target.CopyTo(&out), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_NE(out.bstrVal, target.bstrVal);
  // A plain VARIANT has no destructor, so the copied string must be cleared by hand.
  VariantClear(&out);
}

TEST(ComSafeArray, HoldsElementsOfEachType) {
  CComSafeArray<BSTR> strings;
  EXPECT_EQ(strings.Add(CComBSTR(u"one")), S_OK);
  EXPECT_EQ(strings.Add(CComBSTR(u"two")), S_OK);
  EXPECT_EQ(strings.GetCount(), 2u);
  EXPECT_EQ(strings.GetLowerBound(), 0);
  EXPECT_EQ(strings.GetUpperBound(), 1);
  EXPECT_EQ(CComBSTR(strings.GetAt(1)), CComBSTR(u"two"));
  EXPECT_EQ(strings.SetAt(0, CComBSTR(u"uno")), S_OK);
  EXPECT_EQ(CComBSTR(strings[0]), CComBSTR(u"uno"));
  // With two elements, index 2 is one past the end. SetAt reports this as an HRESULT, while GetAt
  // returns a value and so has to throw.
  EXPECT_EQ(strings.SetAt(2, CComBSTR(u"x")), DISP_E_BADINDEX);
  EXPECT_THROW(strings.GetAt(-1), std::out_of_range);

  CComSafeArray<LONG> numbers(3, 1);
  EXPECT_EQ(numbers.GetLowerBound(), 1);
  numbers[3] = 30;
  EXPECT_EQ(numbers.GetAt(3), 30);
  SAFEARRAY* detached = numbers.Detach();
  EXPECT_EQ(numbers.m_psa, nullptr);
  CComSafeArray<BYTE> wrongType;
  // A refused Attach leaves ownership with the caller, which is why numbers can take the same
  // array back next.
  EXPECT_EQ(wrongType.Attach(detached), E_INVALIDARG);
  EXPECT_EQ(numbers.Attach(detached), S_OK);
  EXPECT_EQ(numbers.GetAt(3), 30);

  CComSafeArray<VARIANT> variants;
  EXPECT_EQ(variants.Add(CComVariant(u"v")), S_OK);
  EXPECT_EQ(variants.GetAt(0).vt, VT_BSTR);

  CComPtr<ITestA> a = MakePlain();
  {
    CComSafeArray<IUnknown*> objects;
    EXPECT_EQ(objects.Add(a), S_OK);
    EXPECT_EQ(RefCount(a), 2u);
    CComSafeArray<IUnknown*> copy(objects);
    EXPECT_EQ(RefCount(a), 3u);
  }
  EXPECT_EQ(RefCount(a), 1u);

  CComSafeArray<BYTE> bytes;
  EXPECT_EQ(bytes.Create(4), S_OK);
  EXPECT_EQ(bytes.GetType(), VT_UI1);
  EXPECT_EQ(bytes.Create(1), E_FAIL);
  EXPECT_EQ(bytes.Destroy(), S_OK);
  EXPECT_EQ(bytes.GetCount(), 0u);
}

TEST(Converters, RoundTripUtf8AndOwnTheirBuffers) {
  const char16_t* wide = u"Gr\u00FC\u00DFe \U0001F600";
  CW2A narrow(wide);
  // The literal is split after \x9F because a hex escape would otherwise take the following e as
  // another digit.
  EXPECT_STREQ(narrow, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");
  CA2W back(narrow);
  EXPECT_EQ(std::u16string(back), wide);
  EXPECT_EQ(static_cast<LPCSTR>(CW2A(nullptr)), nullptr);
  EXPECT_STREQ(static_cast<LPCSTR>(CW2A(u"")), "");
  EXPECT_EQ(static_cast<LPCWSTR>(CW2CT(wide)), wide);
}

TEST(StringA, FormatsAndCompares) {
  CStringA s;
  s.Format("%s=%d", "n", 42);
  EXPECT_EQ(s, "n=42");
  EXPECT_EQ(s.GetLength(), 4);
  s += "!";
  // Width 5 with zero padding turns 2.5 into 002.5.
  s.AppendFormat("%05.1f", 2.5);
  EXPECT_STREQ(s.GetString(), "n=42!002.5");
  EXPECT_TRUE(CStringA("a") < CStringA("b"));
  EXPECT_TRUE(CStringA(u"\u00E9") == "\xC3\xA9");
  EXPECT_TRUE(CStringA().IsEmpty());
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CComAutoCriticalSection cs;
  int shared = 0;
  {
    CComCritSecLock<CComAutoCriticalSection> outer(cs);
    CComCritSecLock<CComAutoCriticalSection> inner(cs);  // the same thread enters again
    std::thread other([&] {
      CComCritSecLock<CComAutoCriticalSection> lock(cs);
      shared = 2;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    shared = 1;
    EXPECT_EQ(shared, 1);
    inner.Unlock();
    // The other thread can enter only after both nested locks are undone. Joining it before this
    // point would deadlock, and its write of 2 always follows the 1 written above.
    outer.Unlock();
    other.join();
  }
  EXPECT_EQ(shared, 2);

  CComSafeDeleteCriticalSection safe;
  EXPECT_EQ(safe.Term(), S_OK);  // never initialised: nothing to delete
  EXPECT_EQ(safe.Init(), S_OK);
  EXPECT_EQ(safe.Term(), S_OK);
}

}  // namespace
