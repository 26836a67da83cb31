// Table cells of a user table zone as a client reads and edits them: the grid in pixels, the
// cells in grid units and pixels, borders, cell types, and grid edits (column widths, merges,
// splits) read back cell by cell; a zone that is gone.
#include <tuple>

#include "ZonesClient.h"

namespace zones_test {
namespace {

using Cell = std::tuple<LONG, LONG, LONG, LONG>;  // first column, first row, columns, rows

class TableCells : public ZonesTest {
 protected:
  void SetUp() override {
    ZonesTest::SetUp();
    SetResolution(144, 144);  // 10 TWIPS a pixel
    ASSERT_EQ(page->get_UserZones(&user), S_OK);
    ASSERT_EQ(user->Add(WT_TABLE, -1, &zone), S_OK);
    ASSERT_EQ(zone->put_BoundingRect(TAVRRECT{0, 0, 300, 200}), S_OK);  // 3000 x 2000 TWIPS
    ASSERT_EQ(zone->get_TableCells(&cells), S_OK);
    ASSERT_NE(cells, nullptr);
  }
  void TearDown() override {
    for (IUnknown* o : std::initializer_list<IUnknown*>{cells, zone, user})
      if (o) o->Release();
    ZonesTest::TearDown();
  }
  ITableCell* At(LONG index) {
    ITableCell* cell = nullptr;
    EXPECT_EQ(cells->get_Item(index, &cell), S_OK);
    return cell;
  }
  static Cell GridOf(ITableCell* cell) {
    TAVRRECT r{};
    EXPECT_EQ(cell->Rect(CM_GRIDS, &r), S_OK);
    return {r.left, r.top, r.Width, r.Height};
  }
  // Every cell in grid units, through an enumeration.
  std::vector<Cell> Grid() {
    std::vector<Cell> all;
    IUnknown* unknown = nullptr;
    EXPECT_EQ(cells->get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* items = Query<IEnumVARIANT>(unknown, IID_IEnumVARIANT);
    VARIANT item;
    VariantInit(&item);
    while (items->Next(1, &item, nullptr) == S_OK) {
      ITableCell* cell = Query<ITableCell>(item.pdispVal, IID_ITableCell);
      all.push_back(GridOf(cell));
      cell->Release();
      VariantClear(&item);
    }
    items->Release();
    unknown->Release();
    return all;
  }
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(cells->get_Count(&count), S_OK);
    return count;
  }

  IUserZones* user = nullptr;
  IUserZone* zone = nullptr;
  ITableCells* cells = nullptr;
};

TEST_F(TableCells, ANewTableZoneHasOneCellOverItsAreaAndItsGridFollowsTheArea) {
  EXPECT_EQ(Count(), 1);
  LONG value = 0;
  ASSERT_EQ(cells->GetColumnWidth(0, &value), S_OK);
  EXPECT_EQ(value, 300);
  ASSERT_EQ(cells->SetGrid(3, 2), S_OK);
  ASSERT_EQ(cells->SetColumnWidth(0, 150), S_OK);  // widths 150, 50, 100
  ASSERT_EQ(zone->Scale(200.0f), S_OK);
  ASSERT_EQ(cells->GetColumnWidth(0, &value), S_OK);
  EXPECT_EQ(value, 300);
  ASSERT_EQ(cells->GetRowHeight(1, &value), S_OK);
  EXPECT_EQ(value, 200);
  ITableCell* cell = At(5);
  TAVRRECT r{};
  ASSERT_EQ(cell->Rect(CM_PIXELS, &r), S_OK);
  EXPECT_EQ(std::make_tuple(r.left, r.top, r.Width, r.Height), std::make_tuple(400, 200, 200, 200));
  cell->Release();
}

TEST_F(TableCells, AGridIsReadInPixelsAndGridUnits) {
  EXPECT_EQ(cells->SetGrid(0, 3), E_INVALIDARG);
  ASSERT_EQ(cells->SetGrid(3, 4), S_OK);
  EXPECT_EQ(Count(), 12);
  LONG value = 0;
  ASSERT_EQ(cells->get_ColumnCount(&value), S_OK);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(cells->get_RowCount(&value), S_OK);
  EXPECT_EQ(value, 4);
  SetResolution(288, 144);  // widths convert with the horizontal resolution, heights with the vertical
  ASSERT_EQ(cells->GetColumnWidth(1, &value), S_OK);
  EXPECT_EQ(value, 200);
  ASSERT_EQ(cells->GetRowHeight(3, &value), S_OK);
  EXPECT_EQ(value, 50);
  EXPECT_EQ(cells->GetColumnWidth(3, &value), DISP_E_BADINDEX);
  EXPECT_EQ(cells->GetRowHeight(0, nullptr), E_POINTER);

  ITableCell* cell = At(5);  // row 1, column 2
  EXPECT_EQ(GridOf(cell), Cell(2, 1, 1, 1));
  TAVRRECT r{};
  ASSERT_EQ(cell->Rect(CM_PIXELS, &r), S_OK);
  EXPECT_EQ(std::make_tuple(r.left, r.top, r.Width, r.Height), std::make_tuple(400, 50, 200, 50));
  for (LONG mapping : {0, 3}) EXPECT_EQ(cell->Rect(static_cast<CELLMAPPING>(mapping), &r), E_INVALIDARG);
  EXPECT_EQ(cell->Rect(CM_GRIDS, nullptr), E_POINTER);
  ZONETYPE type = WT_AUTO;
  ASSERT_EQ(cell->get_Type(&type), S_OK);
  EXPECT_EQ(type, WT_FLOW);
  ASSERT_EQ(cell->put_Type(WT_GRAPHIC), S_OK);
  ASSERT_EQ(cell->get_Type(&type), S_OK);
  EXPECT_EQ(type, WT_GRAPHIC);
  for (LONG bad : {9, -1}) EXPECT_EQ(cell->put_Type(static_cast<ZONETYPE>(bad)), E_INVALIDARG);
  cell->Release();
  ITableCell* none = nullptr;
  EXPECT_EQ(cells->get_Item(12, &none), DISP_E_BADINDEX);

  CELLBORDERSTYLE border = CB_UNKNOWN;
  ASSERT_EQ(cells->get_TableBorder(&border), S_OK);
  EXPECT_EQ(border, CB_AUTO);
  ASSERT_EQ(cells->put_TableBorder(CB_DOUBLE), S_OK);
  ASSERT_EQ(cells->put_CellBorder(CB_NONE), S_OK);
  cells->get_TableBorder(&border);
  EXPECT_EQ(border, CB_DOUBLE);
  cells->get_CellBorder(&border);
  EXPECT_EQ(border, CB_NONE);
  for (LONG bad : {0, 5}) EXPECT_EQ(cells->put_TableBorder(static_cast<CELLBORDERSTYLE>(bad)), E_INVALIDARG);

  // Two collections of one zone are two objects over the same table.
  ITableCells* again = nullptr;
  ASSERT_EQ(zone->get_TableCells(&again), S_OK);
  EXPECT_NE(Identity(again), Identity(cells));
  EXPECT_EQ(zone->get_TableCells(&again), E_POINTER);  // already holds one
  again->Release();
}

TEST_F(TableCells, GridEditsReadBackCellByCell) {
  ASSERT_EQ(cells->SetGrid(3, 4), S_OK);  // columns of 100 pixels, rows of 50
  ASSERT_EQ(cells->SetColumnWidth(0, 150), S_OK);
  LONG width = 0;
  cells->GetColumnWidth(1, &width);
  EXPECT_EQ(width, 50);
  for (LONG bad : {-1, 3}) EXPECT_EQ(cells->SetColumnWidth(bad, 10), E_INVALIDARG) << bad;
  EXPECT_EQ(cells->SetRowHeight(4, 10), E_INVALIDARG);

  ITableCell* gone = At(4);  // row 1, column 1: merged away below
  ASSERT_EQ(cells->MergeColumns(0, 2, 1), S_OK);
  EXPECT_EQ(Count(), 10);
  TAVRRECT r{};
  EXPECT_EQ(gone->Rect(CM_GRIDS, &r), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  gone->Release();
  for (auto [start, end, row] : {std::tuple{1, 1, -1}, std::tuple{2, 1, -1}, std::tuple{0, 3, -1}, std::tuple{0, 1, 5}})
    EXPECT_EQ(cells->MergeColumns(start, end, row), E_INVALIDARG) << start << end << row;

  ASSERT_EQ(cells->SplitColumn(0, -1, 0), S_OK);  // half of 1500 TWIPS, in row 0 only
  EXPECT_EQ(Grid(), (std::vector<Cell>{{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1},  // row 0
                                       {0, 1, 4, 1},                                          // the merge
                                       {0, 2, 2, 1}, {2, 2, 1, 1}, {3, 2, 1, 1},
                                       {0, 3, 2, 1}, {2, 3, 1, 1}, {3, 3, 1, 1}}));
  cells->GetColumnWidth(0, &width);
  EXPECT_EQ(width, 75);
  // Lines outside the column or cell are refused.
  for (LONG position : {0, 25, 40}) EXPECT_EQ(cells->SplitColumn(2, position, -1), position == 25 ? S_OK : E_INVALIDARG);
  ASSERT_EQ(cells->MergeColumns(2, 3, -1), S_OK);  // the split just made, undone by a merge
  // Inside the cell at (0, 2), 150 wide, but past column 0: the hub refuses; past the cell: refused.
  EXPECT_EQ(cells->SplitColumn(0, 100, 2), DM::DOCUMENT_ZOP_ERR);
  EXPECT_EQ(cells->SplitColumn(0, 150, 2), E_INVALIDARG);
  EXPECT_EQ(cells->SplitRow(0, -1, 9), E_INVALIDARG);
  EXPECT_EQ(cells->SplitRow(4, -1, -1), E_INVALIDARG);

  // Merging the last two rows over every column leaves no cell needing the line: one row.
  ASSERT_EQ(cells->MergeRows(2, 3, -1), S_OK);
  EXPECT_EQ(Grid(), (std::vector<Cell>{{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1},
                                       {0, 1, 4, 1},
                                       {0, 2, 2, 1}, {2, 2, 1, 1}, {3, 2, 1, 1}}));
  LONG rows = 0, height = 0;
  cells->get_RowCount(&rows);
  EXPECT_EQ(rows, 3);
  cells->GetRowHeight(2, &height);
  EXPECT_EQ(height, 100);
  // Cells that do not form a rectangle are not merged.
  EXPECT_EQ(cells->MergeRows(0, 1, 0), DM::DOCUMENT_ZOP_ERR);
  EXPECT_EQ(Count(), 8);
}

TEST_F(TableCells, AZoneThatIsGoneHasNoCells) {
  ASSERT_EQ(cells->SetGrid(2, 2), S_OK);
  ITableCell* cell = At(0);
  IUserZone* flow = nullptr;
  ASSERT_EQ(user->Add(WT_FLOW, -1, &flow), S_OK);
  ITableCells* none = nullptr;
  EXPECT_EQ(flow->get_TableCells(&none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  flow->Release();
  ASSERT_EQ(user->Remove(Object(zone)), S_OK);
  LONG count = 0;
  EXPECT_EQ(cells->get_Count(&count), CO_E_RELEASED);
  EXPECT_EQ(cells->SetGrid(3, 3), CO_E_RELEASED);
  CELLBORDERSTYLE border = CB_NONE;
  EXPECT_EQ(cells->get_TableBorder(&border), CO_E_RELEASED);
  EXPECT_EQ(border, CB_AUTO);
  EXPECT_EQ(cells->put_TableBorder(static_cast<CELLBORDERSTYLE>(0)), CO_E_RELEASED);
  EXPECT_TRUE(Grid().empty());
  TAVRRECT r{};
  EXPECT_EQ(cell->Rect(CM_PIXELS, &r), CO_E_RELEASED);
  IDocument* owner = nullptr;
  ASSERT_EQ(cell->get_Document(&owner), S_OK);
  EXPECT_EQ(Identity(owner), Identity(document));
  owner->Release();
  cell->Release();
}

// A rebuilt grid numbers its cells on: a cell object of the old grid is gone, it neither
// reads nor changes a cell of the new one.
TEST_F(TableCells, ACellOfARebuiltGridIsGone) {
  ASSERT_EQ(cells->SetGrid(2, 2), S_OK);
  ITableCell* old = At(3);  // the lower right cell of 2 x 2
  ASSERT_EQ(cells->SetGrid(3, 3), S_OK);
  TAVRRECT r{};
  EXPECT_EQ(old->Rect(CM_GRIDS, &r), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  EXPECT_EQ(old->put_Type(WT_GRAPHIC), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  for (LONG i = 0; i < Count(); ++i) {
    ITableCell* cell = At(i);
    ZONETYPE type = WT_GRAPHIC;
    EXPECT_EQ(cell->get_Type(&type), S_OK);
    EXPECT_EQ(type, WT_FLOW) << i;
    cell->Release();
  }
  old->Release();
}

}  // namespace
}  // namespace zones_test
