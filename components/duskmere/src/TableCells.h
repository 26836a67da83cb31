// The cells of a table zone, and one cell, read live from the page by zone and cell id.
#pragma once

#include <functional>

#include "ComObject.h"
#include "DMZones.h"
#include "PageResults.h"

namespace duskmere {

class TableCells final : public TComObject<DM::IDMTableCells> {
 public:
  using Interface = DM::IDMTableCells;
  TableCells(DM::IP<DM::IDMPage> page, LONG zone) : m_page(std::move(page)), m_zone(zone) {}

  STDMETHODIMP GetCount(LONG* count) override;
  STDMETHODIMP GetItem(LONG position, DM::IP<DM::IDMTableCell>* cell) override;
  STDMETHODIMP ItemByUniqueID(LONG id, DM::IP<DM::IDMTableCell>* cell) override;
  STDMETHODIMP GetCellAt(LONG column, LONG row, DM::IP<DM::IDMTableCell>* cell) override;

  // Runs read on the table of zone (DOCUMENT_ZOP_NOTFOUND_ERR when the zone or its table is gone).
  static HRESULT Table(DM::IDMPage* page, LONG zone, bool edit, const std::function<HRESULT(TableData&)>& read);

 private:
  HRESULT Hand(LONG id, DM::IP<DM::IDMTableCell>* cell);
  DM::IP<DM::IDMPage> m_page;
  const LONG m_zone;
};

class TableCell final : public TComObject<DM::IDMTableCell> {
 public:
  using Interface = DM::IDMTableCell;
  TableCell(DM::IP<DM::IDMPage> page, LONG zone, LONG id) : m_page(std::move(page)), m_zone(zone), m_id(id) {}

  STDMETHODIMP GetUniqueID(LONG* id) override;
  STDMETHODIMP GetFirstColumn(LONG* column) override { return Field(column, &TableCellData::c0); }
  STDMETHODIMP GetLastColumn(LONG* column) override { return Field(column, &TableCellData::c1); }
  STDMETHODIMP GetFirstRow(LONG* row) override { return Field(row, &TableCellData::r0); }
  STDMETHODIMP GetLastRow(LONG* row) override { return Field(row, &TableCellData::r1); }
  STDMETHODIMP GetType(LONG* type) override { return Field(type, &TableCellData::type); }
  STDMETHODIMP SetType(LONG type) override;

 private:
  HRESULT Field(LONG* out, LONG TableCellData::*field);
  DM::IP<DM::IDMPage> m_page;
  const LONG m_zone;
  const LONG m_id;
};

}  // namespace duskmere
