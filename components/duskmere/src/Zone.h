// One zone, found by its id in its page's lists on every call. It answers IDMZoneTable only
// while it is a table zone.
#pragma once

#include <functional>

#include "ComObject.h"
#include "DMZones.h"
#include "PageResults.h"

namespace duskmere {

class Page;

class Zone final : public TComObject<DM::IDMZone>, public DM::IDMZoneTable {
 public:
  using Interface = DM::IDMZone;
  Zone(DM::IP<DM::IDMPage> page, LONG id) : m_page(std::move(page)), m_id(id) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return TComObject::QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return TComObject::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TComObject::Release(); }

  static LONG IdOf(DM::IDMZone* zone);
  // Type change with its table rule: entering WT_TABLE makes a 1x1 grid, leaving drops it.
  static HRESULT ApplyType(ZoneData& zone, LONG type);

  STDMETHODIMP GetUniqueID(LONG* id) override;
  STDMETHODIMP GetType(LONG* type) override;
  STDMETHODIMP SetType(LONG type) override;
  STDMETHODIMP GetModule(LONG* module) override;
  STDMETHODIMP SetModule(LONG module) override;
  STDMETHODIMP GetFillingMethod(LONG* filling) override;
  STDMETHODIMP SetFillingMethod(LONG filling) override;
  STDMETHODIMP GetFilter(LONG* filter) override;
  STDMETHODIMP SetFilter(LONG filter) override;
  STDMETHODIMP GetUDSection(DM::IP<DM::ICVVar>* section) override;
  STDMETHODIMP SetUDSection(BSTR section) override;
  STDMETHODIMP GetCheckFlags(LONG* flags) override;
  STDMETHODIMP SetCheckFlags(LONG flags) override;
  STDMETHODIMP GetState(LONG* state) override;
  STDMETHODIMP ChangeState(LONG set, LONG clear) override;
  STDMETHODIMP GetShape(DM::IP<DM::IDMZoneShape>* shape) override;
  STDMETHODIMP SetShape(DM::IP<DM::IDMZoneShape> shape) override;
  STDMETHODIMP GetTableBorder(LONG* style) override;
  STDMETHODIMP SetTableBorder(LONG style) override;
  STDMETHODIMP GetCellBorder(LONG* style) override;
  STDMETHODIMP SetCellBorder(LONG style) override;
  STDMETHODIMP GetColumnCount(LONG* count) override;
  STDMETHODIMP GetRowCount(LONG* count) override;
  STDMETHODIMP GetColumnWidth(LONG column, LONG* width) override;
  STDMETHODIMP GetRowHeight(LONG row, LONG* height) override;
  STDMETHODIMP GetGrid(LONG* columns, LONG** widths, LONG* rows, LONG** heights) override;
  STDMETHODIMP SetGrid(LONG columns, const LONG* widths, LONG rows, const LONG* heights) override;
  STDMETHODIMP AddGridLine(const DM::DMGridLine* line) override;
  STDMETHODIMP MoveGridLine(const DM::DMGridLine* line) override;
  STDMETHODIMP RemoveGridLine(const DM::DMGridLine* line) override;
  STDMETHODIMP GetCells(DM::IP<DM::IDMTableCells>* cells) override;
  STDMETHODIMP GetCellRect(LONG cell, RECT* rect) override;

 protected:
  void* Extra(REFIID riid) override;

 private:
  Page* Owner() const;
  HRESULT Read(const std::function<HRESULT(ZoneData&)>& read);
  HRESULT Edit(const std::function<HRESULT(ZoneData&)>& edit);
  HRESULT ReadLong(LONG* out, LONG ZoneData::*field);
  // A grid-line edit of the zone's table (orientation 1: between columns, 0: between rows).
  HRESULT EditTable(const DM::DMGridLine* line, const std::function<HRESULT(TableData&, bool)>& edit);
  HRESULT SetBits(LONG ZoneData::*field, LONG value, int maxBit);

  DM::IP<DM::IDMPage> m_page;
  const LONG m_id;
};

}  // namespace duskmere
