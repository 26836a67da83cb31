// The real-time zone manager as a late-bound client uses it: edits undone and redone state by
// state, zone shapes and orders from arrays, the refusals, and a change on a page that must
// be recognised first.
#include "ZonesClient.h"

namespace zones_test {
namespace {

// Rects finds the TAVRRECT record in the type library by this GUID, so it has to stay equal to the
// one declared there. On a mismatch the lookup fails and no record array can be built.
constexpr GUID kRectRecord = tav::MakeGuid("00C69B14-FF9E-4709-B197-8A87B9F57154");

// Most edits go through Do, by name over IDispatch. AddZone, CanUndo and the refusal test use the
// vtable interface instead, where plain pointers, null ones included, can be passed.
class RealTimeZones : public ZonesTest {
 protected:
  void SetUp() override {
    ZonesTest::SetUp();
    SetResolution(144, 144);  // 10 TWIPS a pixel
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(Call(page, u"RealTimeZoneManager", DISPATCH_PROPERTYGET, {}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    // The reference in the VARIANT passes to the fixture, so result is not cleared here; TearDown
    // releases it.
    manager = result.pdispVal;
    ASSERT_EQ(page->get_UserZones(&user), S_OK);
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, when either pointer may still be null.
    if (user) user->Release();
    if (manager) manager->Release();
    ZonesTest::TearDown();
  }
  // The manager's member by name; the result converted to a long where there is one.
  HRESULT Do(const OLECHAR* name, std::vector<VARIANT> args = {}, LONG* value = nullptr) {
    VARIANT result;
    VariantInit(&result);
    // The HRESULT returned is that of the call itself; a failed conversion of the result leaves
    // *value as it was.
    HRESULT hr = Call(manager, name, DISPATCH_METHOD, std::move(args), &result);
    if (value && VariantChangeType(&result, &result, 0, VT_I4) == S_OK) *value = result.lVal;
    VariantClear(&result);
    return hr;
  }
  // A one-dimensional array of TAVRRECT records (the record information from the manager's
  // type library).
  SAFEARRAY* Rects(std::vector<TAVRRECT> rects) {
    ITypeInfo* info = nullptr;
    ITypeLib* library = nullptr;
    ITypeInfo* record = nullptr;
    IRecordInfo* recordInfo = nullptr;
    UINT index = 0;
    EXPECT_EQ(manager->GetTypeInfo(0, 0, &info), S_OK);
    EXPECT_EQ(info->GetContainingTypeLib(&library, &index), S_OK);
    EXPECT_EQ(library->GetTypeInfoOfGuid(kRectRecord, &record), S_OK);
    EXPECT_EQ(GetRecordInfoFromTypeInfo(record, &recordInfo), S_OK);
    // The lower bound is 1 here but 0 in Ids, so the manager has to read the bounds rather than
    // assume them.
    SAFEARRAY* array = SafeArrayCreateVectorEx(VT_RECORD, 1, static_cast<ULONG>(rects.size()), recordInfo);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::copy(rects.begin(), rects.end(), static_cast<TAVRRECT*>(data));
    // The lock taken by SafeArrayAccessData has to be given back, or the SafeArrayDestroy of the
    // tests fails on a locked array.
    SafeArrayUnaccessData(array);
    // The array keeps its own reference to the record information, so this one can go.
    for (IUnknown* o : std::initializer_list<IUnknown*>{recordInfo, record, library, info}) o->Release();
    return array;
  }
  // The VARIANT only borrows the array. The tests destroy the SAFEARRAY themselves after the call,
  // so clearing the VARIANT as well would free it twice.
  static VARIANT Array(SAFEARRAY* array, VARTYPE type) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | type;
    v.parray = array;
    return v;
  }
  static SAFEARRAY* Ids(std::vector<LONG> ids) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(ids.size()));
    for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i) SafeArrayPutElement(array, &i, &ids[static_cast<size_t>(i)]);
    return array;
  }
  HRESULT AddZone(TAVRRECT rect, ZONETYPE type) {
    IRealTimeZoneManager* early = Query<IRealTimeZoneManager>(manager, IID_IRealTimeZoneManager);
    HRESULT hr = early->AddZone(&rect, type);
    early->Release();
    return hr;
  }
  // The user zones as "id type filter left,top,width,height".
  std::vector<std::string> State() {
    // Zones are listed in list order, so a changed order shows as well as a changed value. Enums
    // print as numbers: a new flow zone from {10, 20, 100, 50} reads "id 0 0 20,10,100,50",
    // because TAVRRECT begins with top and then left.
    std::vector<std::string> all;
    LONG count = 0;
    user->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
      IUserZone* zone = nullptr;
      user->get_Item(i, &zone);
      LONG id = 0;
      ZONETYPE type = WT_FLOW;
      CHR_FILTER filter = FILTER_DEFAULT;
      TAVRRECT r{};
      zone->get_UniqueID(&id);
      zone->get_Type(&type);
      zone->get_Filter(&filter);
      zone->get_BoundingRect(&r);
      all.push_back(std::to_string(id) + " " + std::to_string(type) + " " + std::to_string(filter) + " " +
                    std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.Width) + "," +
                    std::to_string(r.Height));
      zone->Release();
    }
    return all;
  }
  LONG IdAt(LONG index) {
    IUserZone* zone = nullptr;
    EXPECT_EQ(user->get_Item(index, &zone), S_OK);
    // Stays -1 when there is no zone at the index, a value the tests also use as an identifier no
    // zone has.
    LONG id = -1;
    if (zone) {
      zone->get_UniqueID(&id);
      zone->Release();
    }
    return id;
  }
  std::pair<UNDOREDOTYPE, VARIANT_BOOL> CanUndo() {
    IRealTimeZoneManager* early = Query<IRealTimeZoneManager>(manager, IID_IRealTimeZoneManager);
    // Both start values differ from the "nothing to undo" answer (URT_NONE, VARIANT_FALSE), so an
    // output the call leaves unwritten fails that expectation.
    UNDOREDOTYPE type = URT_ADDRECT;
    VARIANT_BOOL available = VARIANT_TRUE;
    EXPECT_EQ(early->CanUndo(&type, &available), S_OK);
    early->Release();
    return {type, available};
  }
  void Recognised() {
    // A recognition of the blank page (no letters) marks it recognised.
    ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  }

  IDispatch* manager = nullptr;
  IUserZones* user = nullptr;
};

TEST_F(RealTimeZones, EditsAreUndoneAndRedoneStateByState) {
  // A content change on an unrecognised page sets off a recognition, so the page is recognised
  // before the first snapshot is taken.
  Recognised();
  // states[i] is the list after i edits. The seven edits below give eight entries, states[0] being
  // the empty list.
  std::vector<std::vector<std::string>> states{State()};
  ASSERT_EQ(AddZone({10, 20, 100, 50}, WT_FLOW), S_OK);
  states.push_back(State());
  EXPECT_EQ(CanUndo(), std::make_pair(URT_NEWZONE, VARIANT_BOOL(VARIANT_TRUE)));
  ASSERT_EQ(AddZone({200, 20, 100, 50}, WT_FLOW), S_OK);
  states.push_back(State());
  // Identifiers are kept because positions shift once the order changes and a zone is removed.
  const LONG first = IdAt(0), second = IdAt(1);
  ASSERT_EQ(Do(u"ChangeZoneType", {Long(first), Long(WT_GRAPHIC)}), S_OK);
  states.push_back(State());
  EXPECT_EQ(CanUndo().first, URT_ZONETYPECHANGE);
  ASSERT_EQ(Do(u"ChangeZoneContentType", {Long(second), Long(FILTER_NUMBERS | FILTER_USER_DICT)}), S_OK);
  states.push_back(State());
  // Up to the first comma the entry holds identifier, type 0, filter 33 (both flags together) and
  // left 20.
  EXPECT_EQ(State()[1].substr(0, State()[1].find(',')), std::to_string(second) + " 0 33 20");
  // With top first, the squares span 20 to 30 and 30 to 40 across, both 10 to 20 down. They join
  // into left 20, top 10, width 20, height 10.
  SAFEARRAY* shape = Rects({{10, 20, 10, 10}, {10, 30, 10, 10}});  // two touching squares
  ASSERT_EQ(Do(u"ChangeZoneShape", {Long(first), Array(shape, VT_RECORD)}), S_OK);
  SafeArrayDestroy(shape);
  states.push_back(State());
  EXPECT_EQ(State()[0], std::to_string(first) + " 2 0 20,10,20,10");  // their union
  SAFEARRAY* order = Ids({second, first});
  ASSERT_EQ(Do(u"ChangeZoneOrder", {Array(order, VT_I4)}), S_OK);
  SafeArrayDestroy(order);
  states.push_back(State());
  EXPECT_EQ(IdAt(0), second);
  ASSERT_EQ(Do(u"RemoveZone", {Long(first)}), S_OK);
  states.push_back(State());
  EXPECT_EQ(CanUndo().first, URT_DELETEZONE);

  // Each edit has to be exactly one undo step: i runs from 7 to 1 and each Undo must bring back
  // states[i - 1], identifiers and order included.
  for (size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_EQ(Do(u"Undo"), S_OK);
    EXPECT_EQ(State(), states[i - 1]) << i;
  }
  EXPECT_EQ(CanUndo(), std::make_pair(URT_NONE, VARIANT_BOOL(VARIANT_FALSE)));
  EXPECT_EQ(Do(u"Undo"), DM::DOCUMENT_ZOP_ERR);  // nothing to undo
  // The refused Undo just before must leave the redo steps intact, as all seven are replayed from
  // here.
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_EQ(Do(u"Redo"), S_OK);
    EXPECT_EQ(State(), states[i]) << i;
  }
  // Clear drops the undo history, which the redo loop has just filled again.
  ASSERT_EQ(Do(u"Clear"), S_OK);
  EXPECT_EQ(CanUndo().second, VARIANT_FALSE);
}

TEST_F(RealTimeZones, RefusedArgumentsAndIdentifiersChangeNothing) {
  ASSERT_EQ(AddZone({10, 20, 100, 50}, WT_FLOW), S_OK);
  ASSERT_EQ(AddZone({200, 20, 100, 50}, WT_TABLE), S_OK);
  // Compared once, after all the refusals, so a refused call that still changed something listed
  // by State fails there. The table line style set below is not part of State.
  const std::vector<std::string> before = State();
  const LONG first = IdAt(0), table = IdAt(1);
  IRealTimeZoneManager* early = Query<IRealTimeZoneManager>(manager, IID_IRealTimeZoneManager);
  EXPECT_EQ(early->ChangeZoneType(first, static_cast<ZONETYPE>(9)), E_INVALIDARG);
  EXPECT_EQ(early->ChangeZoneFillingMethod(first, static_cast<FILLINGMETHOD>(17)), E_INVALIDARG);
  EXPECT_EQ(early->ChangeZoneRecognitionModule(first, static_cast<RECOGNITIONMODULE>(-1)), E_INVALIDARG);
  // The identifier is that of a real table zone, so the refusal can only come from the style value
  // 5.
  EXPECT_EQ(early->ChangeTableLineStyle(table, static_cast<CELLBORDERSTYLE>(5), CB_AUTO), E_INVALIDARG);
  ASSERT_EQ(early->ChangeTableLineStyle(table, CB_UNKNOWN, CB_DOUBLE), S_OK);  // 0 leaves the outer style
  EXPECT_EQ(early->AddZone(nullptr, WT_FLOW), E_POINTER);
  // Top 10, left 10, width 0, height 10: a valid pointer to a rectangle without area gets the
  // shape error, not E_POINTER.
  TAVRRECT flat{10, 10, 0, 10};
  EXPECT_EQ(early->AddZone(&flat, WT_FLOW), DM::DOCUMENT_ZOP_SHAPE_ERR);
  // Identifiers the user list does not hold, and none for a shape.
  EXPECT_EQ(early->RemoveZone(4711), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  EXPECT_EQ(early->RemoveZone(-1), DM::DOCUMENT_ZOP_NOTFOUND_ERR);  // no zone selected
  SAFEARRAY* shape = Rects({{0, 0, 5, 5}});
  EXPECT_EQ(early->ChangeZoneShape(-1, shape), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  SafeArrayDestroy(shape);
  // Arrays of the wrong kind: empty, longs for records, records for longs.
  SAFEARRAY* none = Rects({});
  // Holds a valid identifier, so ChangeZoneShape can refuse it only for its element type.
  SAFEARRAY* ids = Ids({first});
  EXPECT_EQ(early->ChangeZoneShape(first, none), E_INVALIDARG);
  EXPECT_EQ(early->ChangeZoneShape(first, ids), E_INVALIDARG);
  EXPECT_EQ(early->ChangeZoneShape(first, nullptr), E_POINTER);
  SAFEARRAY* records = Rects({{0, 0, 5, 5}});
  EXPECT_EQ(early->ChangeZoneOrder(records), E_INVALIDARG);
  SafeArrayDestroy(records);
  // One unknown identifier refuses the whole order.
  SAFEARRAY* order = Ids({table, 4711, first});
  // The order names table before first, the reverse of the list, so a partly applied order would
  // show in the final comparison.
  EXPECT_EQ(early->ChangeZoneOrder(order), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  SafeArrayDestroy(order);
  // An array without data is refused and left unlocked; an empty one with data is an
  // empty order.
  SAFEARRAY* bare = nullptr;
  // Only the descriptor is allocated and pvData stays null, so the element size is set by hand and
  // the descriptor is freed by SafeArrayDestroyDescriptor.
  ASSERT_EQ(SafeArrayAllocDescriptor(1, &bare), S_OK);
  bare->cbElements = sizeof(LONG);
  EXPECT_EQ(early->ChangeZoneOrder(bare), E_INVALIDARG);
  EXPECT_EQ(bare->cLocks, 0u);
  EXPECT_EQ(SafeArrayDestroyDescriptor(bare), S_OK);
  SAFEARRAY* empty = Ids({});
  EXPECT_EQ(early->ChangeZoneOrder(empty), S_OK);
  EXPECT_EQ(empty->cLocks, 0u);
  SafeArrayDestroy(empty);
  EXPECT_EQ(State(), before);
  SafeArrayDestroy(none);
  SafeArrayDestroy(ids);

  // Starts as VARIANT_TRUE so that the default of VARIANT_FALSE has to be written by the call.
  VARIANT_BOOL buffered = VARIANT_TRUE;
  ASSERT_EQ(early->get_BufferedUpdateMode(&buffered), S_OK);
  EXPECT_EQ(buffered, VARIANT_FALSE);
  // VARIANT_TRUE is -1, so 1 is accepted with S_OK but leaves the mode off.
  ASSERT_EQ(early->put_BufferedUpdateMode(1), S_OK);  // only VARIANT_TRUE switches it on
  early->get_BufferedUpdateMode(&buffered);
  EXPECT_EQ(buffered, VARIANT_FALSE);
  EXPECT_EQ(early->get_BufferedUpdateMode(nullptr), E_POINTER);
  UNDOREDOTYPE type = URT_NONE;
  EXPECT_EQ(early->CanRedo(&type, nullptr), E_POINTER);
  ISupportErrorInfo* support = Query<ISupportErrorInfo>(manager, IID_ISupportErrorInfo);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IRealTimeZoneManager), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUserZones), S_OK);
  support->Release();
  early->Release();
}

TEST_F(RealTimeZones, AChangeOnAPageNotYetRecognisedIsMadeAfterItsRecognition) {
  ASSERT_EQ(AddZone({10, 20, 100, 50}, WT_FLOW), S_OK);
  const LONG zone = IdAt(0);
  VARIANT_BOOL recognised = VARIANT_TRUE;
  ASSERT_EQ(page->get_Recognized(&recognised), S_OK);
  // Recognised is left out of this test on purpose: adding a zone must not recognise the page, or
  // the change below would prove nothing.
  ASSERT_EQ(recognised, VARIANT_FALSE);
  ASSERT_EQ(Do(u"ChangeZoneContentType", {Long(zone), Long(FILTER_DIGIT)}), S_OK);
  ASSERT_EQ(page->get_Recognized(&recognised), S_OK);
  EXPECT_EQ(recognised, VARIANT_TRUE);
  // Type 0, filter 1 for FILTER_DIGIT and left 20: the zone and its new filter are both there
  // after the recognition.
  EXPECT_EQ(State()[0].substr(0, State()[0].find(',')), std::to_string(zone) + " 0 1 20");
  // The content change is the step on top of the undo history, even though a recognition took
  // place in the same call.
  EXPECT_EQ(CanUndo().first, URT_CONTENTCHANGE);
}

}  // namespace
}  // namespace zones_test
