// Zone templates: a page's user zones written to a zone file and put on another page, the
// replaced set kept for RestoreUserZones, and files that leave the page as it was.
#include <cstdio>

#include "HubFixture.h"
#include "Page.h"
#include "ZoneTemplate.h"

namespace hubtest {
namespace {

// Carries user zones from one page to another through a zone file and checks what arrives. Each
// test gets a document with two pages: the round trip saves from the first and applies to the
// second, and the failure test uses the second alone. Add() builds zones through the interfaces,
// and DescribeAll() turns a page's zones into texts, so that sets from different pages, or from
// before and after a call, compare as a whole. Hub() leads from the interface to the page class
// that ZoneTemplate works on.
class HubZoneTemplate : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    document = NewDocument(environment);
    pages = PagesOf(document);
    ASSERT_EQ(pages->InsertImage(-1, nullptr, &first, nullptr), S_OK);
    ASSERT_EQ(pages->InsertImage(-1, nullptr, &second, nullptr), S_OK);
  }
  static IP<DM::IDMZones> User(IP<DM::IDMPage>& page) {
    IP<DM::IDMZones> zones;
    EXPECT_EQ(page->GetUserZones(&zones), S_OK);
    return zones;
  }
  static IP<DM::IDMZone> Add(IP<DM::IDMPage>& page, LONG type, std::initializer_list<RECT> rects) {
    IP<DM::IDMZones> zones = User(page);
    LONG count = 0;
    zones->GetCount(&count);
    IP<DM::IDMZone> zone;
    // Positions from 0 to count are accepted, and inserting at count appends, so zones keep the
    // order in which a test adds them.
    EXPECT_EQ(zones->Insert(count, type, &zone), S_OK);
    IP<DM::IDMZoneShape> shape;
    zone->GetShape(&shape);
    // The shape belongs to the zone, so rectangles added here take effect without a SetShape call.
    for (const RECT& r : rects) shape->AddRect(r);
    return zone;
  }
  // What a zone holds, with its field name, as one comparable text.
  static std::string Describe(IP<DM::IDMPage>& page, DM::IDMZone* zone) {
    // The id serves to look up the form field name and stays out of the text, so zones with equal
    // contents compare equal under different ids. A zone that is no table reads 0x0 for its grid.
    LONG id = 0, type = 0, module = 0, filling = 0, filter = 0, flags = 0, columns = 0, rows = 0, border = 0;
    zone->GetUniqueID(&id);
    zone->GetType(&type);
    zone->GetModule(&module);
    zone->GetFillingMethod(&filling);
    zone->GetFilter(&filter);
    zone->GetCheckFlags(&flags);
    zone->GetColumnCount(&columns);
    zone->GetRowCount(&rows);
    zone->GetTableBorder(&border);
    IP<DM::ICVVar> section, field;
    zone->GetUDSection(&section);
    page->GetFormFieldName(id, &field);
    std::string text = std::to_string(type) + " " + std::to_string(module) + " " + std::to_string(filling) + " " +
                       std::to_string(filter) + " " + std::to_string(flags) + " " + std::to_string(columns) + "x" +
                       std::to_string(rows) + " b" + std::to_string(border) + " [" + tav::ToUtf8(TextOf(section.get())) +
                       "] [" + tav::ToUtf8(TextOf(field.get())) + "]";
    IP<DM::IDMZoneShape> shape;
    zone->GetShape(&shape);
    LONG count = 0;
    shape->GetRectCount(&count);
    // Lists the rectangles and not just the bounds, so an L and its bounding box give different
    // texts.
    for (LONG i = 0; i < count; ++i) {
      RECT r{};
      shape->GetRect(i, &r);
      text += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
              std::to_string(r.bottom);
    }
    return text;
  }
  static std::vector<std::string> DescribeAll(IP<DM::IDMPage>& page) {
    IP<DM::IDMZones> zones = User(page);
    LONG count = 0;
    zones->GetCount(&count);
    std::vector<std::string> all;
    for (LONG i = 0; i < count; ++i) {
      IP<DM::IDMZone> zone;
      zones->GetItem(i, &zone);
      all.push_back(Describe(page, zone.get()));
    }
    return all;
  }
  // Borrows the page behind the interface: the reference is good only while the caller's pointer
  // keeps the page alive.
  static duskmere::Page& Hub(IP<DM::IDMPage>& page) { return *duskmere::Page::From(page.get()); }

  IP<DM::IDMDocument> document;
  IP<DM::IDMPages> pages;
  IP<DM::IDMPage> first, second;
};

TEST_F(HubZoneTemplate, ASavedTemplateGivesEqualZonesOnAnotherPageAndTheOldSetCanBeRestored) {
  IP<DM::IDMZone> text = Add(first, DM::DM_WT_FLOW, {RECT{0, 0, 1000, 500}, RECT{0, 500, 400, 900}});
  // Module and filling method are single bits whose default is 1. The values here differ from the
  // defaults, so a field lost on the way through the file would show in the comparison.
  text->SetModule(1 << 4);
  text->SetFillingMethod(1 << 3);
  text->SetFilter(33);
  text->SetCheckFlags(0x108);
  text->SetUDSection(const_cast<BSTR>(u"names"));
  LONG id = 0;
  text->GetUniqueID(&id);
  // The name belongs to the page and is looked up by zone id, so the template has to carry it over
  // to the new zone. The quotes test the file's escaping, as its texts stand between double
  // quotes.
  first->SetFormFieldName(id, const_cast<BSTR>(u"Customer \"A\""));
  IP<DM::IDMZone> table = Add(first, DM::DM_WT_TABLE, {RECT{0, 1000, 3000, 2000}});
  table->SetGrid(3, nullptr, 2, nullptr);
  table->SetTableBorder(4);
  // Removes the vertical line between columns 0 and 1 in row 0 only. Two of the six cells become
  // one, which leaves the five counted below.
  const DM::DMGridLine merge{1, 0, 1, 0, 0};
  ASSERT_EQ(table->RemoveGridLine(&merge), S_OK);
  IP<DM::IDMZone> old = Add(second, DM::DM_WT_GRAPHIC, {RECT{5, 5, 50, 50}});
  LONG oldId = 0;
  old->GetUniqueID(&oldId);
  const std::vector<std::string> before = DescribeAll(second);

  const std::u16string path = tempFolder + u"template.zones";
  ASSERT_EQ(duskmere::ZoneTemplate::Save(Hub(first), path), S_OK);
  ASSERT_EQ(duskmere::ZoneTemplate::Apply(Hub(second), path), S_OK);
  std::vector<std::string> saved = DescribeAll(first), applied = DescribeAll(second);
  ASSERT_EQ(applied.size(), 2u);
  // Compares contents and order together. The order also matters below, where item 1 is taken to
  // be the table.
  EXPECT_EQ(applied, saved);
  IP<DM::IDMZones> zones = User(second);
  IP<DM::IDMZone> cellsOf;
  zones->GetItem(1, &cellsOf);
  IP<DM::IDMTableCells> cells;
  ASSERT_EQ(cellsOf->GetCells(&cells), S_OK);
  LONG count = 0;
  cells->GetCount(&count);
  EXPECT_EQ(count, 5);  // the merge came along
  LONG newId = 0;
  cellsOf->GetUniqueID(&newId);
  EXPECT_NE(newId, 0);
  IP<DM::IDMZone> gone;
  EXPECT_EQ(zones->ItemByUniqueID(oldId, &gone), S_FALSE);  // replaced

  EXPECT_EQ(second->RestoreUserZones(), S_OK);
  EXPECT_EQ(DescribeAll(second), before);
  // The replaced set can be taken back once; after that nothing is kept.
  EXPECT_EQ(second->RestoreUserZones(), S_FALSE);
}

TEST_F(HubZoneTemplate, FilesThatAreMissingOrDoNotParseLeaveTheZones) {
  Add(second, DM::DM_WT_FLOW, {RECT{0, 0, 100, 100}});
  const std::vector<std::string> before = DescribeAll(second);
  const std::u16string bad = tempFolder + u"bad.zones";
  // The texts go wrong at different depths: at the first line, at an unclosed string after a zone
  // line, and within a table. A loader that changed the page while still reading would leave it
  // half replaced on the later ones.
  const char* texts[] = {"not a zone file\n", "TAVRELIX-ZONES 1\nzone 8 1 1 0 0 \"\"\nfield \"open\n",
                         "TAVRELIX-ZONES 1\nzone 16 1 1 0 0 \"\"\ngrid 1 1\ncolw 10\nrowh 10\nborder 3 8\n"
                         "cell 0 0 0 0 8\n"};
  for (const char* text : texts) {
    // Mode "w" empties the file, so one path serves for the three texts.
    std::FILE* f = std::fopen(tav::ToUtf8(bad).c_str(), "w");
    std::fputs(text, f);
    std::fclose(f);
    EXPECT_EQ(duskmere::ZoneTemplate::Apply(Hub(second), bad), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << text;
  }
  EXPECT_EQ(duskmere::ZoneTemplate::Apply(Hub(second), tempFolder + u"missing.zones"),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(DescribeAll(second), before);
  // S_FALSE shows that a failed Apply also set nothing aside for a restore.
  EXPECT_EQ(second->RestoreUserZones(), S_FALSE);
}

}  // namespace
}  // namespace hubtest
