// The page's zone collections and zone objects as a client sees them, over zones the test
// puts into the hub page through the hub's own interfaces.
#include <tuple>

#include "ZonesClient.h"

namespace zones_test {
namespace {

// Fills the hub page's zone lists directly and reads them back through the client's collections
// and zone objects. Zones are matched by identifier, since the user collection makes a new object
// for every request. Hub rectangles are in TWIPS and the client's are in pixels, so the tests that
// check geometry set the page resolution first. The client objects read the hub live, so a hub
// change made after an object was fetched shows in its next answer.
template <class Zone>
LONG IdOf(Zone* zone) {
  LONG id = -1;
  EXPECT_EQ(zone->get_UniqueID(&id), S_OK);
  return id;
}

// The identifiers an enumeration yields, in order.
std::vector<LONG> Enumerated(IUnknown* enumerator) {
  std::vector<LONG> ids;
  // The query adds a reference of its own, released at the end; the caller still owns the
  // enumerator it passed in. If the query fails, the result is an empty vector.
  IEnumVARIANT* items = Query<IEnumVARIANT>(enumerator, IID_IEnumVARIANT);
  VARIANT item;
  VariantInit(&item);
  while (items && items->Next(1, &item, nullptr) == S_OK) {
    VARIANT id;
    VariantInit(&id);
    EXPECT_EQ(item.vt, VT_DISPATCH);
    // Asking by name works for the items of any collection, with no need to know their interface.
    EXPECT_EQ(Call(item.pdispVal, u"UniqueID", DISPATCH_PROPERTYGET, {}, &id), S_OK);
    ids.push_back(id.lVal);
    // Drops the item's reference before Next writes over the variant; otherwise each zone object
    // would leak.
    VariantClear(&item);
  }
  if (items) items->Release();
  return ids;
}

TEST_F(ZonesTest, CollectionsAreCachedPerKindAndViewTheHubListsLive) {
  IOCRZones* ocr = nullptr;
  IOCRZones* again = nullptr;
  ASSERT_EQ(page->get_OCRZones(&ocr), S_OK);
  ASSERT_EQ(page->get_OCRZones(&again), S_OK);
  // The same object comes back, but each request adds a reference, so the second pointer is
  // released separately.
  EXPECT_EQ(ocr, again);
  again->Release();
  LONG count = -1;
  EXPECT_EQ(ocr->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  IOCRZone* none = nullptr;
  // With no zones, even position 0 is out of range.
  EXPECT_EQ(ocr->get_Item(0, &none), DISP_E_BADINDEX);
  IUnknown* enumerator = nullptr;
  ASSERT_EQ(ocr->get__NewEnum(&enumerator), S_OK);
  EXPECT_TRUE(Enumerated(enumerator).empty());
  // The output pointer must be null on entry, so it is cleared after the release and can serve for
  // the user zones further down.
  EXPECT_EQ(ocr->get__NewEnum(&enumerator), E_POINTER);  // already holds one
  enumerator->Release();
  enumerator = nullptr;

  IUserZones* user = nullptr;
  ASSERT_EQ(page->get_UserZones(&user), S_OK);
  const LONG first = AddHubZone(1, DM::DM_WT_FLOW, RECT{0, 0, 1440, 1440});
  const LONG second = AddHubZone(1, DM::DM_WT_GRAPHIC, RECT{1440, 0, 2880, 1440});
  // An identifier that exists on this page but in a different list, for the failing lookup below.
  const LONG ocrId = AddHubZone(0, DM::DM_WT_FLOW, RECT{0, 0, 720, 720});
  EXPECT_EQ(user->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);  // read live: the collection was made before the zones
  IUserZone* zone = nullptr;
  IUserZone* twin = nullptr;
  // Just below and just above the valid positions 0 and 1.
  for (LONG bad : {LONG{-1}, LONG{2}}) EXPECT_EQ(user->get_Item(bad, &zone), DISP_E_BADINDEX) << bad;
  ASSERT_EQ(user->get_Item(1, &zone), S_OK);
  EXPECT_EQ(IdOf(zone), second);
  zone->Release();
  // This reference is kept to the end, because the walk up to the document starts from it.
  ASSERT_EQ(user->get_Item(0, &zone), S_OK);
  ASSERT_EQ(user->get_Item(0, &twin), S_OK);
  EXPECT_NE(Identity(zone), Identity(twin));  // a new object for every request
  EXPECT_EQ(IdOf(zone), IdOf(twin));
  twin->Release();

  ASSERT_EQ(user->ItemByUniqueID(second, &twin), S_OK);
  EXPECT_EQ(IdOf(twin), second);
  twin->Release();
  // Cleared so that the check after each failed lookup starts from null and no released pointer is
  // left behind.
  twin = nullptr;
  // Identifiers the user list does not hold: unknown, and an OCR zone's.
  for (LONG missing : {LONG{4711}, ocrId}) {
    // The OCR zone's identifier is treated like an unknown one, so the lookup searches the user
    // list and not the whole page.
    EXPECT_EQ(user->ItemByUniqueID(missing, &twin), DM::DOCUMENT_ZOP_NOTFOUND_ERR) << missing;
    EXPECT_EQ(twin, nullptr);
  }
  ASSERT_EQ(user->get__NewEnum(&enumerator), S_OK);
  EXPECT_EQ(Enumerated(enumerator), (std::vector<LONG>{first, second}));
  enumerator->Release();

  // Engine and document up the ownership chain, from the collection and from a zone.
  IDocument* owner = nullptr;
  ASSERT_EQ(zone->get_Document(&owner), S_OK);
  // Identity is compared instead of the pointers because COM promises equal pointers only for
  // IUnknown of the same object.
  EXPECT_EQ(Identity(owner), Identity(document));
  owner->Release();
  IEngine* root = nullptr;
  ASSERT_EQ(ocr->get_Engine(&root), S_OK);
  EXPECT_EQ(Identity(root), Identity(engine));
  root->Release();
  EXPECT_EQ(ocr->get_Count(nullptr), E_POINTER);
  zone->Release();
  user->Release();
  ocr->Release();
}

TEST_F(ZonesTest, ZonePropertiesTranslateTheHubsWords) {
  DM::IP<DM::IDMZone> hub;
  // The hub zone is kept so that each property can be changed there and read through the one
  // client object, without fetching it again.
  const LONG id = AddHubZone(1, DM::DM_WT_FLOW, RECT{100, 200, 1540, 1640}, &hub);
  IUserZones* user = nullptr;
  ASSERT_EQ(page->get_UserZones(&user), S_OK);
  IUserZone* zone = nullptr;
  ASSERT_EQ(user->ItemByUniqueID(id, &zone), S_OK);

  struct TypeCase {
    LONG hub;
    ZONETYPE type;
  } types[] = {{1, WT_AUTO}, {2, WT_IGNORE}, {4, WT_GRAPHIC}, {8, WT_FLOW}, {16, WT_TABLE},
               {32, WT_FORM}, {64, WT_VERTTEXT}, {128, WT_LEFTTEXT}, {256, WT_RIGHTTEXT}};
  // The hub's types are single bits from 1 to 256, and each must map to its own client value.
  for (const TypeCase& c : types) {
    ASSERT_EQ(hub->SetType(c.hub), S_OK) << c.hub;
    ZONETYPE type = WT_FLOW;
    EXPECT_EQ(zone->get_Type(&type), S_OK);
    EXPECT_EQ(type, c.type) << c.hub;
  }
  ASSERT_EQ(hub->SetType(DM::DM_WT_FLOW), S_OK);

  // 144 dpi: 10 TWIPS a pixel.
  SetResolution(144, 144);
  TAVRRECT rect{};
  // Edges divide by 10: 100 becomes 10 and 1540 becomes 154, so the width is 154 - 10 = 144.
  ASSERT_EQ(zone->get_BoundingRect(&rect), S_OK);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.Width, 144);
  EXPECT_EQ(rect.Height, 144);
  LONG count = 0;
  EXPECT_EQ(zone->get_RectCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  TAVRRECT first{};
  EXPECT_EQ(zone->Rect(0, &first), S_OK);
  EXPECT_EQ(std::make_tuple(first.left, first.top, first.Width, first.Height), std::make_tuple(10, 20, 144, 144));
  // Position 1 is one past the only rectangle.
  EXPECT_EQ(zone->Rect(1, &first), DISP_E_BADINDEX);  // the hub's refusal
  EXPECT_EQ(zone->get_PointCount(&count), S_OK);
  // A single rectangle has four corners, and point 0 is the top left one.
  EXPECT_EQ(count, 4);
  TAVRPOINT corner{};
  EXPECT_EQ(zone->Point(0, &corner), S_OK);
  EXPECT_EQ(std::make_pair(corner.x, corner.y), std::make_pair(10, 20));
  EXPECT_EQ(zone->Rect(0, nullptr), E_POINTER);

  // Each direction with its own resolution; edges convert, extents are their differences:
  // at 200 dpi TWIPS 7..22 are pixels 1..3.
  DM::IP<DM::IDMZoneShape> shape;
  ASSERT_EQ(hub->GetShape(&shape), S_OK);
  // RECT holds left, top, right, bottom, so 7 and 22 are the horizontal edges and 100 and 1540 the
  // vertical ones.
  RECT small{7, 100, 22, 1540};
  ASSERT_EQ(shape->SetRect(&small), S_OK);
  SetResolution(200, 600);
  ASSERT_EQ(zone->get_BoundingRect(&rect), S_OK);
  // 7 * 200 / 1440 = 0.97 rounds to 1, and 22 * 200 / 1440 = 3.06 rounds to 3, which leaves a
  // width of 2.
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.Width, 2);
  EXPECT_EQ(rect.top, 42);        // 100 * 600 / 1440 = 41.67
  EXPECT_EQ(rect.Height, 642 - 42);  // 1540 * 600 / 1440 = 641.67

  ASSERT_EQ(hub->SetFilter(0x7F), S_OK);
  CHR_FILTER filter = FILTER_DEFAULT;
  EXPECT_EQ(zone->get_Filter(&filter), S_OK);
  // Seven bits go in and the lowest six come out: the bit 0x40 is masked off.
  EXPECT_EQ(filter, 0x3F);  // FILTER_USER_DICT never comes back
  ASSERT_EQ(hub->SetFillingMethod(1 << 16), S_OK);
  FILLINGMETHOD method = FM_DEFAULT;
  EXPECT_EQ(zone->get_ZoneFillingMethod(&method), S_OK);
  // Bit 16 of the hub's word is the client's FM_NO_OCR, the reverse of what the setter stores.
  EXPECT_EQ(method, FM_NO_OCR);
  ASSERT_EQ(hub->SetModule(1 << 4), S_OK);
  RECOGNITIONMODULE module = RM_AUTO;
  EXPECT_EQ(zone->get_Module(&module), S_OK);
  EXPECT_EQ(module, RM_BAR);

  // 0x1008 is 0x1000 + 0x8, so exactly two of the ten flags below read as true: CorrectProperNames
  // and DisableUserDict.
  ASSERT_EQ(hub->SetCheckFlags(0x1008), S_OK);
  using Getter = HRESULT (STDMETHODCALLTYPE IUserZone::*)(VARIANT_BOOL*);
  const std::pair<Getter, bool> flags[] = {
      {&IUserZone::get_DisableUserDict, true},       {&IUserZone::get_CorrectProperNames, true},
      {&IUserZone::get_DisableVerticalDict, false},  {&IUserZone::get_DisableSpellLangDict, false},
      {&IUserZone::get_DisableCorrection, false},    {&IUserZone::get_DisableUserCheck, false},
      {&IUserZone::get_IgnoreCase, false},           {&IUserZone::get_IgnoreWhiteSpace, false},
      {&IUserZone::get_CheckFullLines, false},       {&IUserZone::get_IncludePunctuation, false}};
  for (const auto& [get, set] : flags) {
    // 7 is neither of the two Boolean values, so a getter that writes nothing fails in both cases.
    VARIANT_BOOL value = 7;
    EXPECT_EQ((zone->*get)(&value), S_OK);
    EXPECT_EQ(value, set ? VARIANT_TRUE : VARIANT_FALSE);
  }

  BSTR section = SysAllocString(u"Names");
  ASSERT_EQ(hub->SetUDSection(section), S_OK);
  // The input string is freed before the value is read back, so the check relies on the hub having
  // its own copy.
  SysFreeString(section);
  section = nullptr;
  EXPECT_EQ(zone->get_UserDictSection(&section), S_OK);
  EXPECT_EQ(std::u16string(section), u"Names");
  SysFreeString(section);
  BSTR field = SysAllocString(u"Amount");
  // The field name is set on the page under the zone's identifier, not on the hub zone.
  ASSERT_EQ(hubPage->SetFormFieldName(id, field), S_OK);
  SysFreeString(field);
  field = nullptr;
  EXPECT_EQ(zone->get_FormFieldName(&field), S_OK);
  EXPECT_EQ(std::u16string(field), u"Amount");
  SysFreeString(field);
  zone->Release();
  user->Release();
}

TEST_F(ZonesTest, AZoneGoneFromItsListReportsItselfReleased) {
  DM::IP<DM::IDMZone> hubUser, hubOcr;
  // The references to the hub zones let Remove name them and keep them alive afterwards. What the
  // client objects then report comes from the zone having left its list, not from its destruction.
  const LONG userId = AddHubZone(1, DM::DM_WT_FLOW, RECT{0, 0, 1440, 1440}, &hubUser);
  AddHubZone(0, DM::DM_WT_FLOW, RECT{0, 0, 1440, 1440}, &hubOcr);
  IUserZones* user = nullptr;
  IOCRZones* ocr = nullptr;
  ASSERT_EQ(page->get_UserZones(&user), S_OK);
  ASSERT_EQ(page->get_OCRZones(&ocr), S_OK);
  IUserZone* zone = nullptr;
  IOCRZone* ocrZone = nullptr;
  // The client objects must be fetched before the removal, since afterwards the lists no longer
  // offer these zones.
  ASSERT_EQ(user->get_Item(0, &zone), S_OK);
  ASSERT_EQ(ocr->get_Item(0, &ocrZone), S_OK);
  ASSERT_EQ(HubList(1)->Remove(hubUser), S_OK);
  ASSERT_EQ(HubList(0)->Remove(hubOcr), S_OK);

  ZONETYPE type = WT_AUTO;
  EXPECT_EQ(zone->get_Type(&type), CO_E_RELEASED);
  // The zone was a flow zone, so WT_AUTO is the preset value: this failing getter leaves its
  // output alone.
  EXPECT_EQ(type, WT_AUTO);
  // Read right after the failure, before another failing call can replace the error information.
  EXPECT_EQ(ErrorGuid(), IID_IUserZone);
  TAVRRECT rect{1, 2, 3, 4};
  EXPECT_EQ(zone->get_BoundingRect(&rect), CO_E_RELEASED);
  // The first member of TAVRRECT is top, and it still holds its 1.
  EXPECT_EQ(rect.top, 1);
  CHR_FILTER filter = FILTER_DEFAULT;
  EXPECT_EQ(ocrZone->get_Filter(&filter), CO_E_RELEASED);
  // The identifier does not depend on the zone still being in the list.
  EXPECT_EQ(IdOf(zone), userId);  // still answers
  IDocument* owner = nullptr;
  EXPECT_EQ(zone->get_Document(&owner), S_OK);
  if (owner) owner->Release();
  BSTR name = nullptr;
  EXPECT_EQ(ocrZone->get_FormFieldName(&name), S_OK);  // OCR zones have none
  EXPECT_EQ(SysStringLen(name), 0u);
  SysFreeString(name);
  // The pointer passed in still holds a reference, and the Release that follows relies on the
  // failed lookup leaving it as it was.
  EXPECT_EQ(user->ItemByUniqueID(userId, &zone), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  zone->Release();
  ocrZone->Release();
  ocr->Release();
  user->Release();
}

TEST_F(ZonesTest, BackgroundZonesShowTheirGeometry) {
  SetResolution(300, 300);
  AddHubZone(2, DM::DM_WT_GRAPHIC, RECT{0, 0, 2880, 4320});
  IBackgroundZones* background = nullptr;
  ASSERT_EQ(page->get_BackgroundZones(&background), S_OK);
  VARIANT count;
  VariantInit(&count);
  // Read by name, so this collection's dispatch side is covered as well as its direct methods.
  ASSERT_EQ(Call(background, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 1);
  IBackgroundZone* zone = nullptr;
  ASSERT_EQ(background->get_Item(0, &zone), S_OK);
  ZONETYPE type = WT_FLOW;
  EXPECT_EQ(zone->get_Type(&type), S_OK);
  EXPECT_EQ(type, WT_GRAPHIC);
  TAVRRECT rect{};
  EXPECT_EQ(zone->get_BoundingRect(&rect), S_OK);
  // At 300 dpi, 2880 * 300 / 1440 = 600 and 4320 * 300 / 1440 = 900.
  EXPECT_EQ(std::make_pair(rect.Width, rect.Height), std::make_pair(600, 900));
  // Only the background interface's members are reachable by name.
  DISPID id = 0;
  LPOLESTR module[] = {const_cast<LPOLESTR>(u"Module")};
  // User zones do have a Module property, so finding the name here would mean that members of
  // another zone interface show through.
  EXPECT_EQ(zone->GetIDsOfNames(IID_NULL, module, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
  zone->Release();
  background->Release();
}

}  // namespace
}  // namespace zones_test
