// IRecordInfo over a record with BSTR, VARIANT, SAFEARRAY, interface and nested fields, and
// over one with fixed arrays.
#include "TestSupport.h"
#include "Widget.h"

namespace {

// Drives IRecordInfo objects obtained from a loaded type library against real C structs, comparing
// what goes through the interface with what the struct's own fields hold. The fixture gives each
// test a freshly loaded library, the ITEM and POINT2 record infos and a reference-counted Widget.
// Two tests start from an ITEM filled by MakeItem; its block comes from RecordCreate, so it has to
// go back through RecordDestroy. The Widget stored in the Owner field doubles as a probe, since
// its reference count shows how many record copies are alive.
const GUID kItem = tav::MakeGuid("C3CE5D6F-740C-4DF4-A524-B28659EA4998");
const GUID kPoint2 = tav::MakeGuid("994BA801-309E-4E15-AE7F-22425B4CDA01");
const GUID kTrack = tav::MakeGuid("5E0C2B1A-7F3D-4C8E-9A61-2D4B8F0E7C35");

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = LoadWidgetLib();
    item_ = RecordOf(kItem);
    point_ = RecordOf(kPoint2);
    ITypeInfo* info = TypeInfoOf(lib_, IID_IWidget2);
    owner_ = new Widget(info);
    info->Release();
  }
  void TearDown() override {
    owner_->Release();
    point_->Release();
    item_->Release();
    lib_->Release();
  }
  // Returns a reference the caller releases. The check is EXPECT because ASSERT returns without a
  // value and cannot be used in a function that returns a pointer, so a failed lookup carries on.
  IRecordInfo* RecordOf(REFGUID guid) {
    ITypeInfo* info = TypeInfoOf(lib_, guid);
    IRecordInfo* record = nullptr;
    EXPECT_EQ(GetRecordInfoFromTypeInfo(info, &record), S_OK);
    info->Release();
    return record;
  }
  // AddRef returns the raised count, so one less is the count before the call; the Release
  // restores it.
  ULONG OwnerRefs() {
    const ULONG n = owner_->AddRef() - 1;
    owner_->Release();
    return n;
  }
  // The by-value argument is cleared when this returns, so the field must have received its own
  // copy of the data.
  HRESULT Put(ITEM* item, const char16_t* field, Var value) {
    return item_->PutField(INVOKE_PROPERTYPUT, item, field, &value);
  }
  // An item with every kind of field filled through PutField.
  ITEM* MakeItem() {
    auto* item = static_cast<ITEM*>(item_->RecordCreate());
    Var tags;
    tags.Set(VT_ARRAY | VT_BSTR).parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    Var owner;
    owner.Set(VT_UNKNOWN).punkVal = static_cast<IWidget2*>(owner_);
    // The variant's destructor releases the pointer it holds, so it needs a reference besides the
    // fixture's own.
    owner_->AddRef();
    POINT2 where{5, 6};
    Var whereRec;
    whereRec.Set(VT_RECORD).pRecInfo = point_;
    point_->AddRef();
    // The variant owns the block in pvRecord, so it gets an allocated copy and not the address of
    // the local struct.
    point_->RecordCreateCopy(&where, &whereRec.pvRecord);
    EXPECT_EQ(Put(item, u"Name", Var(u"first")), S_OK);
    EXPECT_EQ(Put(item, u"Value", Var(u"a value")), S_OK);
    EXPECT_EQ(item_->PutField(INVOKE_PROPERTYPUT, item, u"Tags", &tags), S_OK);
    // Relies on PutField converting to the field's type: the LONG 1 is stored as VARIANT_TRUE, and
    // the string "2.5" below as the double 2.5.
    EXPECT_EQ(Put(item, u"Flag", Var(1)), S_OK);
    EXPECT_EQ(item_->PutField(INVOKE_PROPERTYPUT, item, u"Where", &whereRec), S_OK);
    EXPECT_EQ(item_->PutField(INVOKE_PROPERTYPUTREF, item, u"Owner", &owner), S_OK);
    EXPECT_EQ(Put(item, u"Weight", Var(u"2.5")), S_OK);
    return item;
  }

  ITypeLib* lib_ = nullptr;
  IRecordInfo* item_ = nullptr;
  IRecordInfo* point_ = nullptr;
  Widget* owner_ = nullptr;
};

TEST_F(RecordTest, DescribesItself) {
  ULONG size = 0;
  GUID guid;
  BSTR name = nullptr;
  ASSERT_EQ(item_->GetSize(&size), S_OK);
  EXPECT_EQ(size, sizeof(ITEM));
  ASSERT_EQ(item_->GetGuid(&guid), S_OK);
  EXPECT_EQ(guid, kItem);
  ASSERT_EQ(item_->GetName(&name), S_OK);
  EXPECT_EQ(Text(name), u"ITEM");
  SysFreeString(name);
  ULONG count = 0;
  ASSERT_EQ(item_->GetFieldNames(&count, nullptr), S_OK);
  EXPECT_EQ(count, 7u);
  BSTR names[2];
  // The count goes both ways: with a null array it returns the total, while here it states the
  // room in the array, so two of the seven names come back.
  count = 2;
  ASSERT_EQ(item_->GetFieldNames(&count, names), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Text(names[1]), u"Value");
  SysFreeString(names[0]);
  SysFreeString(names[1]);
  EXPECT_TRUE(item_->IsMatchingType(item_));
  EXPECT_FALSE(item_->IsMatchingType(point_));

  ITypeInfo* notRecord = TypeInfoOf(lib_, IID_IWidget);
  IRecordInfo* none = nullptr;
  EXPECT_EQ(GetRecordInfoFromTypeInfo(notRecord, &none), E_INVALIDARG);
  notRecord->Release();
}

TEST_F(RecordTest, FieldsRoundTrip) {
  ITEM* item = MakeItem();
  EXPECT_EQ(Text(item->Name), u"first");
  EXPECT_EQ(item->Flag, VARIANT_TRUE);
  EXPECT_EQ(item->Where.y, 6);
  EXPECT_EQ(item->Weight, 2.5);
  Var v;
  ASSERT_EQ(item_->GetField(item, u"Value", &v), S_OK);
  EXPECT_EQ(Text(v.bstrVal), u"a value");
  Var where;
  ASSERT_EQ(item_->GetField(item, u"Where", &where), S_OK);
  ASSERT_EQ(where.vt, VT_RECORD);
  EXPECT_EQ(static_cast<POINT2*>(where.pvRecord)->x, 5);
  EXPECT_NE(where.pvRecord, &item->Where);  // a copy
  Var byRef;
  void* data = nullptr;
  ASSERT_EQ(item_->GetFieldNoCopy(item, u"Name", &byRef, &data), S_OK);
  EXPECT_EQ(byRef.vt, VT_BYREF | VT_BSTR);
  EXPECT_EQ(data, &item->Name);
  // The variant points into the item, which is destroyed before this variable goes out of scope,
  // so the borrowed pointer is dropped first.
  byRef.vt = VT_EMPTY;

  EXPECT_EQ(Put(item, u"Flag", Var(u"not a bool")), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Put(item, u"Nope", Var(1)), TYPE_E_FIELDNOTFOUND);
  EXPECT_EQ(Put(item, u"Where", Var(1)), DISP_E_TYPEMISMATCH);

  // PutFieldNoCopy takes the value over and empties the variant.
  Var moved(u"moved");
  // Kept because the variant is emptied by the call; finding the same pointer in the field proves
  // the string was moved, not reallocated.
  const BSTR text = moved.bstrVal;
  ASSERT_EQ(item_->PutFieldNoCopy(INVOKE_PROPERTYPUT, item, u"Name", &moved), S_OK);
  EXPECT_EQ(item->Name, text);
  EXPECT_EQ(moved.vt, VT_EMPTY);
  item_->RecordDestroy(item);
}

TEST_F(RecordTest, CopiesAreDeepAndDestroyedWithoutLeaks) {
  // Baseline taken before any record exists; each live ITEM copy then adds one.
  const ULONG refs = OwnerRefs();
  ITEM* item = MakeItem();
  EXPECT_EQ(OwnerRefs(), refs + 1);
  void* copyBlock = nullptr;
  ASSERT_EQ(item_->RecordCreateCopy(item, &copyBlock), S_OK);
  auto* copy = static_cast<ITEM*>(copyBlock);
  EXPECT_NE(copy->Name, item->Name);
  EXPECT_EQ(Text(copy->Name), u"first");
  EXPECT_NE(copy->Tags, item->Tags);
  EXPECT_EQ(copy->Value.vt, VT_BSTR);
  EXPECT_NE(copy->Value.bstrVal, item->Value.bstrVal);
  EXPECT_EQ(OwnerRefs(), refs + 2);

  // An array of such records, copied and destroyed (LeakSanitizer checks the rest).
  SAFEARRAY* array = SafeArrayCreateVectorEx(VT_RECORD, 0, 3, item_);
  ASSERT_NE(array, nullptr);
  for (LONG i = 0; i < 3; ++i) ASSERT_EQ(SafeArrayPutElement(array, &i, item), S_OK);
  // The item and its copy hold two references and the three array elements one each, 2 + 3 = 5;
  // copying the array adds three more for 8.
  EXPECT_EQ(OwnerRefs(), refs + 5);
  SAFEARRAY* arrayCopy = nullptr;
  ASSERT_EQ(SafeArrayCopy(array, &arrayCopy), S_OK);
  EXPECT_EQ(OwnerRefs(), refs + 8);
  EXPECT_EQ(SafeArrayDestroy(arrayCopy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_EQ(OwnerRefs(), refs + 2);

  item_->RecordDestroy(copy);
  // Clearing frees what the fields own but keeps the block, so the nulled fields can still be read
  // and RecordDestroy is still due.
  ASSERT_EQ(item_->RecordClear(item), S_OK);
  EXPECT_EQ(item->Name, nullptr);
  EXPECT_EQ(item->Tags, nullptr);
  EXPECT_EQ(OwnerRefs(), refs);
  item_->RecordDestroy(item);
}

// Fixed arrays are laid out as C lays them out and copied whole; they have no VARIANT form.
TEST_F(RecordTest, FixedArraysAreCopiedAsBytes) {
  static_assert(sizeof(TRACK) == 4 + 3 * sizeof(POINT2) + 2 * 4);
  IRecordInfo* track = RecordOf(kTrack);
  ULONG size = 0;
  ASSERT_EQ(track->GetSize(&size), S_OK);
  EXPECT_EQ(size, sizeof(TRACK));
  // Count is 2 although three points are filled in; Points[2] must still arrive, which shows that
  // Count does not limit the copy.
  TRACK from{2, {{1, 2}, {3, 4}, {5, 6}}, {COLOUR_GREEN, COLOUR_ULTRA}};
  TRACK to{};
  ASSERT_EQ(track->RecordCopy(&from, &to), S_OK);
  EXPECT_EQ(to.Count, 2);
  EXPECT_EQ(to.Points[2].y, 6);
  EXPECT_EQ(to.Colours[1], COLOUR_ULTRA);
  Var field;
  EXPECT_EQ(track->GetField(&from, u"Points", &field), DISP_E_BADVARTYPE);
  EXPECT_EQ(track->RecordClear(&to), S_OK);
  track->Release();
}

}  // namespace
