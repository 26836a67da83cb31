// Zones and letters of hub pages: shapes as rectilinear regions, the three zone lists, tables
// with their cells, the zone file, letters by scope, and all of it through the document file.
#include "DocumentFile.h"
#include "HubFixture.h"
#include "Page.h"
#include "Zone.h"

namespace hubtest {
namespace {

// Tests zones and letters through the page's interfaces. SetUp makes a document with one page,
// List() picks one of its three zone lists, and AddZone() fills a list the way a client would.
// Recognise() bypasses the interfaces and plants a fixed recognition result in the page object, so
// letters can be read without a recogniser. The helpers work on the page member, so a test that
// assigns another page to it redirects them.
class HubZones : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    document = NewDocument(environment);
    pages = PagesOf(document);
    ASSERT_EQ(pages->InsertImage(-1, nullptr, &page, nullptr), S_OK);
  }
  // 0 gives the OCR zones, 1 the user zones, and any other number the background zones.
  IP<DM::IDMZones> List(int kind) {
    IP<DM::IDMZones> zones;
    HRESULT hr = kind == 0 ? page->GetOCRZones(&zones) : kind == 1 ? page->GetUserZones(&zones) : page->GetBackgroundZones(&zones);
    EXPECT_EQ(hr, S_OK);
    return zones;
  }
  IP<DM::IDMZone> AddZone(IP<DM::IDMZones>& zones, LONG type, RECT rect) {
    IP<DM::IDMZone> zone;
    LONG count = 0;
    zones->GetCount(&count);
    EXPECT_EQ(zones->Insert(count, type, &zone), S_OK);
    IP<DM::IDMZoneShape> shape;
    zone->GetShape(&shape);
    // Changes the zone's own shape in place. For a table this has to come before SetGrid, which
    // divides the bounds among its columns and rows.
    shape->SetRect(&rect);
    return zone;
  }
  LONG State() {
    LONG state = 0;
    page->GetState(&state);
    return state;
  }
  static std::vector<LONG> Codes(IP<DM::ICVVector>& letters) {
    std::vector<LONG> codes;
    for (const DM::DMLetterInfo& letter : LetterInfos(letters)) codes.push_back(letter.code);
    return codes;
  }
  // OCR zones: a flow zone and a 2x1 table; letters "ab" in the first, "c" and "d" in the cells.
  void Recognise() {
    // Two cells side by side, 2 columns by 1 row, make up the table. The letters refer to their
    // zone by position in this vector but to their cell by id.
    std::vector<duskmere::ZoneData> zones(2);
    zones[0].shape->region.Set(RECT{0, 0, 1000, 500});
    zones[1].type = DM::DM_WT_TABLE;
    zones[1].shape->region.Set(RECT{0, 600, 1000, 900});
    zones[1].table = duskmere::TableData::Regular(RECT{0, 600, 1000, 900}, 2, 1);
    std::vector<duskmere::LetterData> letters(4);
    const char16_t codes[] = u"abcd";
    for (int i = 0; i < 4; ++i) {
      letters[i].info.code = codes[i];
      letters[i].info.left = 10 * i;
      letters[i].zone = i < 2 ? 0 : 1;
      // -1 marks a letter outside any cell. For i = 2 and 3 the subtraction gives cells 0 and 1,
      // so "c" lies in the left cell and "d" in the right one. The ids are read here, before zones
      // is moved away below.
      letters[i].cell = i < 2 ? -1 : zones[1].table->cells[static_cast<size_t>(i - 2)].id;
    }
    // Only "b" gets guesses, suggestions and spaces, so a test that reads them back has to reach
    // letter 1.
    letters[1].guesses = u"bh";
    letters[1].suggestions = {u"ab", u"an"};
    letters[1].spaceCount = 2;
    letters[1].spaceKind = 1;
    // This also sets the user zones of that moment aside for RestoreUserZones, so a test that
    // wants them back must add them before it calls Recognise().
    duskmere::Page::From(page.get())->SetRecognition(std::move(zones), std::move(letters));
  }
  IP<DM::IDMDocument> document;
  IP<DM::IDMPages> pages;
  IP<DM::IDMPage> page;
};

TEST_F(HubZones, ShapesAreRegionsWithBoundsRectanglesAndOutlines) {
  IP<DM::IDMZones> user = List(1);
  IP<DM::IDMZone> zone = AddZone(user, DM::DM_WT_FLOW, RECT{0, 0, 100, 100});
  IP<DM::IDMZoneShape> shape;
  ASSERT_EQ(zone->GetShape(&shape), S_OK);
  ASSERT_EQ(shape->AddRect(RECT{0, 100, 50, 200}), S_OK);  // an L
  RECT bounds{};
  shape->GetBoundingRect(&bounds);
  EXPECT_EQ(bounds.right, 100);
  EXPECT_EQ(bounds.bottom, 200);
  LONG count = 0, valid = 0, fault = -1;
  shape->GetRectCount(&count);
  EXPECT_EQ(count, 2);
  // Points are the corners of the outline. The two boxes meet along the left side without a bend
  // at 0,100, so the L has six corners and not eight.
  shape->GetPointCount(&count);
  ASSERT_EQ(count, 6);
  std::vector<std::pair<LONG, LONG>> points;
  for (LONG i = 0; i < count; ++i) {
    POINT p{};
    shape->GetPoint(i, &p);
    points.emplace_back(p.x, p.y);
  }
  // The outline starts at the top left and runs clockwise, with y growing downwards.
  EXPECT_EQ(points, (std::vector<std::pair<LONG, LONG>>{{0, 0}, {100, 0}, {100, 100}, {50, 100}, {50, 200}, {0, 200}}));
  shape->QueryValid(&valid);
  EXPECT_EQ(valid, 1);
  // The L is valid as a zone shape and still reports a table fault: the two questions are answered
  // apart.
  shape->QueryTableFault(&fault);
  EXPECT_EQ(fault, 1);

  // A hole gives a second loop; a separate piece makes the shape invalid.
  IP<DM::IDMZoneShape> copy;
  ASSERT_EQ(shape->Clone(&copy), S_OK);
  RECT square{0, 0, 90, 90};
  copy->SetRect(&square);
  // Cutting 30..60 out of the 90 by 90 square leaves a band above, a band below and a piece on
  // either side, four rectangles. The outline has four outer and four inner corners.
  copy->SubtractRect(RECT{30, 30, 60, 60});
  copy->GetRectCount(&count);
  EXPECT_EQ(count, 4);
  copy->GetPointCount(&count);
  EXPECT_EQ(count, 8);
  copy->AddRect(RECT{200, 0, 210, 10});
  copy->QueryValid(&valid);
  EXPECT_EQ(valid, 0);
  shape->GetRectCount(&count);
  EXPECT_EQ(count, 2);  // the clone is not tied to the zone

  copy->SetRect(&square);
  copy->Offset(POINT{10, 20});
  // Scaling keeps the top left corner in place. Offset put the square at 10,20,100,110; doubling
  // its side of 90 gives right 10 + 180 = 190 and bottom 20 + 180 = 200. Scaling about the origin
  // would have moved the corner to 20,40.
  copy->Scale(2.0f);
  copy->GetBoundingRect(&bounds);
  EXPECT_EQ(bounds.left, 10);
  EXPECT_EQ(bounds.top, 20);
  EXPECT_EQ(bounds.right, 190);
  EXPECT_EQ(bounds.bottom, 200);
  // A rectangle without width leaves a region of no rectangles. That is an accepted state, not an
  // error, and its bounds read as zero.
  RECT empty{5, 5, 5, 9};
  copy->SetRect(&empty);
  copy->GetRectCount(&count);
  EXPECT_EQ(count, 0);
  copy->GetBoundingRect(&bounds);
  EXPECT_EQ(bounds.right, 0);
  RECT r{};
  EXPECT_EQ(copy->GetRect(0, &r), DISP_E_BADINDEX);
  ASSERT_EQ(zone->SetShape(copy), S_OK);  // the copy becomes the zone's
  // Fetched again, because shape still points to the L that the zone had before SetShape.
  zone->GetShape(&shape);
  shape->GetRectCount(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(HubZones, ListsShareIdsAndKeepTheZoneBits) {
  IP<DM::IDMZones> user = List(1), background = List(2);
  EXPECT_EQ(State() & DM::DM_PS_HAS_ZONES, 0);
  IP<DM::IDMZone> a = AddZone(user, DM::DM_WT_FLOW, RECT{0, 0, 10, 10});
  IP<DM::IDMZone> b = AddZone(background, DM::DM_WT_GRAPHIC, RECT{0, 0, 10, 10});
  LONG ida = 0, idb = 0, value = 0;
  a->GetUniqueID(&ida);
  b->GetUniqueID(&idb);
  EXPECT_NE(ida, idb);
  // An insertion sets both bits: the page has zones, and they were edited.
  EXPECT_EQ(State() & (DM::DM_PS_HAS_ZONES | DM::DM_PS_ZONES_EDITED), DM::DM_PS_HAS_ZONES | DM::DM_PS_ZONES_EDITED);

  IP<DM::IDMZone> found;
  EXPECT_EQ(user->ItemByUniqueID(ida, &found), S_OK);
  // Ids are unique over the lists, but a lookup covers only the list it is asked on. Here a miss
  // is S_FALSE, while FindByUniqueID with 1 as last argument turns it into an error, so a caller
  // must not test this one with SUCCEEDED alone.
  EXPECT_EQ(user->ItemByUniqueID(idb, &found), S_FALSE);
  EXPECT_EQ(user->FindByUniqueID(idb, &found, 1), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  // The list holds one zone, so 0 and 1 are the positions an insertion may take.
  EXPECT_EQ(user->Insert(5, DM::DM_WT_FLOW, &found), DISP_E_BADINDEX);
  EXPECT_EQ(user->Insert(0, DM::DM_WT_FLOW | DM::DM_WT_TABLE, &found), E_INVALIDARG);
  EXPECT_EQ(user->GetItem(1, &found), DISP_E_BADINDEX);

  a->GetModule(&value);
  EXPECT_EQ(value, 1);
  a->GetFillingMethod(&value);
  EXPECT_EQ(value, 1);
  // Bit 14 is accepted and bit 15 is past the end of the range.
  EXPECT_EQ(a->SetModule(1 << 15), E_INVALIDARG);
  EXPECT_EQ(a->SetModule(1 << 14), S_OK);
  EXPECT_EQ(a->SetFillingMethod(3), E_INVALIDARG);
  EXPECT_EQ(a->SetType(0), E_INVALIDARG);
  ASSERT_EQ(a->SetCheckFlags(0x108), S_OK);
  ASSERT_EQ(a->SetUDSection(const_cast<BSTR>(u"names")), S_OK);
  IP<DM::ICVVar> section;
  a->GetUDSection(&section);
  EXPECT_EQ(TextOf(section.get()), u"names");
  IP<DM::IDMZoneList> face;
  // The cast to IUnknown makes the smart pointer ask the object for the other interface at run
  // time, and a refusal leaves the pointer empty.
  face = static_cast<IUnknown*>(user.get());  // every list answers its second face
  ASSERT_TRUE(face);
  ASSERT_EQ(face->ChangeStateAll(0x20, 0), S_OK);
  a->GetState(&value);
  EXPECT_EQ(value, 0x20);
  EXPECT_EQ(a->SetTableBorder(3), E_INVALIDARG);

  // The pointer outlives the zone: a can still be called after this and answers with an error, so
  // a client that holds on to it needs no notice of the removal.
  ASSERT_EQ(user->Remove(a), S_OK);
  EXPECT_EQ(a->GetType(&value), DM::DOCUMENT_ZOP_NOTFOUND_ERR);  // later lookups fail
  EXPECT_EQ(user->Remove(a), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  ASSERT_EQ(background->RemoveAll(0, -1), S_OK);
  // The bit covers both lists. The user list was emptied by the Remove above and the background
  // list just now, so no zone is left to keep it set.
  EXPECT_EQ(State() & DM::DM_PS_HAS_ZONES, 0);
  IP<DM::IDMZone> c = AddZone(user, DM::DM_WT_FLOW, RECT{0, 0, 1, 1});
  LONG idc = 0;
  c->GetUniqueID(&idc);
  // The new zone is in the user list and the removed one was in the background list, so the ids
  // come from one counter that goes on when zones are removed.
  EXPECT_GT(idc, idb);  // never reused
}

TEST_F(HubZones, TablesHaveGridsAndCells) {
  IP<DM::IDMZones> user = List(1);
  IP<DM::IDMZone> flow = AddZone(user, DM::DM_WT_FLOW, RECT{100, 100, 400, 300});
  IP<DM::IDMZoneTable> face;
  // The table interface is answered only while the zone is a table. It is refused here and given
  // after the type change below, so a client has to ask again once the type has changed.
  face = static_cast<IUnknown*>(flow.get());
  EXPECT_FALSE(face);
  IP<DM::IDMTableCells> cells;
  EXPECT_EQ(flow->GetCells(&cells), E_NOINTERFACE);
  LONG columns = -1, rows = -1;
  flow->GetColumnCount(&columns);
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(flow->SetGrid(2, nullptr, 2, nullptr), DM::DOCUMENT_ZOP_ERR);

  // The list changes the type of a zone on a page that isn't recognised; the real-time editor
  // refuses the same change there.
  ASSERT_EQ(user->ChangeZoneType(DM::DM_WT_TABLE, flow), S_OK);
  face = static_cast<IUnknown*>(flow.get());
  ASSERT_TRUE(face);
  flow->GetColumnCount(&columns);
  EXPECT_EQ(columns, 1);  // a new table has one cell
  EXPECT_EQ(flow->SetGrid(0, nullptr, 2, nullptr), E_INVALIDARG);
  // Null sizes divide the bounds evenly: a width of 300 over 3 columns and a height of 200 over 2
  // rows make cells of 100 by 100.
  ASSERT_EQ(flow->SetGrid(3, nullptr, 2, nullptr), S_OK);
  LONG* widths = nullptr;
  LONG* heights = nullptr;
  // GetGrid allocates the two arrays, and the caller has to free them with delete[].
  ASSERT_EQ(flow->GetGrid(&columns, &widths, &rows, &heights), S_OK);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(widths[0] + widths[1] + widths[2], 300);
  EXPECT_EQ(heights[1], 100);
  delete[] widths;
  delete[] heights;
  LONG width = 0;
  EXPECT_EQ(flow->GetColumnWidth(3, &width), DISP_E_BADINDEX);

  ASSERT_EQ(face->GetCells(&cells), S_OK);
  LONG count = 0;
  cells->GetCount(&count);
  EXPECT_EQ(count, 6);
  IP<DM::IDMTableCell> cell;
  // The column comes first and then the row, both counted from 0.
  ASSERT_EQ(cells->GetCellAt(2, 1, &cell), S_OK);
  LONG id = 0, value = 0;
  cell->GetUniqueID(&id);
  cell->GetFirstRow(&value);
  EXPECT_EQ(value, 1);
  cell->GetType(&value);
  EXPECT_EQ(value, DM::DM_WT_FLOW);
  ASSERT_EQ(cell->SetType(DM::DM_WT_GRAPHIC), S_OK);
  EXPECT_EQ(cell->SetType(0), E_INVALIDARG);
  cells->GetItem(5, &cell);
  cell->GetType(&value);
  EXPECT_EQ(value, DM::DM_WT_GRAPHIC);  // row-major: the last position is column 2, row 1
  RECT rect{};
  // Cell rectangles are in page coordinates and not relative to the table. Column 2 starts at 100
  // + 2 * 100 = 300, and row 1 at 100 + 100 = 200.
  ASSERT_EQ(flow->GetCellRect(id, &rect), S_OK);
  EXPECT_EQ(rect.left, 300);
  EXPECT_EQ(rect.top, 200);
  EXPECT_EQ(rect.right, 400);
  EXPECT_EQ(rect.bottom, 300);
  EXPECT_EQ(cells->GetItem(6, &cell), DISP_E_BADINDEX);

  ASSERT_EQ(flow->SetType(DM::DM_WT_FLOW), S_OK);  // leaving the table drops it
  // The cell list was fetched while the zone was a table. It stays callable and reports that its
  // table is gone.
  EXPECT_EQ(cells->GetCount(&count), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  EXPECT_EQ(cells->ItemByUniqueID(id, &cell), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
}

TEST_F(HubZones, GridLinesSplitMergeAndMoveCells) {
  IP<DM::IDMZones> user = List(1);
  IP<DM::IDMZone> table = AddZone(user, DM::DM_WT_TABLE, RECT{0, 0, 200, 100});
  ASSERT_EQ(table->SetGrid(2, nullptr, 2, nullptr), S_OK);  // columns of 100, rows of 50
  IP<DM::IDMTableCells> cells;
  table->GetCells(&cells);
  // Copies the widths so that the array can be freed here. The heights aren't needed, and null is
  // accepted for them.
  auto widths = [&] {
    LONG columns = 0, rows = 0;
    LONG* w = nullptr;
    table->GetGrid(&columns, &w, &rows, nullptr);
    std::vector<LONG> out(w, w + columns);
    delete[] w;
    return out;
  };
  auto count = [&] {
    LONG n = 0;
    cells->GetCount(&n);
    return n;
  };
  IP<DM::IDMTableCell> kept;
  cells->GetCellAt(0, 0, &kept);
  LONG keptId = 0;
  kept->GetUniqueID(&keptId);

  // The fields are direction (1 vertical, 0 horizontal), position, index, and the first and last
  // row or column the line runs through. When a line is added, the index names the column or row
  // to split: here column 0, cut at x = 50 in rows 0 to 1, which turns four cells into six.
  DM::DMGridLine line{1, 50, 0, 0, 1};  // through both rows of the first column
  ASSERT_EQ(table->AddGridLine(&line), S_OK);
  EXPECT_EQ(widths(), (std::vector<LONG>{50, 50, 100}));
  EXPECT_EQ(count(), 6);
  line = {1, 150, 2, 0, 0};  // through the first row of the last column only
  ASSERT_EQ(table->AddGridLine(&line), S_OK);
  // A column always belongs to the whole grid, so a line through one row still adds one to it. Row
  // 0 gains a cell, and row 1 keeps its cell stretched over both columns, which makes seven.
  EXPECT_EQ(widths(), (std::vector<LONG>{50, 50, 50, 50}));
  EXPECT_EQ(count(), 7);
  IP<DM::IDMTableCell> wide;
  // Any position a cell covers finds it: this one begins at column 2 and is asked for at column 3.
  ASSERT_EQ(cells->GetCellAt(3, 1, &wide), S_OK);
  LONG c0 = 0, c1 = 0;
  wide->GetFirstColumn(&c0);
  wide->GetLastColumn(&c1);
  EXPECT_EQ(c0, 2);
  EXPECT_EQ(c1, 3);  // the second row's cell spans both new columns

  // A horizontal line at y = 75 through columns 1 to 2 of row 1. The cell there covers columns 2
  // to 3, so the line would end in the middle of it, and cells have to stay rectangular.
  line = {0, 75, 1, 1, 2};  // would cut the merged cell in part
  EXPECT_EQ(table->AddGridLine(&line), DM::DOCUMENT_ZOP_ERR);
  // For removing and moving, the index names the line before that column, here the one between
  // columns 2 and 3. The position is left at 0, as the index alone finds the line.
  line = {1, 0, 3, 0, 0};
  ASSERT_EQ(table->RemoveGridLine(&line), S_OK);  // merged again; no cell needs the line
  EXPECT_EQ(widths(), (std::vector<LONG>{50, 50, 100}));
  EXPECT_EQ(count(), 6);
  // Moves the line between the first two columns from 50 to 80. The first column grows by what the
  // second loses, and the total stays 200.
  line = {1, 80, 1, 0, 0};
  ASSERT_EQ(table->MoveGridLine(&line), S_OK);
  EXPECT_EQ(widths(), (std::vector<LONG>{80, 20, 100}));
  // The next line stands at 100, so 150 would turn the order of the lines around.
  line = {1, 150, 1, 0, 0};
  EXPECT_EQ(table->MoveGridLine(&line), DM::DOCUMENT_ZOP_ERR);  // past its neighbour
  line = {5, 10, 0, 0, 0};
  EXPECT_EQ(table->MoveGridLine(&line), E_INVALIDARG);
  LONG first = -1;
  ASSERT_EQ(kept->GetFirstColumn(&first), S_OK);  // the top-left cell kept its id throughout
  EXPECT_EQ(first, 0);
  EXPECT_EQ(table->AddGridLine(nullptr), E_POINTER);
  IP<DM::IDMZone> flow = AddZone(user, DM::DM_WT_FLOW, RECT{0, 0, 10, 10});
  line = {1, 5, 0, 0, 0};
  EXPECT_EQ(flow->AddGridLine(&line), DM::DOCUMENT_ZOP_ERR);
}

TEST_F(HubZones, OrderListsTakeIdsOfTheirListOnly) {
  IP<DM::IDMZones> user = List(1), background = List(2);
  IP<DM::IDMZone> a = AddZone(user, DM::DM_WT_FLOW, RECT{0, 0, 1, 1}), b = AddZone(user, DM::DM_WT_FLOW, RECT{0, 0, 1, 1});
  IP<DM::IDMZone> other = AddZone(background, DM::DM_WT_FLOW, RECT{0, 0, 1, 1});
  IP<DM::IDMZoneList> face;
  face = static_cast<IUnknown*>(user.get());
  IP<DM::IDMZoneOrderList> order;
  ASSERT_EQ(face->CreateOrderList(2, &order), S_OK);
  IP<DM::IDMZoneOrderItem> item;
  // An argument of 1 asks for a blank item to fill in; the 0 further down reads an item already in
  // the list.
  ASSERT_EQ(order->GetItem(0, 1, &item), S_OK);
  EXPECT_EQ(order->Append(item, 1), DM::DOCUMENT_ZOP_NOTFOUND_ERR);  // no id yet
  // Goes through the zones against their list order, so that the check below can tell the order of
  // appending from the order in the list.
  for (IP<DM::IDMZone>* zone : {&b, &a}) {
    ASSERT_EQ(item->SetUniqueID(duskmere::Zone::IdOf(zone->get())), S_OK);
    ASSERT_EQ(order->Append(item, 1), S_OK);  // a copy of the id
  }
  // The id exists on the page but belongs to the background list. The item checks it against the
  // list that made the order list, so the mistake shows here and not when the order is applied.
  EXPECT_EQ(item->SetUniqueID(duskmere::Zone::IdOf(other.get())), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  LONG count = 0, id = 0;
  order->GetCount(&count);
  EXPECT_EQ(count, 2);
  IP<DM::IDMZoneOrderItem> first;
  ASSERT_EQ(order->GetItem(0, 0, &first), S_OK);
  first->GetUniqueID(&id);
  EXPECT_EQ(id, duskmere::Zone::IdOf(b.get()));
  ASSERT_EQ(order->Clear(), S_OK);
  order->GetCount(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(HubZones, ZoneFilesCarryZonesWithTheirTables) {
  IP<DM::IDMZones> user = List(1), background = List(2);
  IP<DM::IDMZone> table = AddZone(user, DM::DM_WT_TABLE, RECT{0, 0, 200, 100});
  table->SetGrid(2, nullptr, 1, nullptr);
  IP<DM::IDMZone> text = AddZone(user, DM::DM_WT_FLOW, RECT{0, 200, 50, 250});
  // Texts are written between double quotes, so a text that contains quotes comes back whole only
  // if they are escaped.
  text->SetUDSection(const_cast<BSTR>(u"say \"hi\""));
  std::u16string path = tempFolder + u"zones.txt";
  ASSERT_EQ(user->SaveZoneFile(const_cast<BSTR>(path.c_str())), S_OK);
  // Saved from the user list and loaded into the background list: the file isn't tied to the list
  // it came from.
  ASSERT_EQ(background->LoadZoneFile(const_cast<BSTR>(path.c_str())), S_OK);
  LONG count = 0, type = 0, columns = 0;
  background->GetCount(&count);
  ASSERT_EQ(count, 2);
  IP<DM::IDMZone> zone;
  background->GetItem(0, &zone);
  zone->GetType(&type);
  EXPECT_EQ(type, DM::DM_WT_TABLE);
  zone->GetColumnCount(&columns);
  EXPECT_EQ(columns, 2);
  background->GetItem(1, &zone);
  IP<DM::ICVVar> section;
  zone->GetUDSection(&section);
  EXPECT_EQ(TextOf(section.get()), u"say \"hi\"");
  IP<DM::IDMZoneShape> shape;
  zone->GetShape(&shape);
  RECT bounds{};
  shape->GetBoundingRect(&bounds);
  EXPECT_EQ(bounds.bottom, 250);

  std::u16string bad = tempFolder + u"notzones.txt";
  std::FILE* f = std::fopen(tav::ToUtf8(bad).c_str(), "w");
  std::fputs("TAVRELIX-ZONES 1\nzone 3 1 1 0 0 \"\"\n", f);  // two type bits
  std::fclose(f);
  EXPECT_EQ(background->LoadZoneFile(const_cast<BSTR>(bad.c_str())), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  background->GetCount(&count);
  // The file is refused before the list is touched, so a bad file can't cost the user the zones
  // already there.
  EXPECT_EQ(count, 2);  // unchanged
  // The folder is missing as well as the file, and the caller still gets the plain "file not
  // found" code.
  std::u16string missing = tempFolder + u"none/zones.txt";
  EXPECT_EQ(background->LoadZoneFile(const_cast<BSTR>(missing.c_str())), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(HubZones, LettersAreReadByScopeInReadingOrder) {
  IP<DM::IDMZones> user = List(1);
  // Has to be there before Recognise(), which sets the user zones aside; the restore near the end
  // of this test counts on it.
  AddZone(user, DM::DM_WT_FLOW, RECT{0, 0, 10, 10});
  Recognise();
  EXPECT_EQ(State() & (DM::DM_PS_RECOGNIZED | DM::DM_PS_HAS_TEXT), DM::DM_PS_RECOGNIZED | DM::DM_PS_HAS_TEXT);
  LONG count = 0;
  List(0)->GetCount(&count);
  EXPECT_EQ(count, 2);

  // The scope's fields are kind, zone, cell and letter, with -1 for no limit. Kind 0 reads the
  // page, 1 a zone and 2 a cell, and the letter counts within what the others have chosen.
  struct Case {
    DM::DMLetterScope scope;
    HRESULT result;
    std::vector<LONG> codes;
  };
  // In {1, 1, -1, 0} zone 1 is the table with "cd", and its letter 0 is "c". In {2, 1, 1, -1} cell
  // 1 of the same table holds "d". The refused scopes point one past the end, such as letter 4 of
  // four, or ask for a cell in a zone without a table.
  const Case cases[] = {
      {{0, -1, -1, -1}, S_OK, {'a', 'b', 'c', 'd'}},
      {{1, 0, -1, -1}, S_OK, {'a', 'b'}},
      {{1, 1, -1, 0}, S_OK, {'c'}},
      {{2, 1, 1, -1}, S_OK, {'d'}},
      {{2, -1, 0, -1}, S_OK, {'c'}},  // cells numbered over the page's tables
      {{2, 0, 0, -1}, DISP_E_BADINDEX, {}},  // the first zone is no table
      {{2, -1, 2, -1}, DISP_E_BADINDEX, {}},
      {{1, 2, -1, -1}, DISP_E_BADINDEX, {}},
      {{0, -1, -1, 4}, DISP_E_BADINDEX, {}},
  };
  for (const Case& c : cases) {
    IP<DM::ICVVector> letters;
    LONG n = -1;
    EXPECT_EQ(page->GetLetters(&c.scope, &letters), c.result) << c.scope.kind << c.scope.zone << c.scope.cell;
    // The count has to fail for the same scopes as the letters, so a caller can ask for it first
    // and trust the code.
    EXPECT_EQ(page->GetLetterCount(&c.scope, &n), c.result);
    // A refused scope has no letters to compare.
    if (c.result != S_OK) continue;
    EXPECT_EQ(Codes(letters), c.codes);
    EXPECT_EQ(n, static_cast<LONG>(c.codes.size()));
  }

  DM::DMLetterScope one{0, -1, -1, 1};
  IP<DM::ICVVector> letters;
  ASSERT_EQ(page->GetLetters(&one, &letters), S_OK);
  IP<DM::ICVVar> value;
  letters->Item(0, &value, 0);
  IUnknown* object = nullptr;
  value->GetAsObject(&object);
  IP<DM::IDMLetter> letter;
  letter = object;
  // GetAsObject returned a counted reference. It is given back by hand once letter has taken its
  // own.
  object->Release();
  IP<DM::ICVVar> guesses, suggestions;
  int n = 0;
  ASSERT_EQ(letter->GetGuesses(&guesses, &n), S_OK);
  EXPECT_EQ(TextOf(guesses.get()), u"bh");
  // For guesses the number counts characters, one per alternative; for suggestions it counts whole
  // texts, which come as a vector.
  EXPECT_EQ(n, 2);
  ASSERT_EQ(letter->GetSuggestions(&suggestions, &n), S_OK);
  EXPECT_EQ(n, 2);
  IP<DM::ICVVector> texts;
  ASSERT_EQ(suggestions->GetAsVector(&texts), S_OK);
  texts->Item(1, &value, 0);
  EXPECT_EQ(TextOf(value.get()), u"an");
  LONG spaces = 0;
  int kind = 0;
  letter->GetSpaces(&spaces, &kind);
  EXPECT_EQ(spaces, 2);
  EXPECT_EQ(kind, 1);

  // The user zones of before the recognition come back once.
  user->RemoveAll(0, -1);
  // The list was emptied just before, so the one zone counted afterwards can only come from the
  // restore.
  EXPECT_EQ(page->RestoreUserZones(), S_OK);
  user->GetCount(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(page->RestoreUserZones(), S_FALSE);

  ASSERT_EQ(page->SetFormFieldName(7, const_cast<BSTR>(u"Total")), S_OK);
  IP<DM::ICVVar> name;
  page->GetFormFieldName(7, &name);
  EXPECT_EQ(TextOf(name.get()), u"Total");
  // name still holds "Total" here, so the empty text shows that an id without a name overwrites
  // the result and doesn't leave the old one.
  page->GetFormFieldName(8, &name);
  EXPECT_EQ(TextOf(name.get()), u"");

  // Drops the letters along with both state bits. Reading the whole page then counts 0 letters.
  duskmere::Page::From(page.get())->ClearRecognition();
  EXPECT_EQ(State() & (DM::DM_PS_RECOGNIZED | DM::DM_PS_HAS_TEXT), 0);
  DM::DMLetterScope all{0, -1, -1, -1};
  page->GetLetterCount(&all, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(HubZones, TheDocumentFileKeepsZonesAndLetters) {
  IP<DM::IDMZones> user = List(1);
  IP<DM::IDMZone> zone = AddZone(user, DM::DM_WT_FLOW, RECT{0, 0, 100, 100});
  IP<DM::IDMZoneShape> shape;
  zone->GetShape(&shape);
  shape->AddRect(RECT{0, 100, 50, 200});
  zone->SetFilter(0x12);
  // Runs after the user zone is complete, so the page now holds that zone twice, in the user list
  // and in the set kept for a restore. The file has to carry both.
  Recognise();
  page->SetFormFieldName(1, const_cast<BSTR>(u"Name"));
  std::u16string path = tempFolder + u"zones.tdoc";
  ASSERT_EQ(duskmere::DocumentFile::Save(document.get(), path), S_OK);

  IP<DM::IDMDocument> opened;
  // Opens a second document beside the first, which is still alive, so what is read below comes
  // from the file and not from shared objects.
  ASSERT_EQ(duskmere::DocumentFile::Open(manager, environment, 1, path, opened), S_OK);
  IP<DM::IDMPages> reopened = PagesOf(opened);
  IP<DM::IDMPage> copy;
  reopened->Item(0, &copy);
  page = copy;  // the fixture's helpers now read the opened page
  IP<DM::IDMZones> ocr = List(0);
  LONG count = 0, value = 0;
  ocr->GetCount(&count);
  ASSERT_EQ(count, 2);
  IP<DM::IDMZone> table;
  ocr->GetItem(1, &table);
  table->GetColumnCount(&value);
  EXPECT_EQ(value, 2);
  List(1)->GetItem(0, &zone);
  zone->GetFilter(&value);
  EXPECT_EQ(value, 0x12);
  zone->GetShape(&shape);
  shape->GetPointCount(&count);
  EXPECT_EQ(count, 6);
  // Finding "d" by cell shows that the link from letter to cell survived: it rests on cell ids,
  // which the table and the letter must still agree on after loading.
  DM::DMLetterScope cell{2, 1, 1, -1};
  IP<DM::ICVVector> letters;
  ASSERT_EQ(page->GetLetters(&cell, &letters), S_OK);
  EXPECT_EQ(Codes(letters), (std::vector<LONG>{'d'}));
  IP<DM::ICVVar> name;
  page->GetFormFieldName(1, &name);
  EXPECT_EQ(TextOf(name.get()), u"Name");
  EXPECT_EQ(page->RestoreUserZones(), S_OK);  // the kept user zones travel too
  EXPECT_EQ(State() & DM::DM_PS_RECOGNIZED, DM::DM_PS_RECOGNIZED);
}

}  // namespace
}  // namespace hubtest
