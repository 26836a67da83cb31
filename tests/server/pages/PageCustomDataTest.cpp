// A page's own named strings and byte arrays: kept in the hub page, so every page object of
// it sees them; the two kinds apart; unusable data and other kinds refused.
#include <cstring>

#include "PagesClient.h"
#include "atl/atl.h"

namespace {

using namespace pages_test;
using ATL::CComBSTR;
using ATL::CComVariant;

// Copies count elements from data into a new zero-based vector. The returned variant owns the
// array, so its destructor frees it. Three VT_UI2 elements copy 3 * 2 = 6 bytes.
CComVariant Array(VARTYPE type, ULONG count, const void* data) {
  SAFEARRAY* array = SafeArrayCreateVector(type, 0, count);
  void* raw = nullptr;
  SafeArrayAccessData(array, &raw);
  std::memcpy(raw, data, count * SafeArrayGetElemsize(array));
  SafeArrayUnaccessData(array);
  CComVariant v;
  v.vt = VT_ARRAY | type;
  v.parray = array;
  return v;
}

class PageCustomDataTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    AddHubPages(document, 1);
    page = Item(0);
    ASSERT_TRUE(page);
  }
  void TearDown() override {
    // TearDown runs even when an assertion stopped SetUp, so page may still be null here.
    if (page) page->Release();
    PagesTest::TearDown();
  }
  LONG Count(LONG type) {
    // Starts at -1 so that a call which succeeds without writing the count is not mistaken for an
    // empty page.
    LONG count = -1;
    EXPECT_EQ(page->CDCount(type, &count), S_OK);
    return count;
  }
  IPage* page = nullptr;
};

TEST_F(PageCustomDataTest, NamedStringsAndBytesAreKeptInTheHubPage) {
  EXPECT_EQ(Count(CD_STRDATA), 0);
  ASSERT_EQ(page->CDSetData(CD_STRDATA, CComBSTR(u"Note"), CComVariant(u"first")), S_OK);
  // Setting a name again replaces its value: the count below stays 1 and "second" is read back.
  ASSERT_EQ(page->CDSetData(CD_STRDATA, CComBSTR(u"Note"), CComVariant(u"second")), S_OK);
  // The shorts go in as three elements and come back as six single bytes, compared in their memory
  // order.
  const uint16_t shorts[] = {0x0201, 0x0403, 0x0605};
  ASSERT_EQ(page->CDSetData(CD_BINDATA, CComBSTR(u"Note"), Array(VT_UI2, 3, shorts)), S_OK);
  EXPECT_EQ(Count(CD_STRDATA), 1);
  EXPECT_EQ(Count(CD_BINDATA), 1);

  IPage* again = Item(0);  // another object of the same hub page
  CComVariant text, bytes;
  ASSERT_EQ(again->CDGetData(CD_STRDATA, CComBSTR(u"Note"), &text), S_OK);
  EXPECT_EQ(std::u16string(text.bstrVal), u"second");
  ASSERT_EQ(again->CDGetData(CD_BINDATA, CComBSTR(u"Note"), &bytes), S_OK);
  ASSERT_EQ(bytes.vt, VT_ARRAY | VT_UI1);
  ASSERT_EQ(bytes.parray->rgsabound[0].cElements, 6u);
  EXPECT_EQ(bytes.parray->rgsabound[0].lLbound, 0);
  EXPECT_EQ(std::memcmp(bytes.parray->pvData, shorts, 6), 0);
  // [out] arguments are written, never read: memory an early-bound caller left as it was.
  for (LONG kind : {CD_STRDATA, CD_BINDATA}) {
    VARIANT garbage;
    std::memset(&garbage, 0xBE, sizeof garbage);
    // A callee that cleared the variant first would call Release through the 0xBE filler taken for
    // an interface pointer.
    garbage.vt = VT_UNKNOWN;
    ASSERT_EQ(again->CDGetData(kind, CComBSTR(u"Note"), &garbage), S_OK);
    EXPECT_EQ(garbage.vt, kind == CD_STRDATA ? VT_BSTR : VT_ARRAY | VT_UI1);
    VariantClear(&garbage);
  }
  CComBSTR name;
  ASSERT_EQ(again->CDName(CD_STRDATA, 0, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Note");
  // A plain BSTR is enough, since index 1 lies past the only name and nothing is handed out to
  // free.
  BSTR none = nullptr;
  EXPECT_EQ(again->CDName(CD_STRDATA, 1, &none), DISP_E_BADINDEX);
  again->Release();

  ASSERT_EQ(page->CDRemove(CD_STRDATA, CComBSTR(u"Note")), S_OK);
  EXPECT_EQ(Count(CD_STRDATA), 0);
  EXPECT_NE(page->CDRemove(CD_STRDATA, CComBSTR(u"Note")), S_OK);
  // Frees the earlier string before the variant is passed as an [out] argument again.
  text.Clear();
  EXPECT_NE(page->CDGetData(CD_STRDATA, CComBSTR(u"Note"), &text), S_OK);
  // The byte array of the same name survives the removal of the string.
  EXPECT_EQ(Count(CD_BINDATA), 1);
}

TEST_F(PageCustomDataTest, UnusableDataAndOtherKindsAreRefused) {
  CComVariant texts;
  // The type and array are set directly, so the variant takes over the new array and frees it at
  // the end.
  texts.vt = VT_ARRAY | VT_BSTR;
  texts.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
  CComVariant variants;
  variants.vt = VT_ARRAY | VT_VARIANT;
  variants.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  EXPECT_EQ(page->CDSetData(CD_BINDATA, CComBSTR(u"x"), texts), E_INVALIDARG);
  EXPECT_EQ(page->CDSetData(CD_BINDATA, CComBSTR(u"x"), variants), E_INVALIDARG);
  EXPECT_EQ(page->CDSetData(CD_STRDATA, CComBSTR(u"x"), CComVariant(LONG{4})), E_INVALIDARG);
  EXPECT_EQ(page->CDSetData(CD_STRDATA, nullptr, CComVariant(u"x")), E_INVALIDARG);
  LONG count = 0;
  CComVariant data;
  // The braces give the constants and the plain 8 one common type, which the initializer list of a
  // range-for needs.
  for (LONG kind : {LONG{CD_USERDICT}, LONG{CD_TEMPLATE}, LONG{CD_WORKFLOW}, LONG{8}}) {
    EXPECT_EQ(page->CDSetData(kind, CComBSTR(u"x"), CComVariant(u"x")), E_INVALIDARG);
    EXPECT_EQ(page->CDCount(kind, &count), E_INVALIDARG);
    EXPECT_EQ(page->CDGetData(kind, CComBSTR(u"x"), &data), E_INVALIDARG);
    EXPECT_EQ(page->CDRemove(kind, CComBSTR(u"x")), E_INVALIDARG);
  }
  // A by-reference array is read through its reference.
  const BYTE raw[] = {7, 8};
  CComVariant bytes = Array(VT_UI1, 2, raw);
  // Only points at the array owned by bytes, so it must not be cleared and bytes must outlive the
  // call.
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_ARRAY | VT_UI1 | VT_BYREF;
  byReference.pparray = &bytes.parray;
  ASSERT_EQ(page->CDSetData(CD_BINDATA, CComBSTR(u"ref"), byReference), S_OK);
  // Just "ref" counts, which also shows that the refused calls under "x" stored nothing.
  EXPECT_EQ(Count(CD_BINDATA), 1);
}

}  // namespace
