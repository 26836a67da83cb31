// User zones changed as a client changes them: the setters and geometry operations of a
// zone, and the operations of the user zone collection (adding, removing, shifting, scaling,
// selecting, templates), over a blank page of 600 x 400 pixels.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <tuple>

#include "ZonesClient.h"

namespace zones_test {
namespace {

// Drives user zones through the client interfaces and checks each change with the client's getters
// or on the hub zone behind the object. The fixture sets 144 dpi before a zone is made, so pixel
// values in the tests convert to whole TWIPS. Draw adds a zone and then gives it its rectangle,
// because Add takes only a type and a position. References are counted by hand: a zone the client
// holds needs its Release even after the collection has removed it.
VARIANT Bool(VARIANT_BOOL value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value;
  return v;
}

class UserZoneEditing : public ZonesTest {
 protected:
  void SetUp() override {
    ZonesTest::SetUp();
    // The base fixture makes the page at 300 dpi, where a pixel is 4.8 TWIPS. At 144 dpi it is
    // 1440 / 144 = 10, so the exact comparisons in the tests meet no rounding.
    SetResolution(144, 144);  // 10 TWIPS a pixel
    ASSERT_EQ(page->get_UserZones(&user), S_OK);
  }
  void TearDown() override {
    // The pointer is still null when SetUp stopped at a failed assertion.
    if (user) user->Release();
    ZonesTest::TearDown();
  }
  // A new user zone of the client, with one rectangle in pixels.
  IUserZone* Draw(TAVRRECT rect, ZONETYPE type = WT_FLOW) {
    IUserZone* zone = nullptr;
    // Position -1 appends. The caller owns the returned reference, and gets null if Add fails.
    EXPECT_EQ(user->Add(type, -1, &zone), S_OK);
    if (zone) {
      EXPECT_EQ(zone->put_BoundingRect(rect), S_OK);
    }
    return zone;
  }
  // The tuple is left, top, width, height, while a braced TAVRRECT starts with top: Draw({10, 20,
  // 50, 100}) gives (20, 10, 50, 100).
  static std::tuple<LONG, LONG, LONG, LONG> Bounds(IUserZone* zone) {
    TAVRRECT r{};
    EXPECT_EQ(zone->get_BoundingRect(&r), S_OK);
    return {r.left, r.top, r.Width, r.Height};
  }
  static LONG Rects(IUserZone* zone) {
    // Starts at -1, which is no possible count, so a getter that writes nothing is noticed.
    LONG count = -1;
    EXPECT_EQ(zone->get_RectCount(&count), S_OK);
    return count;
  }
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(user->get_Count(&count), S_OK);
    return count;
  }
  // A second page of the document, with its hub page and its user zones.
  IUserZones* SecondPage(DM::IP<DM::IDMPage>& hub, IPage*& other) {
    // The image has the 144 dpi of the first page, so equal TWIPS give equal pixels on both pages.
    // The caller must release both the page and the returned collection.
    EXPECT_EQ(HubPages(document)->InsertImage(-1, Blank(144), &hub, nullptr), S_OK);
    other = Item(1);
    IUserZones* zones = nullptr;
    EXPECT_EQ(other->get_UserZones(&zones), S_OK);
    return zones;
  }
  LONG HubType(LONG id) {
    DM::IP<DM::IDMZone> zone;
    EXPECT_EQ(HubList(1)->ItemByUniqueID(id, &zone), S_OK);
    // Stays 0 when the user list has no zone with this identifier.
    LONG type = 0;
    if (zone) zone->GetType(&type);
    return type;
  }

  IUserZones* user = nullptr;
};

TEST_F(UserZoneEditing, SettersWriteTheHubZoneAndRefuseValuesOutsideTheirEnums) {
  IUserZone* zone = Draw({10, 20, 100, 50});
  LONG id = -1;
  zone->get_UniqueID(&id);
  DM::IP<DM::IDMZone> hub;
  // Holding the hub zone itself lets the test see what a setter stored, without going through the
  // matching getter.
  ASSERT_EQ(HubList(1)->ItemByUniqueID(id, &hub), S_OK);
  LONG value = 0;

  // Entering and leaving a table goes through the list (the table comes and goes).
  ASSERT_EQ(zone->put_Type(WT_TABLE), S_OK);
  // The hub pointer dates from when this was a flow zone, so the same hub object has gained a
  // table of one column.
  EXPECT_EQ(hub->GetColumnCount(&value), S_OK);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(zone->put_Type(WT_TABLE), S_OK);  // unchanged, still accepted
  ASSERT_EQ(zone->put_Type(WT_GRAPHIC), S_OK);
  EXPECT_EQ(HubType(id), DM::DM_WT_GRAPHIC);
  ITableCells* cells = nullptr;
  // S_FALSE is a success code, so a caller that tests only for failure would go on with a null
  // cells pointer.
  EXPECT_EQ(zone->get_TableCells(&cells), S_FALSE);
  EXPECT_EQ(cells, nullptr);
  // One value above the enumeration and one below it: a check of the upper bound alone would let
  // -1 through.
  EXPECT_EQ(zone->put_Type(static_cast<ZONETYPE>(9)), E_INVALIDARG);
  EXPECT_EQ(zone->put_Type(static_cast<ZONETYPE>(-1)), E_INVALIDARG);

  EXPECT_EQ(zone->put_Module(static_cast<RECOGNITIONMODULE>(15)), E_INVALIDARG);
  ASSERT_EQ(zone->put_Module(RM_BAR), S_OK);
  hub->GetModule(&value);
  // The hub keeps the module as a single bit, here bit 4. The filling method works alike:
  // FM_NO_OCR is bit 16, which is 0x10000.
  EXPECT_EQ(value, 1 << 4);
  EXPECT_EQ(zone->put_ZoneFillingMethod(static_cast<FILLINGMETHOD>(17)), E_INVALIDARG);
  ASSERT_EQ(zone->put_ZoneFillingMethod(FM_NO_OCR), S_OK);
  hub->GetFillingMethod(&value);
  EXPECT_EQ(value, 0x10000);
  ASSERT_EQ(zone->put_Filter(FILTER_NUMBERS), S_OK);
  hub->GetFilter(&value);
  // FILTER_NUMBERS is stored as two bits, 32 + 1.
  EXPECT_EQ(value, 33);
  // Set after a filter that left 33, so the 0 read next shows that the old word was replaced, not
  // kept.
  ASSERT_EQ(zone->put_Filter(FILTER_USER_DICT), S_OK);
  hub->GetFilter(&value);
  EXPECT_EQ(value, 0);

  // A null string is refused but a string of length zero is accepted, so the setter does not treat
  // the two as equal.
  EXPECT_EQ(zone->put_UserDictSection(nullptr), E_INVALIDARG);
  BSTR empty = SysAllocString(u"");
  EXPECT_EQ(zone->put_UserDictSection(empty), S_OK);
  SysFreeString(empty);

  // Only VARIANT_TRUE sets a flag; each flag is its own bit.
  using Setter = HRESULT (STDMETHODCALLTYPE IUserZone::*)(VARIANT_BOOL);
  // Ten setters with their bits in the hub's one word of check flags, from 0x8 up to 0x1000
  // without a gap.
  const std::pair<Setter, LONG> flags[] = {
      {&IUserZone::put_DisableUserDict, 0x8},      {&IUserZone::put_DisableVerticalDict, 0x10},
      {&IUserZone::put_DisableSpellLangDict, 0x20}, {&IUserZone::put_DisableCorrection, 0x40},
      {&IUserZone::put_DisableUserCheck, 0x80},     {&IUserZone::put_IgnoreCase, 0x100},
      {&IUserZone::put_IgnoreWhiteSpace, 0x200},    {&IUserZone::put_CheckFullLines, 0x400},
      {&IUserZone::put_IncludePunctuation, 0x800},  {&IUserZone::put_CorrectProperNames, 0x1000}};
  // Each round ends with the word at 0, so comparing with exactly one bit also shows that no other
  // bit was touched. Without the clearing, the second round would read 0x18 instead of 0x10.
  for (const auto& [set, bit] : flags) {
    ASSERT_EQ((zone->*set)(VARIANT_TRUE), S_OK);
    hub->GetCheckFlags(&value);
    EXPECT_EQ(value, bit) << bit;
    // VARIANT_TRUE is -1, so a C-style 1 counts as false here.
    ASSERT_EQ((zone->*set)(1), S_OK);  // not VARIANT_TRUE: cleared
    hub->GetCheckFlags(&value);
    EXPECT_EQ(value, 0) << bit;
  }

  // Preset to the opposite of the expected answer, so an output left unwritten fails the check.
  VARIANT_BOOL selected = VARIANT_TRUE;
  ASSERT_EQ(zone->get_Selected(&selected), S_OK);
  EXPECT_EQ(selected, VARIANT_FALSE);
  ASSERT_EQ(zone->put_Selected(VARIANT_TRUE), S_OK);
  ASSERT_EQ(zone->get_Selected(&selected), S_OK);
  EXPECT_EQ(selected, VARIANT_TRUE);
  EXPECT_EQ(zone->get_Selected(nullptr), E_POINTER);

  // A zone that is gone: CO_E_RELEASED, but its field name is the page's.
  BSTR name = SysAllocString(u"Total");
  ASSERT_EQ(user->Remove(Long(0)), S_OK);
  // The type 9 is invalid too, but the missing zone is reported first. The dictionary setter
  // checks in the other order: its null argument is refused before the zone is looked for.
  EXPECT_EQ(zone->put_Type(static_cast<ZONETYPE>(9)), CO_E_RELEASED);
  EXPECT_EQ(zone->put_UserDictSection(nullptr), E_INVALIDARG);
  selected = VARIANT_TRUE;
  EXPECT_EQ(zone->get_Selected(&selected), CO_E_RELEASED);
  // The failing getter still writes its output, turning the preset VARIANT_TRUE into
  // VARIANT_FALSE.
  EXPECT_EQ(selected, VARIANT_FALSE);
  EXPECT_EQ(zone->put_FormFieldName(name), S_OK);
  BSTR back = nullptr;
  EXPECT_EQ(zone->get_FormFieldName(&back), S_OK);
  EXPECT_EQ(std::u16string(back), u"Total");
  SysFreeString(back);
  SysFreeString(name);
  zone->Release();
}

TEST_F(UserZoneEditing, GeometryChangesACopyOfTheShapeAndKeepsTheZoneWhenTheHubRefusesIt) {
  IUserZone* zone = Draw({10, 20, 50, 100});  // top 10, left 20, 50 wide, 100 high
  EXPECT_EQ(Bounds(zone), std::make_tuple(20, 10, 50, 100));
  TAVRRECT below{110, 20, 30, 30};
  // The rectangle starts at 10 + 100 = 110, right under the first, so the shape stays in one piece
  // and grows to 130 high.
  ASSERT_EQ(zone->AddRect(&below), S_OK);
  EXPECT_EQ(Bounds(zone), std::make_tuple(20, 10, 50, 130));
  EXPECT_EQ(Rects(zone), 2);
  TAVRRECT notch{120, 40, 10, 20};
  // The notch takes rows 120 to 140 and columns 40 to 50, the lower right corner of the second
  // rectangle. Columns 20 to 40 still reach down to 140, so the bounds stay the same.
  ASSERT_EQ(zone->SubRect(&notch), S_OK);
  EXPECT_EQ(Bounds(zone), std::make_tuple(20, 10, 50, 130));
  const LONG rects = Rects(zone);
  // Refused by the hub's shape tests: a band that leaves two pieces, a rectangle apart, a
  // rectangle past the page image's right edge.
  TAVRRECT band{50, 0, 600, 20}, apart{300, 300, 10, 10}, outside{10, 70, 600, 20};
  // The band removes rows 50 to 70 over the full width, which would leave rows 10 to 50 and 70 to
  // 140 as separate pieces.
  EXPECT_EQ(zone->SubRect(&band), E_INVALIDARG);
  EXPECT_EQ(zone->AddRect(&apart), E_INVALIDARG);
  // This one touches the zone at column 70, so it is not apart. It fails because 70 + 600 = 670
  // lies past the image width of 600.
  EXPECT_EQ(zone->AddRect(&outside), E_INVALIDARG);
  EXPECT_EQ(Bounds(zone), std::make_tuple(20, 10, 50, 130));
  EXPECT_EQ(Rects(zone), rects);
  // A refused change was made on a copy only: the document stays unmodified.
  ASSERT_EQ(document->ClearModified(), S_OK);
  EXPECT_EQ(zone->AddRect(&apart), E_INVALIDARG);
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(document->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);

  // A far edge beyond 32 bits is held to them, not wrapped round to an empty zone.
  SetResolution(1440, 1440);  // a TWIPS a pixel
  // Left plus width is 3000000000, above the limit of 2147483647, so the right edge stops there
  // and the width becomes 147483647. Setting the bounds, unlike AddRect, accepts a rectangle
  // outside the page image.
  ASSERT_EQ(zone->put_BoundingRect(TAVRRECT{10, 2000000000, 1000000000, 100}), S_OK);
  EXPECT_EQ(Bounds(zone), std::make_tuple(2000000000, 10, 0x7FFFFFFF - 2000000000, 100));
  SetResolution(144, 144);
  // Must follow the return to 144 dpi, because the setter converts pixels at the resolution in
  // force when it is called.
  ASSERT_EQ(zone->put_BoundingRect(TAVRRECT{10, 20, 50, 130}), S_OK);

  TAVRPOINT by{5, -4};
  // x moves the left edge from 20 to 25, and y moves the top from 10 to 6.
  ASSERT_EQ(zone->Shift(&by), S_OK);
  EXPECT_EQ(Bounds(zone), std::make_tuple(25, 6, 50, 130));
  ASSERT_EQ(zone->put_BoundingRect(TAVRRECT{0, 0, 100, 200}), S_OK);  // one rectangle again
  EXPECT_EQ(Rects(zone), 1);
  // The factor is a percentage: 50 halves 100 x 200 to 50 x 100.
  ASSERT_EQ(zone->Scale(50.0f), S_OK);
  EXPECT_EQ(Bounds(zone), std::make_tuple(0, 0, 50, 100));
  for (HRESULT hr : {zone->AddRect(nullptr), zone->SubRect(nullptr), zone->Shift(nullptr)}) EXPECT_EQ(hr, E_POINTER);

  // A table zone takes only one rectangle.
  ASSERT_EQ(zone->put_Type(WT_TABLE), S_OK);
  TAVRRECT more{50, 0, 80, 100};
  // The rectangle overlaps the zone and lies within the page, so only the table type can be the
  // reason for the refusal.
  EXPECT_EQ(zone->AddRect(&more), E_INVALIDARG);
  EXPECT_EQ(Rects(zone), 1);
  zone->Release();
}

TEST_F(UserZoneEditing, TheCollectionAddsRemovesShiftsScalesAndSelectsItsZones) {
  IUserZone* first = Draw({0, 0, 10, 10});
  IUserZone* front = nullptr;
  // Position 0 inserts at the front and moves the flow zone to position 1.
  ASSERT_EQ(user->Add(WT_TABLE, 0, &front), S_OK);
  IUserZone* item = nullptr;
  ASSERT_EQ(user->get_Item(0, &item), S_OK);
  // Different start values, so two failed reads cannot compare as equal.
  LONG frontId = -1, itemId = -2;
  front->get_UniqueID(&frontId);
  item->get_UniqueID(&itemId);
  EXPECT_EQ(frontId, itemId);
  EXPECT_EQ(HubType(frontId), DM::DM_WT_TABLE);
  item->Release();
  IUserZone* none = nullptr;
  EXPECT_EQ(user->Add(static_cast<ZONETYPE>(9), -1, &none), E_INVALIDARG);
  EXPECT_EQ(user->Add(WT_FLOW, -1, nullptr), E_POINTER);
  EXPECT_EQ(Count(), 2);  // nothing added by the refusals
  // Add alone gives no rectangle, so this zone needs one before its shift can be measured.
  ASSERT_EQ(front->put_BoundingRect(TAVRRECT{20, 20, 10, 10}), S_OK);

  TAVRPOINT by{3, 4};
  ASSERT_EQ(user->ShiftZones(&by), S_OK);
  EXPECT_EQ(Bounds(first), std::make_tuple(3, 4, 10, 10));
  EXPECT_EQ(Bounds(front), std::make_tuple(23, 24, 10, 10));
  // The collection answers null with E_INVALIDARG, while Shift on a single zone answers E_POINTER.
  EXPECT_EQ(user->ShiftZones(nullptr), E_INVALIDARG);
  ASSERT_EQ(user->ScaleZones(200.0f), S_OK);
  // 200 percent doubles the 10 x 10 extent, and the top left corner stays at (3, 4).
  EXPECT_EQ(Bounds(first), std::make_tuple(3, 4, 20, 20));

  ASSERT_EQ(user->SelectAll(), S_OK);
  // Both objects were made before SelectAll, so they must read the selection live.
  for (IUserZone* zone : {first, front}) {
    VARIANT_BOOL selected = VARIANT_FALSE;
    zone->get_Selected(&selected);
    EXPECT_EQ(selected, VARIANT_TRUE);
  }
  ASSERT_EQ(user->DeselectAll(), S_OK);
  VARIANT_BOOL selected = VARIANT_TRUE;
  first->get_Selected(&selected);
  EXPECT_EQ(selected, VARIANT_FALSE);

  // Remove by object, by position; refused: a string that is no number, another page's zone.
  VARIANT text = Text(u"first");
  EXPECT_EQ(user->Remove(text), DISP_E_TYPEMISMATCH);
  VariantClear(&text);
  DM::IP<DM::IDMPage> otherHub;
  IPage* other = nullptr;
  IUserZones* otherZones = SecondPage(otherHub, other);
  IUserZone* foreign = nullptr;
  ASSERT_EQ(otherZones->Add(WT_FLOW, -1, &foreign), S_OK);
  // The object is a live zone, but it belongs to another page's list. Membership is checked, not
  // just the kind of object.
  EXPECT_EQ(user->Remove(Object(foreign)), E_INVALIDARG);
  EXPECT_EQ(user->Remove(Object(nullptr)), E_POINTER);
  ASSERT_EQ(user->Remove(Object(front)), S_OK);
  TAVRRECT rect{};
  EXPECT_EQ(front->get_BoundingRect(&rect), CO_E_RELEASED);
  ASSERT_EQ(Count(), 1);
  // With the front zone gone, the remaining zone has moved to position 0, so 1 is past the end.
  EXPECT_EQ(user->Remove(Long(1)), DISP_E_BADINDEX);
  ASSERT_EQ(user->RemoveAll(), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(user->ShiftZones(&by), S_OK);  // nothing to shift
  LONG otherCount = 0;
  otherZones->get_Count(&otherCount);
  // RemoveAll has emptied only its own page's collection.
  EXPECT_EQ(otherCount, 1);
  for (IUnknown* o : std::initializer_list<IUnknown*>{foreign, otherZones, other, front, first}) o->Release();
}

TEST_F(UserZoneEditing, ASavedTemplateGivesEqualZonesOnAnotherPageAndTheCachedSetComesBack) {
  IUserZone* zone = Draw({10, 20, 100, 50});
  // The filter and the field name are set so that the copy can show a template carries more than
  // type and geometry.
  zone->put_Filter(FILTER_DIGIT);
  BSTR field = SysAllocString(u"Date");
  zone->put_FormFieldName(field);
  SysFreeString(field);
  IUserZone* table = Draw({200, 20, 90, 60}, WT_TABLE);

  // The process id keeps test runs at the same time out of each other's folder.
  const std::string folder = "/tmp/tav-zoneedit-" + std::to_string(getpid()) + "-template";
  ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
  const std::u16string path = tav::ToUtf16(folder + "/page.zones");
  BSTR name = SysAllocString(path.c_str());
  VARIANT result;
  VariantInit(&result);
  IDispatch* late = Query<IDispatch>(user, IID_IDispatch);
  VARIANT file = Text(path.c_str());
  // Called by name through IDispatch. The VARIANT_TRUE makes the first argument a file path; with
  // VARIANT_FALSE it names a template in the document.
  ASSERT_EQ(Call(late, u"SaveTemplate", DISPATCH_METHOD, {file, Bool(VARIANT_TRUE)}), S_OK);
  VariantClear(&file);
  EXPECT_TRUE(std::ifstream(folder + "/page.zones").good());

  DM::IP<DM::IDMPage> otherHub;
  IPage* other = nullptr;
  IUserZones* otherZones = SecondPage(otherHub, other);
  IUserZone* old = nullptr;
  // Gives the second page a set of its own, so that loading the template has something to replace
  // and keep.
  ASSERT_EQ(otherZones->Add(WT_GRAPHIC, -1, &old), S_OK);
  DM::IP<DM::IDMZones> otherList;
  otherHub->GetUserZones(&otherList);
  ASSERT_EQ(otherList->LoadZoneFile(name), S_OK);
  LONG count = 0;
  otherZones->get_Count(&count);
  // Two zones and not three: loading replaces the list instead of adding to it.
  ASSERT_EQ(count, 2);
  IUserZone* copy = nullptr;
  ASSERT_EQ(otherZones->get_Item(0, &copy), S_OK);
  EXPECT_EQ(Bounds(copy), Bounds(zone));
  CHR_FILTER filter = FILTER_DEFAULT;
  copy->get_Filter(&filter);
  EXPECT_EQ(filter, FILTER_DIGIT);
  BSTR copied = nullptr;
  copy->get_FormFieldName(&copied);
  EXPECT_EQ(std::u16string(copied), u"Date");
  SysFreeString(copied);
  copy->Release();
  // The order is kept as well: the flow zone came first, the table is second.
  ASSERT_EQ(otherZones->get_Item(1, &copy), S_OK);
  ZONETYPE type = WT_FLOW;
  copy->get_Type(&type);
  EXPECT_EQ(type, WT_TABLE);
  EXPECT_EQ(Bounds(copy), Bounds(table));
  copy->Release();

  // The set the template replaced comes back once.
  IDispatch* otherLate = Query<IDispatch>(otherZones, IID_IDispatch);
  ASSERT_EQ(Call(otherLate, u"RestoreUserZones", DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  otherZones->get_Count(&count);
  EXPECT_EQ(count, 1);
  TAVRRECT rect{};
  EXPECT_EQ(old->get_BoundingRect(&rect), S_OK);  // the old zone is back, identifier and all
  VARIANT_BOOL restored = VARIANT_TRUE;
  // The kept set is handed back only once, so a second call finds nothing and says so with
  // S_FALSE, not with an error.
  EXPECT_EQ(otherZones->RestoreUserZones(&restored), S_FALSE);
  EXPECT_EQ(restored, VARIANT_FALSE);
  EXPECT_EQ(otherZones->RestoreUserZones(nullptr), E_POINTER);

  // Into the document: a template of that name (while the document stores templates).
  BSTR empty = SysAllocString(u"");
  EXPECT_EQ(user->SaveTemplate(empty, VARIANT_FALSE), E_INVALIDARG);
  EXPECT_EQ(user->SaveTemplate(nullptr, VARIANT_TRUE), E_INVALIDARG);
  SysFreeString(empty);
  BSTR templateName = SysAllocString(u"Invoice");
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR member = const_cast<LPOLESTR>(u"CDImport");
  // Asks the document whether it knows the name CDImport and takes that as the sign that it stores
  // templates. If it does not, saving into it must answer DISP_E_UNKNOWNNAME.
  const bool stores = document->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_USER_DEFAULT, &id) == S_OK;
  EXPECT_EQ(user->SaveTemplate(templateName, VARIANT_FALSE), stores ? S_OK : DISP_E_UNKNOWNNAME);
  SysFreeString(templateName);

  SysFreeString(name);
  std::system(("rm -rf " + folder).c_str());
  // The list needs an explicit element type because the pointers are of different interfaces.
  for (IUnknown* o : std::initializer_list<IUnknown*>{otherLate, late, old, otherZones, other, table, zone}) o->Release();
}

}  // namespace
}  // namespace zones_test
