// Late binding through ITypeInfo::Invoke against direct vtable calls of the same object.
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "Widget.h"

namespace {

// Gives each test a fresh widget with known values, plus the library and type information through
// which late-bound calls reach it.
class InvokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = LoadWidgetLib();
    info_ = TypeInfoOf(lib_, IID_IWidget2);
    widget_ = new Widget(info_);
    widget_->put_Count(7);
    // The string remains the caller's after the put, so it is freed here.
    BSTR name = SysAllocString(u"w");
    widget_->put_Name(name);
    SysFreeString(name);
    // Count 7, name "w" and green are what the property reads in the comparison test find.
    widget_->put_Colour(COLOUR_GREEN);
  }
  // Drops the references taken in SetUp, in reverse order. Tests that take more on the widget must
  // release them themselves.
  void TearDown() override {
    widget_->Release();
    info_->Release();
    lib_->Release();
  }

  // Going through IWidget2 picks one definite base of the widget, so calls through dispatch()
  // enter by the same interface pointer.
  IDispatch* dispatch() { return static_cast<IWidget2*>(widget_); }

  // A record VARIANT of `type` holding a copy of `data`.
  Var Record(const GUID& type, const void* data) {
    // The type information is needed just to get the record description, which the VARIANT keeps,
    // so it is released at once. RecordCreate allocates the storage and RecordCopy fills it,
    // leaving the caller's data untouched.
    ITypeInfo* info = TypeInfoOf(lib_, type);
    Var v;
    v.Set(VT_RECORD);
    EXPECT_EQ(GetRecordInfoFromTypeInfo(info, &v.pRecInfo), S_OK);
    info->Release();
    v.pvRecord = v.pRecInfo->RecordCreate();
    v.pRecInfo->RecordCopy(const_cast<void*>(data), v.pvRecord);
    return v;
  }

  ITypeLib* lib_ = nullptr;
  ITypeInfo* info_ = nullptr;
  Widget* widget_ = nullptr;
};

// These ids have to match the record types in the widget library, because Record looks them up
// there.
const GUID kPoint2 = tav::MakeGuid("994BA801-309E-4E15-AE7F-22425B4CDA01");
const GUID kMixed = tav::MakeGuid("A2F47998-F554-49B6-B1C4-EB643B58EFAF");

// Types must match before values do, so a long 5 and a double 5.0 differ. Reals are compared
// exactly, which works because both sides come from the same method with the same inputs. A type
// without a case counts as different, so a member returning a new type needs one here.
bool SameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY: return true;
    case VT_I4: return a.lVal == b.lVal;
    case VT_R8: return a.dblVal == b.dblVal;
    case VT_I8: return a.llVal == b.llVal;
    case VT_BSTR: return Text(a.bstrVal) == Text(b.bstrVal);
    case VT_DISPATCH: return a.pdispVal == b.pdispVal;
    case VT_RECORD: {
      ULONG size = 0;
      a.pRecInfo->GetSize(&size);
      // Compares raw bytes, which suits records of plain numbers such as POINT2. Strings or arrays
      // inside a record would be compared by address and not by content.
      return a.pRecInfo->IsMatchingType(b.pRecInfo) && std::memcmp(a.pvRecord, b.pvRecord, size) == 0;
    }
    default: return false;
  }
}

Var FromLong(LONG v) { return Var(v); }
// Takes over the string without copying it, so the caller must not free it afterwards.
Var FromBstr(BSTR b) {
  Var v;
  v.Set(VT_BSTR).bstrVal = b;
  return v;
}

// Runs each case three ways on one widget: directly, by name and by identifier. Arguments are
// listed in the order in which the method declares them, and omitted ones must come out as the
// defaults that the direct call spells out.
TEST_F(InvokeTest, EveryCallGivesWhatTheDirectCallGives) {
  const POINT2 p{3, 4};
  const MIXED mixed{1.5f, 2.25};
  SAFEARRAY* words = SafeArrayCreateVector(VT_BSTR, 0, 2);
  LONG index = 0;
  BSTR ab = SysAllocString(u"ab"), cde = SysAllocString(u"cde");
  // The array stores its own copies of the strings, so ab and cde still have to be freed at the
  // end.
  SafeArrayPutElement(words, &index, ab);
  index = 1;
  SafeArrayPutElement(words, &index, cde);
  Var wordArray;
  // The variant holds the same array that the direct call receives through the captured pointer,
  // so it has to outlive the table.
  wordArray.Set(VT_ARRAY | VT_BSTR).parray = words;
  Var colourRed(static_cast<LONG>(COLOUR_RED));
  Var i2;
  i2.Set(VT_I2).iVal = 3;
  Var flag;
  flag.Set(VT_BOOL).boolVal = VARIANT_TRUE;
  Var big;
  // Too large for 32 bits, so a value cut to a long on its way would change the result.
  big.Set(VT_I8).llVal = 10000000000LL;
  Var r4;
  r4.Set(VT_R4).fltVal = 0.5f;
  Var s2;
  s2.Set(VT_I2).iVal = 3;
  Var minus3;  // sign-extended in its register
  minus3.Set(VT_I2).iVal = -3;
  Var i1;
  i1.Set(VT_I1).cVal = -1;
  Var u200;  // zero-extended
  u200.Set(VT_UI1).bVal = 200;
  Var u2;
  // With all 16 bits set this would turn into -1 if it were sign-extended.
  u2.Set(VT_UI2).uiVal = 65535;
  Var u4;
  // Above 2147483647, so treating it as a signed long would make it negative.
  u4.Set(VT_UI4).ulVal = 4000000000u;

  struct Case {
    const char* label;
    const char16_t* member;
    WORD flags;
    std::vector<Var> args;
    // Makes the same call through the vtable and wraps the result as a VARIANT of the type that
    // Invoke should give.
    std::function<Var(IWidget2*)> direct;
  };
  // Add falls back to 10 for its second parameter and green for its third, also when a marker for
  // a missing argument stands in the middle. In the conversion case the text "5" becomes 5, the
  // short 3 stays 3 and 2.5 becomes 2, because halves round to the even number. The name "colour"
  // in small letters also checks that case is ignored.
  const std::vector<Case> cases = {
      {"property get BSTR", u"Name", DISPATCH_PROPERTYGET, {}, [](IWidget2* w) { BSTR b; w->get_Name(&b); return FromBstr(b); }},
      {"property get long", u"Count", DISPATCH_PROPERTYGET, {}, [](IWidget2* w) { LONG v; w->get_Count(&v); return FromLong(v); }},
      {"property get enum", u"colour", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {},
       [](IWidget2* w) { COLOUR c; w->get_Colour(&c); return FromLong(c); }},
      {"defaults for b and c", u"Add", DISPATCH_METHOD, {Var(1)},
       [](IWidget2* w) { LONG s; w->Add(1, 10, COLOUR_GREEN, &s); return FromLong(s); }},
      {"default for c", u"Add", DISPATCH_METHOD, {Var(1), Var(2)},
       [](IWidget2* w) { LONG s; w->Add(1, 2, COLOUR_GREEN, &s); return FromLong(s); }},
      {"all arguments", u"Add", DISPATCH_METHOD, {Var(1), Var(2), colourRed},
       [](IWidget2* w) { LONG s; w->Add(1, 2, COLOUR_RED, &s); return FromLong(s); }},
      {"missing middle argument", u"Add", DISPATCH_METHOD, {Var(1), Var::Missing(), Var(5)},
       [](IWidget2* w) { LONG s; w->Add(1, 10, static_cast<COLOUR>(5), &s); return FromLong(s); }},
      {"converted arguments", u"Add", DISPATCH_METHOD, {Var(u"5"), i2, Var(2.5)},
       [](IWidget2* w) { LONG s; w->Add(5, 3, static_cast<COLOUR>(2), &s); return FromLong(s); }},
      {"optional VARIANT omitted", u"Describe", DISPATCH_METHOD, {Var(u"x")},
       [](IWidget2* w) {
         // The direct call cannot leave arguments out, so it passes the missing marker itself and
         // writes out the default third argument, "!".
         VARIANT missing = Var::Missing();
         BSTR t, x = SysAllocString(u"x"), bang = SysAllocString(u"!");
         w->Describe(x, missing, bang, &t);
         SysFreeString(x);
         SysFreeString(bang);
         // The result moves into the returned variant, so it is not freed here as the two inputs
         // are.
         return FromBstr(t);
       }},
      {"optional VARIANT given", u"Describe", DISPATCH_METHOD, {Var(u"x"), Var(5), Var(u"?")},
       [](IWidget2* w) {
         BSTR t, x = SysAllocString(u"x"), q = SysAllocString(u"?");
         w->Describe(x, Var(5), q, &t);
         SysFreeString(x);
         SysFreeString(q);
         return FromBstr(t);
       }},
      {"three arguments", u"Sum3", DISPATCH_METHOD, {Var(1), Var(2), Var(3)},
       [](IWidget2* w) { LONG r; w->Sum3(1, 2, 3, &r); return FromLong(r); }},
      {"floating point record and scalars", u"Mix", DISPATCH_METHOD, {Record(kMixed, &mixed), r4, s2, flag, big},
       [mixed](IWidget2* w) { Var v; v.Set(VT_R8); w->Mix(mixed, 0.5f, 3, VARIANT_TRUE, 10000000000LL, &v.dblVal); return v; }},
      {"integers and reals interleaved, all in registers", u"Blend", DISPATCH_METHOD,
       {minus3, Var(0.25), u200, r4, flag, big},
       [](IWidget2* w) { Var v; v.Set(VT_R8); w->Blend(-3, 0.25, 200, 0.5f, VARIANT_TRUE, 10000000000LL, &v.dblVal); return v; }},
      {"more integers than registers", u"Spill", DISPATCH_METHOD, {i1, s2, Var(-7), big, u200, u2, u4},
       [](IWidget2* w) { Var v; v.Set(VT_I8); w->Spill(-1, 3, -7, 10000000000LL, 200, 65535, 4000000000u, &v.llVal); return v; }},
      {"member of the derived interface", u"Extra", DISPATCH_METHOD, {},
       [](IWidget2* w) { LONG v; w->Extra(&v); return FromLong(v); }},
      {"array argument", u"Words", DISPATCH_METHOD, {wordArray},
       [words](IWidget2* w) { LONG n; w->Words(words, &n); return FromLong(n); }},
      {"record by value, record result", u"Scale", DISPATCH_METHOD, {Record(kPoint2, &p), Var(2.0)},
       [this, p](IWidget2* w) { POINT2 r; w->Scale(p, 2.0, &r); return Record(kPoint2, &r); }},
      {"interface result", u"Self", DISPATCH_METHOD, {},
       [](IWidget2* w) { IWidget* s; w->Self(&s); Var v; v.Set(VT_DISPATCH).pdispVal = s; return v; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The direct call goes first and the other two follow on the same widget. A member whose
    // result depends on earlier calls could not be compared this way.
    const Var expected = c.direct(widget_);
    const DISPID id = IdOf(dispatch(), c.member);
    CallResult byName = CallByName(dispatch(), c.member, c.flags, c.args);
    CallResult byId = CallById(dispatch(), id, c.flags, c.args);
    // Stops at a failed call, because comparing its result would say nothing.
    ASSERT_EQ(byName.hr, S_OK);
    ASSERT_EQ(byId.hr, S_OK);
    EXPECT_TRUE(SameValue(byName.result, expected));
    EXPECT_TRUE(SameValue(byId.result, expected));
  }
  SysFreeString(ab);
  SysFreeString(cde);
}

TEST_F(InvokeTest, PropertyPutsReachTheObject) {
  EXPECT_EQ(CallByName(dispatch(), u"Name", DISPATCH_PROPERTYPUT, {Var(u"new name")}).hr, S_OK);
  // Count is a long, so the text "12" has to be converted before the put.
  EXPECT_EQ(CallByName(dispatch(), u"Count", DISPATCH_PROPERTYPUT, {Var(u"12")}).hr, S_OK);
  EXPECT_EQ(CallByName(dispatch(), u"Colour", DISPATCH_PROPERTYPUT, {Var(static_cast<LONG>(COLOUR_ULTRA))}).hr, S_OK);
  // The values are read back through direct calls, so a mistake in late-bound reading cannot hide
  // one in writing.
  BSTR name = nullptr;
  LONG count = 0;
  COLOUR colour = COLOUR_RED;
  widget_->get_Name(&name);
  widget_->get_Count(&count);
  widget_->get_Colour(&colour);
  EXPECT_EQ(Text(name), u"new name");
  EXPECT_EQ(count, 12);
  EXPECT_EQ(colour, COLOUR_ULTRA);
  SysFreeString(name);

  // An indexed property: the index positionally, the value named DISPID_PROPERTYPUT.
  EXPECT_EQ(CallByName(dispatch(), u"Item", DISPATCH_PROPERTYPUT, {Var(2), Var(u"two")}).hr, S_OK);
  CallResult item = CallByName(dispatch(), u"Item", DISPATCH_PROPERTYGET, {Var(2)});
  ASSERT_EQ(item.hr, S_OK);
  EXPECT_EQ(Text(item.result.bstrVal), u"two");
}

TEST_F(InvokeTest, NamedArgumentsFillTheirParameters) {
  // The first name is the member and the rest are its parameters. Letter case differs on purpose,
  // since names are matched without regard to it.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"ADD"), const_cast<LPOLESTR>(u"a"), const_cast<LPOLESTR>(u"C")};
  DISPID ids[3];
  // The member gives its identifier, 4, while parameters give their positions: "a" is 0 and "C" is
  // 2.
  ASSERT_EQ(dispatch()->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(ids[1], 0);
  EXPECT_EQ(ids[2], 2);
  // The named arguments come in reverse order and leave out the middle parameter, which takes its
  // default of 10.
  CallResult r = CallById(dispatch(), 4, DISPATCH_METHOD, {}, {{ids[2], Var(5)}, {ids[1], Var(1)}});
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.result.lVal, 1 + 10 + 5);
}

TEST_F(InvokeTest, ByReferenceArgumentsAreWrittenBack) {
  LONG a = 21;
  BSTR b = SysAllocString(u"x");
  ASSERT_EQ(CallByName(dispatch(), u"Swap", DISPATCH_METHOD, {Var::Ref(VT_I4, &a), Var::Ref(VT_BSTR, &b)}).hr, S_OK);
  // The method doubles the number, 21 to 42, and puts brackets round the text. b now holds the
  // string written back, which the test frees.
  EXPECT_EQ(a, 42);
  EXPECT_EQ(Text(b), u"[x]");
  SysFreeString(b);

  // Through references to variants: converted in, written back as the parameter's type.
  Var va, vb;
  // The short 5 is converted to a long, doubled and stored back as a long 10. The number 7 becomes
  // the text "7" and comes back as the string "[7]", so both variants change type.
  va.Set(VT_I2).iVal = 5;
  vb = Var(7);
  ASSERT_EQ(CallByName(dispatch(), u"Swap", DISPATCH_METHOD, {Var::Ref(VT_VARIANT, &va), Var::Ref(VT_VARIANT, &vb)}).hr,
            S_OK);
  EXPECT_EQ(va.vt, VT_I4);
  EXPECT_EQ(va.lVal, 10);
  EXPECT_EQ(vb.vt, VT_BSTR);
  EXPECT_EQ(Text(vb.bstrVal), u"[7]");

  // A record by pointer: the caller's record, directly or inside a variant.
  POINT2 p{1, 2};
  Var rec = Record(kPoint2, &p);
  Var recRef;
  // Built by hand to point at the storage and description of rec without taking a reference to
  // either.
  recRef.vt = VT_BYREF | VT_RECORD;
  recRef.pvRecord = rec.pvRecord;
  recRef.pRecInfo = rec.pRecInfo;
  ASSERT_EQ(CallByName(dispatch(), u"Move", DISPATCH_METHOD, {recRef, Var(10), Var(20)}).hr, S_OK);
  // Emptying the type keeps cleanup of recRef away from what rec still owns.
  recRef.vt = VT_EMPTY;  // borrowed
  // Move adds to the caller's own record: 1 + 10 = 11 and 2 + 20 = 22. The next call starts from
  // there, so x becomes 11 + 1 = 12.
  EXPECT_EQ(static_cast<POINT2*>(rec.pvRecord)->x, 11);
  EXPECT_EQ(static_cast<POINT2*>(rec.pvRecord)->y, 22);
  ASSERT_EQ(CallByName(dispatch(), u"Move", DISPATCH_METHOD, {Var::Ref(VT_VARIANT, &rec), Var(1), Var(1)}).hr, S_OK);
  EXPECT_EQ(static_cast<POINT2*>(rec.pvRecord)->x, 12);
}

TEST_F(InvokeTest, PureOutArgumentsAreOverwrittenNotFreed) {
  // By reference: the caller's variables, and a caller's variant cleared and refilled.
  BSTR text = nullptr;
  IUnknown* owner = nullptr;
  ASSERT_EQ(CallByName(dispatch(), u"Label", DISPATCH_METHOD, {Var(1), Var::Ref(VT_BSTR, &text), Var::Ref(VT_UNKNOWN, &owner)}).hr,
            S_OK);
  EXPECT_EQ(Text(text), u"label 1");
  // The widget has more than one base leading to IUnknown, so the double cast names the one that
  // is expected.
  EXPECT_EQ(owner, static_cast<IUnknown*>(static_cast<IWidget2*>(widget_)));
  SysFreeString(text);
  // The interface handed out carries a reference that the caller has to release.
  owner->Release();
  // vtext starts with a string, so the call has to free "old" before it stores the new text.
  // vowner starts empty.
  Var vtext(u"old"), vowner;
  ASSERT_EQ(CallByName(dispatch(), u"Label", DISPATCH_METHOD,
                       {Var(2), Var::Ref(VT_VARIANT, &vtext), Var::Ref(VT_VARIANT, &vowner)}).hr,
            S_OK);
  EXPECT_EQ(vtext.vt, VT_BSTR);
  EXPECT_EQ(Text(vtext.bstrVal), u"label 2");
  EXPECT_EQ(vowner.vt, VT_UNKNOWN);
  // Releases the widget reference held in the variant.
  vowner.Set(VT_EMPTY);

  // Plain values: temporaries whose outputs are dropped. Nothing they held on entry may be
  // lost (AddressSanitizer reports a leaked string) and no reference may be taken.
  Widget* other = new Widget(info_);
  // AddRef returns the new count, so one less is the count before the call. The Release that
  // follows undoes the probe.
  const ULONG before = other->AddRef() - 1;
  other->Release();
  // Tries an empty value and a filled one, since a string already present on entry is the one that
  // could be lost.
  for (const Var& plainText : {Var(), Var(u"given")}) {
    ASSERT_EQ(CallByName(dispatch(), u"Label", DISPATCH_METHOD,
                         {Var(3), plainText, Var::Object(static_cast<IWidget2*>(other))}).hr,
              S_OK);
  }
  EXPECT_EQ(other->AddRef() - 1, before);
  // The first Release undoes the AddRef in the check above, and the second drops the reference
  // from new.
  other->Release();
  other->Release();
}

TEST_F(InvokeTest, InterfaceArgumentsAreQueried) {
  Widget* other = new Widget(info_);
  other->put_Count(5);
  Var asDispatch = Var::Object(static_cast<IWidget2*>(other));
  Var asUnknown;
  // A different interface pointer of the same object. Attach takes it only if the call asks the
  // object for the interface it needs and does not pass the pointer on as it is.
  asUnknown.Set(VT_UNKNOWN).punkVal = static_cast<ISupportErrorInfo*>(other);
  // The pointer was stored directly, so the reference that the variant will release has to be
  // added by hand.
  other->AddRef();
  for (const Var& arg : {asDispatch, asUnknown}) {
    CallResult r = CallByName(dispatch(), u"Attach", DISPATCH_METHOD, {arg});
    ASSERT_EQ(r.hr, S_OK);
    // 5 is the count of the attached widget. The fixture's own widget has 7, so the two cannot be
    // confused.
    EXPECT_EQ(r.result.lVal, 5);
  }
  // An object without IWidget does not convert.
  Var wrong;
  // The type library is a real COM object without IWidget, so the query fails and no invalid
  // pointer is involved.
  wrong.Set(VT_UNKNOWN).punkVal = lib_;
  lib_->AddRef();
  CallResult r = CallByName(dispatch(), u"Attach", DISPATCH_METHOD, {wrong});
  EXPECT_EQ(r.hr, DISP_E_TYPEMISMATCH);
  // The only argument has index 0 in the argument array.
  EXPECT_EQ(r.argErr, 0u);
  other->Release();
}

TEST_F(InvokeTest, RecordArrayResultIsDestroyedDeeply) {
  // Reads the widget's reference count by adding one and taking it away again, as a baseline for
  // the check after the block.
  const ULONG before = widget_->AddRef() - 1;
  widget_->Release();
  {
    // The result lives in an inner block, so it and its copy are destroyed before the count is
    // read again.
    CallResult r = CallByName(dispatch(), u"MakeItems", DISPATCH_METHOD, {Var(3)});
    ASSERT_EQ(r.hr, S_OK);
    ASSERT_EQ(r.result.vt, VT_ARRAY | VT_RECORD);
    ITEM* items = nullptr;
    ASSERT_EQ(SafeArrayAccessData(r.result.parray, reinterpret_cast<void**>(&items)), S_OK);
    // The last of three items has index 2. It carries a string, an array and a nested record, so
    // freeing it has to go below the top level.
    EXPECT_EQ(Text(items[2].Name), u"item 2");
    EXPECT_EQ(items[2].Tags->rgsabound[0].cElements, 3u);
    EXPECT_EQ(items[2].Where.y, -2);
    // Ends the access lock. A locked array cannot be destroyed, so the end of the block would
    // otherwise leave it and its references behind.
    SafeArrayUnaccessData(r.result.parray);
    // A copy is deep as well.
    Var copy = r.result;
    EXPECT_NE(copy.parray, r.result.parray);
  }
  // Every item's owner reference was released with the arrays.
  EXPECT_EQ(widget_->AddRef() - 1, before);
  widget_->Release();
}

TEST_F(InvokeTest, DispatchErrors) {
  struct Case {
    const char* label;
    DISPID id;
    WORD flags;
    std::vector<Var> args;
    HRESULT expected;
    // An index into the argument array, where positional arguments are stored last first. With two
    // arguments, the first has index 1 and the second has index 0.
    UINT argErr;
  };
  // Marks cases where no argument is to blame, so argErr is not checked.
  const UINT none = 0xFFFFFFFFu;
  // Identifier 4 is Add, which has one required and two optional parameters, so none is too few
  // and four are too many. Calling it as a property put finds no such member, although the
  // identifier exists.
  const std::vector<Case> cases = {
      {"too few arguments", 4, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT, none},
      {"too many arguments", 4, DISPATCH_METHOD, {Var(1), Var(2), Var(3), Var(4)}, DISP_E_BADPARAMCOUNT, none},
      {"unknown identifier", 999, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, none},
      {"method called as a put", 4, DISPATCH_PROPERTYPUT, {Var(1)}, DISP_E_MEMBERNOTFOUND, none},
      {"first of one unconvertible", 4, DISPATCH_METHOD, {Var(u"abc")}, DISP_E_TYPEMISMATCH, 0},
      {"first of two unconvertible", 4, DISPATCH_METHOD, {Var(u"abc"), Var(1)}, DISP_E_TYPEMISMATCH, 1},
      {"second of two unconvertible", 4, DISPATCH_METHOD, {Var(1), Var(u"abc")}, DISP_E_TYPEMISMATCH, 0},
      {"not a record", 6, DISPATCH_METHOD, {Var(1), Var(2.0)}, DISP_E_TYPEMISMATCH, 1},
      {"callee failure without error information", 2, DISPATCH_PROPERTYPUT, {Var(-1)}, E_INVALIDARG, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CallResult r = CallById(dispatch(), c.id, c.flags, c.args);
    EXPECT_EQ(r.hr, c.expected);
    if (c.argErr != none) {
      EXPECT_EQ(r.argErr, c.argErr);
    }
    // A failed call must leave no result behind.
    EXPECT_EQ(r.result.vt, VT_EMPTY);
  }
  // A named argument that names no parameter.
  EXPECT_EQ(CallById(dispatch(), 4, DISPATCH_METHOD, {Var(1)}, {{7, Var(1)}}).hr, DISP_E_PARAMNOTFOUND);
  // Named arguments: the failing one's index in rgvarg (named ones come first), a
  // parameter given twice, and a required one left out.
  CallResult badNamed = CallById(dispatch(), 4, DISPATCH_METHOD, {Var(1)}, {{1, Var(2)}, {2, Var(u"abc")}});
  EXPECT_EQ(badNamed.hr, DISP_E_TYPEMISMATCH);
  // The array holds the named 2 at index 0, the named "abc" at index 1 and the positional 1 at
  // index 2, so the text that cannot be converted is reported as 1.
  EXPECT_EQ(badNamed.argErr, 1u);
  // The positional argument already fills parameter 0, so naming it again is refused.
  EXPECT_EQ(CallById(dispatch(), 4, DISPATCH_METHOD, {Var(1)}, {{0, Var(1)}}).hr, DISP_E_PARAMNOTFOUND);
  // Parameter 0 has no default, so giving just parameter 1 is not enough.
  EXPECT_EQ(CallById(dispatch(), 4, DISPATCH_METHOD, {}, {{1, Var(1)}}).hr, DISP_E_PARAMNOTOPTIONAL);
}

TEST_F(InvokeTest, UnknownNamesAreReported) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Nope")};
  DISPID id = 0;
  EXPECT_EQ(dispatch()->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // The output is written on failure too, so callers do not read an old identifier.
  EXPECT_EQ(id, DISPID_UNKNOWN);
  LPOLESTR withParams[] = {const_cast<LPOLESTR>(u"add"), const_cast<LPOLESTR>(u"b"), const_cast<LPOLESTR>(u"zz")};
  DISPID ids[3];
  EXPECT_EQ(dispatch()->GetIDsOfNames(IID_NULL, withParams, 3, 0, ids), DISP_E_UNKNOWNNAME);
  // Names that were found keep their values even though the call as a whole fails, and just the
  // unknown "zz" is marked.
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
}

TEST_F(InvokeTest, CalleeErrorInformationBecomesAnException) {
  // The cast is needed because HRESULT is signed and failure codes have the top bit set.
  const HRESULT code = static_cast<HRESULT>(0x80040123u);
  // The code is passed as an argument, and the checks expect the method to fail with just that
  // code.
  CallResult r = CallByName(dispatch(), u"Fail", DISPATCH_METHOD, {Var(static_cast<LONG>(code))});
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  // The return value now says only that there was an exception. The method's own code moves to
  // scode, next to the text and source it set.
  EXPECT_EQ(r.excep.scode, code);
  EXPECT_EQ(Text(r.excep.bstrDescription), u"it failed");
  EXPECT_EQ(Text(r.excep.bstrSource), u"Widget");

  // Without support for the interface, or without EXCEPINFO, the code itself comes back.
  CallResult noInfo = CallById(dispatch(), 11, DISPATCH_METHOD, {Var(static_cast<LONG>(code))}, {}, false);
  EXPECT_EQ(noInfo.hr, code);
  IErrorInfo* left = nullptr;
  // Takes the thread's pending error object, if there is one, so that it cannot be picked up by
  // the next call.
  GetErrorInfo(0, &left);
  if (left) left->Release();
  // The widget now denies support for error information, so the call must return the method's code
  // and not an exception.
  widget_->supportsErrorInfo = false;
  CallResult unsupported = CallByName(dispatch(), u"Fail", DISPATCH_METHOD, {Var(static_cast<LONG>(code))});
  EXPECT_EQ(unsupported.hr, code);
  // Clears the error object again, because it belongs to the thread and would outlast this test.
  GetErrorInfo(0, &left);
  if (left) left->Release();
}

// Threads that load the library afresh and call through it at once: the cache hands out
// one library, and each member's call is prepared once while others wait for it.
TEST(InvokeThreads, FreshLibraryIsLoadedAndCalledFromManyThreadsAtOnce) {
  // The threads release what they took before a round ends, so the next round can meet a library
  // that has to be loaded again. Repeating this gives rare timings more chances to occur.
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      // t is captured by value because the loop goes on changing it. The counters are captured by
      // reference and outlive the threads, which are joined within the round.
      threads.emplace_back([&, t] {
        // Threads hold here until all eight have started, so that their loads overlap.
        ++ready;
        while (ready < 8) std::this_thread::yield();
        ITypeLib* lib = LoadWidgetLib();
        ITypeInfo* info = TypeInfoOf(lib, IID_IWidget2);
        // Each thread has its own widget, which leaves the library and what hangs on it as the
        // shared part under test.
        Widget* widget = new Widget(info);
        for (int i = 0; i < 20; ++i) {
          CallResult r = CallByName(static_cast<IWidget2*>(widget), u"Sum3", DISPATCH_METHOD, {Var(t), Var(i), Var(1)});
          // The sum differs between threads and steps, for example 7 + 19 + 1 = 27, so a result
          // mixed up between calls tends to show. Failures are just counted here and checked once
          // after the join.
          if (r.hr != S_OK || r.result.vt != VT_I4 || r.result.lVal != t + i + 1) ++wrong;
        }
        widget->Release();
        info->Release();
        lib->Release();
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0) << round;
  }
}

}  // namespace
