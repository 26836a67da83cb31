/*
 * Gives access to a table's cells without keeping any cell data. The objects hold the page, the
 * zone and, for one cell, its id; each read or change goes through Table, which looks the zone up
 * in the page's results and hands its table to a callback. A cell object therefore shows later
 * changes, and reports not found once its cell is gone.
 */
#include "TableCells.h"

#include "Page.h"

namespace duskmere {

// The edit flag chooses between the page's editing and reading access; the lookup is the same for
// both. The callback's result is returned when the table is found.
HRESULT TableCells::Table(DM::IDMPage* page, LONG zone, bool edit, const std::function<HRESULT(TableData&)>& read) {
  auto run = [&](PageResults& results) {
    ZoneData* found = results.Find(zone);
    return found && found->table ? read(*found->table) : DM::DOCUMENT_ZOP_NOTFOUND_ERR;
  };
  Page* owner = Page::From(page);
  return edit ? owner->EditResults(run, true) : owner->ReadResults(run);
}

HRESULT TableCells::Hand(LONG id, DM::IP<DM::IDMTableCell>* cell) {
  *cell = MakeObject<TableCell>(m_page, m_zone, id);
  return *cell ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TableCells::GetCount(LONG* count) {
  if (!count) return E_POINTER;
  return Table(m_page.get(), m_zone, false, [&](TableData& table) {
    *count = static_cast<LONG>(table.cells.size());
    return S_OK;
  });
}

// Positions follow the current order of the cells, so the position is turned into the id at once.
// The cell object is made after the callback has returned and keeps only that id.
STDMETHODIMP TableCells::GetItem(LONG position, DM::IP<DM::IDMTableCell>* cell) {
  if (!cell) return E_POINTER;
  LONG id = 0;
  HRESULT hr = Table(m_page.get(), m_zone, false, [&](TableData& table) {
    if (position < 0 || position >= static_cast<LONG>(table.cells.size())) return DISP_E_BADINDEX;
    id = table.cells[static_cast<size_t>(position)].id;
    return S_OK;
  });
  return FAILED(hr) ? hr : Hand(id, cell);
}

STDMETHODIMP TableCells::ItemByUniqueID(LONG id, DM::IP<DM::IDMTableCell>* cell) {
  if (!cell) return E_POINTER;
  HRESULT hr = Table(m_page.get(), m_zone, false,
                     [&](TableData& table) { return table.Cell(id) ? S_OK : DM::DOCUMENT_ZOP_NOTFOUND_ERR; });
  return FAILED(hr) ? hr : Hand(id, cell);
}

// Both ends of a cell's range are inclusive: a cell with c0 1, c1 2 and rows 0 to 0 is found at
// columns 1 and 2 of row 0.
STDMETHODIMP TableCells::GetCellAt(LONG column, LONG row, DM::IP<DM::IDMTableCell>* cell) {
  if (!cell) return E_POINTER;
  LONG id = 0;
  HRESULT hr = Table(m_page.get(), m_zone, false, [&](TableData& table) {
    for (const TableCellData& c : table.cells)
      if (c.c0 <= column && column <= c.c1 && c.r0 <= row && row <= c.r1) {
        id = c.id;
        return S_OK;
      }
    return DISP_E_BADINDEX;
  });
  return FAILED(hr) ? hr : Hand(id, cell);
}

// Answers from the stored id without a lookup, so it succeeds even when the cell no longer exists.
STDMETHODIMP TableCell::GetUniqueID(LONG* id) {
  if (!id) return E_POINTER;
  *id = m_id;
  return S_OK;
}

// The pointer to member lets one lookup serve all the getters that read a cell field. On failure
// *out is left untouched.
HRESULT TableCell::Field(LONG* out, LONG TableCellData::*field) {
  if (!out) return E_POINTER;
  return TableCells::Table(m_page.get(), m_zone, false, [&](TableData& table) {
    const TableCellData* cell = table.Cell(m_id);
    if (!cell) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
    *out = cell->*field;
    return S_OK;
  });
}

STDMETHODIMP TableCell::SetType(LONG type) {
  // Tested before the results are opened for editing, so a bad type starts no edit.
  if (!OneBit(type, 8)) return E_INVALIDARG;
  return TableCells::Table(m_page.get(), m_zone, true, [&](TableData& table) {
    TableCellData* cell = table.Cell(m_id);
    if (!cell) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
    cell->type = type;
    return S_OK;
  });
}

}  // namespace duskmere
