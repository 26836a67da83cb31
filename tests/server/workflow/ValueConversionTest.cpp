// The one conversion between client values and the hub's values, as a client meets it: a
// table of values stored as temporary parameters and read back late bound, and the named
// values of a hub event as a document's advise sink receives them (pages and the document
// itself as their objects).
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "../../components/quenbase/QuenbaseTestSupport.h"
#include "DMDocument.h"
#include "DMPages.h"
#include "LateBound.h"
#include "WorkflowSinks.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using late_bound::Call;
using late_bound::Object;

// Builds a zero-based, one-dimensional array of texts. The result has no owner yet: the table
// passes it straight to Array, whose variant then frees it.
SAFEARRAY* Texts(std::vector<const OLECHAR*> texts) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    // SafeArrayPutElement stores its own copy of a BSTR, so the local one has to be freed in each
    // round or it leaks.
    BSTR text = SysAllocString(texts[static_cast<size_t>(i)]);
    SafeArrayPutElement(array, &i, text);
    SysFreeString(text);
  }
  return array;
}

// Sets the type tag and the raw bits separately, which allows values the CComVariant constructors
// do not make, such as a VT_BOOL of 1. A narrow type reads the low bytes: 0xFFFB under VT_I2 is
// -5. Use it for plain values only, since the destructor would free or release the bits of a
// pointer type.
CComVariant Of(VARTYPE vt, LONGLONG bits) {
  CComVariant value;
  value.vt = vt;
  value.llVal = bits;
  return value;
}

// The variant takes the array over and destroys it with itself, so a caller must not destroy it
// too. The element type has to match the one the array was created with, because the tag is all a
// reader goes by.
CComVariant Array(SAFEARRAY* array, VARTYPE element) {
  CComVariant value;
  value.vt = static_cast<VARTYPE>(VT_ARRAY | element);
  value.parray = array;
  return value;
}

// One row of the table: the value sent, the result SetTempParam must give, and the value read
// back. For a row whose store fails, the last field is not looked at.
struct Case {
  const char* what;
  CComVariant in;
  HRESULT stored;
  CComVariant out;  // what GetTempParam gives back
};

// Gives each test a started engine and one new document. A test that adds further documents closes
// them itself.
class ValueConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside StartEngine only leaves that function; the macro makes SetUp stop as
    // well instead of going on with a null engine.
    ASSERT_NO_FATAL_FAILURE(workflow_sinks::StartEngine(COINIT_MULTITHREADED, engine));
    CComVariant value;
    ASSERT_EQ(Call(engine, u"Documents", {}, &value), S_OK);
    ASSERT_EQ(Call(Object(value), u"Add", {}, &value), S_OK);
    document = Object(value);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and then there may be no document to close.
    if (document) {
      EXPECT_EQ(Call(document, u"Close", {}), S_OK);
    }
    // Both pointers are let go by hand because the fixture's members are destroyed only after
    // TearDown, when COM is already shut down for this thread.
    document.Release();
    engine.Release();
    CoUninitialize();
  }
  CComPtr<IDispatch> engine, document;
};

TEST_F(ValueConversionTest, ClientValuesAreStoredAndReadBackByTheRulesOfEachType) {
  CComVariant value;
  ASSERT_EQ(Call(document, u"WFHandler", {}, &value), S_OK);
  CComPtr<IDispatch> handler = Object(value);
  SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
  // Integers come back as a LONG made of the low 32 bits: 0xFFFFFFFF reads as -1, and 4294967297,
  // which is 2^32 + 1, reads as 1. A float widens to a double. VARIANT_TRUE is -1, and a boolean
  // holding 1 reads back false.
  const Case cases[] = {
      {"short", Of(VT_I2, 0xFFFB), S_OK, CComVariant(LONG{-5})},
      {"unsigned", Of(VT_UI4, 0xFFFFFFFFLL), S_OK, CComVariant(LONG{-1})},
      {"64 bits keep the low 32", Of(VT_I8, 4294967297LL), S_OK, CComVariant(LONG{1})},
      {"byte", Of(VT_UI1, 200), S_OK, CComVariant(LONG{200})},
      {"true", CComVariant(true), S_OK, CComVariant(true)},
      {"a boolean of 1 is false", Of(VT_BOOL, 1), S_OK, CComVariant(false)},
      {"float", CComVariant(1.5f), S_OK, CComVariant(1.5)},
      {"text", CComVariant(u"words"), S_OK, CComVariant(u"words")},
      {"texts", Array(Texts({u"a", u"b", u"c"}), VT_BSTR), S_OK, Array(Texts({u"a", u"b", u"c"}), VT_BSTR)},
      {"an empty array reads back empty", Array(SafeArrayCreateVector(VT_I4, 0, 0), VT_I4), S_OK, CComVariant()},
      {"variants", Array(SafeArrayCreateVector(VT_VARIANT, 0, 1), VT_VARIANT), E_INVALIDARG, CComVariant()},
      {"two dimensions", Array(SafeArrayCreate(VT_I4, 2, square), VT_I4), E_INVALIDARG, CComVariant()},
      {"empty", CComVariant(), E_INVALIDARG, CComVariant()},
      {"null", Of(VT_NULL, 0), E_INVALIDARG, CComVariant()},
      {"object", CComVariant(static_cast<IDispatch*>(document)), E_INVALIDARG, CComVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows use the same parameter name, so without clearing, a refused row would read back the
    // value of the row before it.
    ASSERT_EQ(Call(handler, u"ClearTempParams", {}), S_OK);
    EXPECT_EQ(Call(handler, u"SetTempParam", {CComVariant(u"srcPgLay"), c.in, CComVariant(false)}), c.stored);
    CComVariant read;
    const HRESULT hr = Call(handler, u"GetTempParam", {CComVariant(u"srcPgLay")}, &read);
    if (FAILED(c.stored)) {
      EXPECT_TRUE(FAILED(hr));  // nothing was stored
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    // The type is settled first, because the branches below read the union member that belongs to
    // it.
    ASSERT_EQ(read.vt, c.out.vt);
    // Arrays are compared text by text. The loop expects exactly three BSTRs, so a stored row with
    // another length or element type needs its own comparison.
    if (c.out.vt & VT_ARRAY) {
      LONG upper = -1;
      SafeArrayGetUBound(read.parray, 1, &upper);
      ASSERT_EQ(upper, 2);
      for (LONG i = 0; i <= upper; ++i) {
        // SafeArrayGetElement hands out copies of the texts, which are freed after the comparison.
        BSTR got = nullptr, want = nullptr;
        SafeArrayGetElement(read.parray, &i, &got);
        SafeArrayGetElement(c.out.parray, &i, &want);
        EXPECT_EQ(std::u16string(got), std::u16string(want));
        SysFreeString(got);
        SysFreeString(want);
      }
    } else {
      EXPECT_EQ(read, c.out);
    }
  }
}

// Records the named values of the one event it receives.
struct ValueSink final : IDuskAdvise {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IDuskAdvise) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  // The sink lives on the test's stack, so the count is only kept and reaching zero deletes
  // nothing.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP Event(BSTR, BSTR, BSTR, VARIANT params, VARIANT*) override {
    if (params.vt != (VT_ARRAY | VT_VARIANT)) return S_OK;
    // The parameters form a matrix: the first dimension holds name and value, the second runs over
    // the pairs. Its upper bound is therefore the index of the last pair, and -1 leaves the loop
    // without a round.
    LONG high = -1;
    SafeArrayGetUBound(params.parray, 2, &high);
    VARIANT* data = nullptr;
    SafeArrayAccessData(params.parray, reinterpret_cast<void**>(&data));
    // In a SAFEARRAY the first dimension varies fastest, so pair k has its name at 2k and its
    // value at 2k + 1; the third pair sits at 4 and 5. The map keeps copies, which outlive the
    // event's own array.
    for (LONG k = 0; k <= high; ++k) values[tav::ToUtf8(data[2 * k].bstrVal)] = data[2 * k + 1];
    SafeArrayUnaccessData(params.parray);
    return S_OK;
  }
  std::atomic<ULONG> refs{0};
  std::map<std::string, CComVariant> values;
};

TEST_F(ValueConversionTest, AnAdviseSinkReceivesPagesAndTheDocumentAsTheirObjects) {
  // The process id keeps test processes running side by side from writing the same file.
  const std::string image = ::testing::TempDir() + "/conversion-" + std::to_string(getpid()) + ".png";
  auto picture = quenbase_test::TextPage({"ONE LINE"});
  ASSERT_EQ(pixWrite(image.c_str(), picture.get(), IFF_PNG), 0);
  ASSERT_EQ(Call(document, u"LoadImage", {CComVariant(tav::ToUtf16(image).c_str())}), S_OK);
  std::filesystem::remove(image);

  CComPtr<_IPrivateDocument> own;
  // The private interface leads to the hub's own environment and document. The test needs them to
  // put raw hub objects into an event, which the client's interfaces would not show.
  ASSERT_EQ(document->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&own)), S_OK);
  CComPtr<IUnknown> hubRoot, hubDocumentRoot;
  ASSERT_EQ(own->get_DMPtr(&hubRoot), S_OK);
  ASSERT_EQ(own->get_DOCPtr(&hubDocumentRoot), S_OK);
  DM::IP<DM::IDuskmere> environment;
  environment = hubRoot.p;
  DM::IP<DM::IDMDocument> hubDocument;
  hubDocument = hubDocumentRoot.p;
  DM::IP<DM::IDMPages> pages;
  DM::IP<DM::IDMPage> page;
  ASSERT_EQ(hubDocument->GetPages(&pages), S_OK);
  ASSERT_EQ(pages->Item(0, &page), S_OK);
  // The client will receive a different object for this page, so the unique id is what the two can
  // be compared by.
  LONG pageId = -1;
  ASSERT_EQ(page->GetUniqueID(&pageId), S_OK);
  // A hub document of another document is no object of this one.
  CComVariant value;
  ASSERT_EQ(Call(engine, u"Documents", {}, &value), S_OK);
  ASSERT_EQ(Call(Object(value), u"Add", {}, &value), S_OK);
  CComPtr<IDispatch> other = Object(value);
  CComPtr<_IPrivateDocument> otherOwn;
  ASSERT_EQ(other->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&otherOwn)), S_OK);
  CComPtr<IUnknown> otherHub;
  ASSERT_EQ(otherOwn->get_DOCPtr(&otherHub), S_OK);

  ValueSink sink;
  // The filter has two rows and one column: the row at 0 holds "Companion", the row at 1 "Values".
  // These are the two names the event is created with further down.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {1, 0}};
  CComVariant list;
  list.vt = VT_ARRAY | VT_BSTR;
  list.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
  LONG at[2] = {0, 0};
  SafeArrayPutElement(list.parray, at, CComBSTR(u"Companion").m_str);
  at[0] = 1;
  SafeArrayPutElement(list.parray, at, CComBSTR(u"Values").m_str);
  LONG cookie = 0;
  ASSERT_EQ(own->DuskAdvise(list, &sink, &cookie), S_OK);

  DM::IP<DM::IDMEventManager> events;
  DM::IP<DM::_IDMEvent> event;
  ASSERT_EQ(environment->GetEventManager(&events), S_OK);
  ASSERT_EQ(events->CreateEvent("Companion", "Values", &event), S_OK);
  // Fetches the event's parameter of that name for writing. It uses EXPECT because the ASSERT
  // macros return without a value and cannot stand in a function that returns one.
  auto slot = [&](const char* name) {
    DM::IP<DM::ICVVar> made;
    EXPECT_EQ(event->GetParamForWrite(name, &made), S_OK);
    return made;
  };
  slot("number")->SetAsLong(7);
  slot("flag")->SetAsBool(true);
  slot("narrow")->SetAsStringA("abc");
  slot("page")->SetAsObject(page.get());
  slot("document")->SetAsObject(hubDocument.get());
  slot("stranger")->SetAsObject(otherHub.p);
  DM::IP<DM::IDMDLMManager> creator;
  ASSERT_EQ(environment->GetDLMManager(&creator), S_OK);
  DM::ICVVector* rawVector = nullptr;
  ASSERT_EQ(creator->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVector, reinterpret_cast<void**>(&rawVector)), S_OK);
  DM::IP<DM::ICVVector> vector(rawVector);
  // The smart pointer holds a reference of its own, so the one CreateInstance handed out is given
  // back. The items below follow the same pattern.
  rawVector->Release();
  for (LONG n : {4L, 5L}) {
    DM::ICVVar* rawItem = nullptr;
    ASSERT_EQ(creator->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVar, reinterpret_cast<void**>(&rawItem)), S_OK);
    DM::IP<DM::ICVVar> item(rawItem);
    rawItem->Release();
    item->SetAsLong(n);
    ASSERT_EQ(vector->Add(item, 1), S_OK);
  }
  slot("numbers")->SetAsVector(vector, 0);
  // No wait follows: the checks below count on the sink having been called by the time RaiseEvent
  // returns.
  ASSERT_EQ(events->RaiseEvent(event), S_OK);
  // The sink is a local variable, so it is withdrawn before the function ends and its memory goes
  // away.
  EXPECT_EQ(own->DuskUnadvise(cookie), S_OK);

  auto& seen = sink.values;
  // Looking up a name that did not arrive adds an empty variant, so a lost parameter shows up here
  // as a wrong type.
  EXPECT_EQ(seen["number"], CComVariant(LONG{7}));
  EXPECT_EQ(seen["flag"], CComVariant(true));
  EXPECT_EQ(seen["narrow"], CComVariant(u"abc"));
  ASSERT_EQ(seen["page"].vt, VT_DISPATCH);
  CComPtr<IPage> client;
  ASSERT_EQ(seen["page"].pdispVal->QueryInterface(IID_IPage, reinterpret_cast<void**>(&client)), S_OK);
  LONG clientId = -1;
  ASSERT_EQ(client->get_UniqueID(&clientId), S_OK);
  EXPECT_EQ(clientId, pageId);
  ASSERT_EQ(seen["document"].vt, VT_DISPATCH);
  // COM guarantees one pointer per object only for IUnknown, so both sides are asked for it before
  // they are compared.
  CComPtr<IUnknown> same, mine;
  seen["document"].pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same));
  document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
  EXPECT_EQ(same, mine);
  EXPECT_EQ(seen["stranger"].vt, VT_EMPTY);
  ASSERT_EQ(seen["numbers"].vt, VT_ARRAY | VT_I4);
  LONG i = 1, second = 0;
  SafeArrayGetElement(seen["numbers"].parray, &i, &second);
  EXPECT_EQ(second, 5);
  // Lets go of the page and document objects held in the map before the documents are closed.
  seen.clear();
  EXPECT_EQ(Call(other, u"Close", {}), S_OK);
}

}  // namespace
