// CTableCells<Zone>: the cells of a table zone (Zone = COCRZone or CUserZone), made by the
// zone's TableCells property on every request with the zone object as owner. It holds the
// page and the zone's identifier, finds the zone again on every call (user list first, then
// OCR list) and reads or edits its grid in the hub; lengths are pixels of the page image, grid
// positions zero-based column and row indexes. Every successful change of the table is told
// to the hub page (NotifyZoneChange), whose answer is the result.
#pragma once

#include <memory>
#include <numeric>

#include "TableCell.h"
#include "core/Enum.h"
#include "core/TearOffObject.h"

template <class Zone>
class CTableCells : public CZoneConversion,
                    public ATL::IDispatchImpl<ITableCells, &IID_ITableCells, &LIBID_Tavrelix, 9, 0>,
                    public CErrorInfoImpl<&CLSID_TableCells, &IID_ITableCells>,
                    public ATL::CComTearOffObjectBase<Zone, ATL::CComMultiThreadModel> {
 public:
  using CErrorInfoImpl<&CLSID_TableCells, &IID_ITableCells>::Error;

  CTableCells() {
    TAV_TRACE("CTableCells.CTableCells", "");
    TAV_INFO(" Return ", 0);
  }
  virtual ~CTableCells() {
    TAV_TRACE("CTableCells.~CTableCells", "");
    TAV_INFO(" Return ", 0);
  }

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CTableCells)
  COM_INTERFACE_ENTRY(ITableCells)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // A new collection for the zone object, complete before it is handed out.
  static HRESULT Make(Zone* zone, ITableCells** out) {
    ITableCells* made = nullptr;
    HRESULT hr = CTearOffObject<CTableCells>::CreateInstance(zone, IID_ITableCells, reinterpret_cast<void**>(&made));
    if (FAILED(hr)) return hr;
    static_cast<CTableCells*>(made)->m_Page = zone->m_Page;
    static_cast<CTableCells*>(made)->m_ZoneID = zone->ZoneID();
    *out = made;
    return S_OK;
  }

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }
  void FinalRelease() {
    TAV_TRACE("CTableCells.FinalRelease", "");
    m_Page.clear();
    IUnknown* marshaler = m_pFTM;
    m_pFTM = nullptr;
    if (marshaler) marshaler->Release();
    TAV_INFO(" Return ", 0);
  }

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override {
    TAV_TRACE("TableCells.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
    if (!NewEnum || *NewEnum) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    HRESULT hr = CEnum::NewEnum(NewEnum, [&](CEnum::Items& items) {
      Table t;
      LONG count = 0;
      if (FAILED(CheckObject(t)) || FAILED(t.cells->GetCount(&count))) count = 0;
      for (LONG i = 0; i < count; ++i) {
        DM::IP<DM::IDMTableCell> cell;
        LONG id = -1;
        t.cells->GetItem(i, &cell);
        if (!cell || FAILED(cell->GetUniqueID(&id))) continue;
        ITableCell* item = nullptr;
        if (FAILED(MakeCell(id, &item))) continue;
        VARIANT v;
        v.vt = VT_DISPATCH;
        v.pdispVal = item;
        items.emplace_back().Attach(&v);
      }
      return S_OK;
    });
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Item)(LONG Index, ITableCell** Item) override {
    TAV_TRACE("TableCells.get_Item", "Index=%i, LPITABLECELL=0x%x", Index, Item);
    Table t;
    HRESULT hr = CheckObject(t);
    DM::IP<DM::IDMTableCell> cell;
    if (SUCCEEDED(hr)) hr = t.cells->GetItem(Index, &cell);
    if (SUCCEEDED(hr) && !cell) hr = E_FAIL;
    LONG id = -1;
    if (SUCCEEDED(hr)) hr = cell->GetUniqueID(&id);
    if (SUCCEEDED(hr)) hr = MakeCell(id, Item);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Count)(LONG* Count) override {
    TAV_TRACE("TableCells.get_Count", "Count=0x%x", Count);
    const HRESULT hr = ReadInto(_tavTrace, Count, [&](Table& t) { return t.cells->GetCount(Count); });
    if (Count) TAV_VALUE("Count", *Count);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("TableCells.get_Engine", "LPIENGINE=0x%x", Engine);
    TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
  }
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("TableCells.get_Document", "LPIDOCUMENT=0x%x", Document);
    TAV_RETURN(Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
  }

  STDMETHOD(LocateCells)() override {
    TAV_TRACE("TableCells.LocateCells", "");
    TAV_RETURN(Edit(_tavTrace, [&](Table& t) {
      DM::IP<DM::IDMZoneList> faces;
      faces = t.list.get();
      return faces ? faces->LocateCells(t.zone) : E_FAIL;
    }));
  }

  STDMETHOD(SetGrid)(LONG Columns, LONG Rows) override {
    TAV_TRACE("TableCells.SetGrid", "Columns=%i, Rows=%i", Columns, Rows);
    if (Columns == 0 || Rows == 0) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_INVALIDARG);
    }
    TAV_RETURN(Edit(_tavTrace, [&](Table& t) { return t.zone->SetGrid(Columns, nullptr, Rows, nullptr); }));
  }

  STDMETHOD(GetColumnWidth)(LONG Column, LONG* Width) override {
    TAV_TRACE("TableCells.get_ColumnWidth", "Column=%i, Width=0x%x", Column, Width);
    TAV_RETURN(ReadLength(_tavTrace, Width, "Width", true, [&](Table& t) { return t.zone->GetColumnWidth(Column, Width); }));
  }
  STDMETHOD(GetRowHeight)(LONG Row, LONG* Height) override {
    TAV_TRACE("TableCells.get_RowHeight", "Row=%i, Height=0x%x", Row, Height);
    TAV_RETURN(ReadLength(_tavTrace, Height, "Height", false, [&](Table& t) { return t.zone->GetRowHeight(Row, Height); }));
  }

  STDMETHOD(SetColumnWidth)(LONG Column, LONG Width) override {
    TAV_TRACE("TableCells.put_ColumnWidth", "Column=%i, Width=%i", Column, Width);
    TAV_RETURN(Edit(_tavTrace, [&](Table& t) { return MoveLine(t, true, Column, Width); }));
  }
  STDMETHOD(SetRowHeight)(LONG Row, LONG Height) override {
    TAV_TRACE("TableCells.put_RowHeight", "Row=%i, Height=%i", Row, Height);
    TAV_RETURN(Edit(_tavTrace, [&](Table& t) { return MoveLine(t, false, Row, Height); }));
  }

  STDMETHOD(MergeColumns)(LONG Start, LONG End, LONG Row) override {
    TAV_TRACE("TableCells.MergeColumns", "Start=%i, End=%i, Row=%i", Start, End, Row);
    TAV_RETURN(Edit(_tavTrace, [&](Table& t) { return Merge(t, true, Start, End, Row); }));
  }
  STDMETHOD(MergeRows)(LONG Start, LONG End, LONG Column) override {
    TAV_TRACE("TableCells.MergeRows", "Start=%i, End=%i, Column=%i", Start, End, Column);
    TAV_RETURN(Edit(_tavTrace, [&](Table& t) { return Merge(t, false, Start, End, Column); }));
  }

  STDMETHOD(SplitColumn)(LONG Column, LONG Position, LONG Row) override {
    TAV_TRACE("TableCells.SplitColumn", "Column=%i, Position=%i, Row=%i", Column, Position, Row);
    TAV_RETURN(Edit(_tavTrace, [&](Table& t) { return Split(t, true, Column, Position, Row); }));
  }
  STDMETHOD(SplitRow)(LONG Row, LONG Position, LONG Column) override {
    TAV_TRACE("TableCells.SplitRow", "Row=%i, Position=%i, Column=%i", Row, Position, Column);
    TAV_RETURN(Edit(_tavTrace, [&](Table& t) { return Split(t, false, Row, Position, Column); }));
  }

  STDMETHOD(get_TableBorder)(CELLBORDERSTYLE* Border) override {
    TAV_TRACE("TableCells.get_TableBorder", "Border=0x%x", Border);
    TAV_RETURN(ReadBorder(_tavTrace, Border, &DM::IDMZone::GetTableBorder));
  }
  STDMETHOD(put_TableBorder)(CELLBORDERSTYLE Border) override {
    TAV_TRACE("TableCells.put_TableBorder", "Border=%i", Border);
    TAV_RETURN(WriteBorder(_tavTrace, Border, &DM::IDMZone::SetTableBorder));
  }
  STDMETHOD(get_CellBorder)(CELLBORDERSTYLE* Border) override {
    TAV_TRACE("TableCells.get_CellBorder", "Border=0x%x", Border);
    TAV_RETURN(ReadBorder(_tavTrace, Border, &DM::IDMZone::GetCellBorder));
  }
  STDMETHOD(put_CellBorder)(CELLBORDERSTYLE Border) override {
    TAV_TRACE("TableCells.put_CellBorder", "Border=%i", Border);
    TAV_RETURN(WriteBorder(_tavTrace, Border, &DM::IDMZone::SetCellBorder));
  }

  STDMETHOD(get_ColumnCount)(LONG* Count) override {
    TAV_TRACE("TableCells.get_ColumnCount", "Count=0x%x", Count);
    TAV_RETURN(ReadCount(_tavTrace, Count, &DM::IDMZone::GetColumnCount));
  }
  STDMETHOD(get_RowCount)(LONG* Count) override {
    TAV_TRACE("TableCells.get_RowCount", "Count=0x%x", Count);
    TAV_RETURN(ReadCount(_tavTrace, Count, &DM::IDMZone::GetRowCount));
  }

 private:
  // What CheckObject finds: the zone list it was found in, the zone and its cells.
  struct Table {
    DM::IP<DM::IDMZones> list;
    DM::IP<DM::IDMZone> zone;
    DM::IP<DM::IDMTableCells> cells;
  };
  // The grid as the hub hands it out; the arrays are the caller's.
  struct Grid {
    LONG columns = 0, rows = 0;
    std::unique_ptr<LONG[]> sizes;
    // The sum of the sizes of tracks 0 .. track - 1.
    LONG Start(LONG track) const { return std::accumulate(sizes.get(), sizes.get() + track, LONG{0}); }
  };

  IUnknown* Self() { return static_cast<ITableCells*>(this); }

  HRESULT CheckObject(Table& t) const {
    HRESULT hr = FindTableZone(m_ZoneID, &t.list, &t.zone);
    if (hr == S_OK) hr = t.zone->GetCells(&t.cells);
    if (hr == S_OK && !t.cells) hr = E_FAIL;
    if (FAILED(hr)) TAV_RECORD(morlisk::kError, "TableCells.CheckObject: failed! HRESULT = ", hr);
    return hr == S_OK ? S_OK : CO_E_RELEASED;
  }

  HRESULT MakeCell(LONG id, ITableCell** out) {
    if (!out) return E_POINTER;
    ITableCell* made = nullptr;
    HRESULT hr =
        CTearOffObject<CTableCell<Zone>>::CreateInstance(this, IID_ITableCell, reinterpret_cast<void**>(&made));
    if (FAILED(hr)) return hr;
    static_cast<CTableCell<Zone>*>(made)->Init(m_Page, m_ZoneID, id);
    *out = made;
    return S_OK;
  }

  // CheckObject, read(t), and the failure record.
  template <class F>
  HRESULT Read(const CFuncTrace& _tavTrace, F&& read) const {
    Table t;
    HRESULT hr = CheckObject(t);
    if (SUCCEEDED(hr)) hr = read(t);
    if (FAILED(hr)) TAV_FAILED(hr);
    return hr;
  }
  // As Read, and the page notified after a successful change.
  template <class F>
  HRESULT Edit(const CFuncTrace& _tavTrace, F&& change) const {
    return Read(_tavTrace, [&](Table& t) {
      HRESULT hr = change(t);
      return SUCCEEDED(hr) ? m_Page->NotifyZoneChange(1) : hr;
    });
  }

  // As Read, for a getter: a null output refused first.
  template <class T, class F>
  HRESULT ReadInto(const CFuncTrace& _tavTrace, T* out, F&& read) const {
    if (!out) {
      TAV_INVALID_PARAMETER();
      return E_POINTER;
    }
    return Read(_tavTrace, read);
  }
  template <class F>
  HRESULT ReadLength(const CFuncTrace& _tavTrace, LONG* out, const char* name, bool horizontal, F&& read) const {
    const HRESULT hr = ReadInto(_tavTrace, out, [&](Table& t) {
      HRESULT rc = read(t);
      return FAILED(rc) ? rc : LengthToPix(out, horizontal);
    });
    if (out) TAV_VALUE(name, *out);
    return hr;
  }
  HRESULT ReadCount(const CFuncTrace& _tavTrace, LONG* out, HRESULT (STDMETHODCALLTYPE DM::IDMZone::*get)(LONG*)) const {
    const HRESULT hr = ReadInto(_tavTrace, out, [&](Table& t) { return (t.zone.get()->*get)(out); });
    if (out) TAV_VALUE("Count", *out);
    return hr;
  }
  HRESULT ReadBorder(const CFuncTrace& _tavTrace, CELLBORDERSTYLE* out,
                     HRESULT (STDMETHODCALLTYPE DM::IDMZone::*get)(LONG*)) const {
    if (out) *out = CB_AUTO;
    return ReadInto(_tavTrace, out, [&](Table& t) {
      LONG bits = 0;
      HRESULT hr = (t.zone.get()->*get)(&bits);
      if (SUCCEEDED(hr)) *out = tav::zones::BorderStyleOf(bits);
      return hr;
    });
  }
  HRESULT WriteBorder(const CFuncTrace& _tavTrace, CELLBORDERSTYLE style,
                      HRESULT (STDMETHODCALLTYPE DM::IDMZone::*set)(LONG)) const {
    return Edit(_tavTrace, [&](Table& t) {
      const LONG bits = tav::zones::BorderBits(style);
      return bits <= 0 ? E_INVALIDARG : (t.zone.get()->*set)(bits);
    });
  }

  // The grid with the track sizes along one axis (columns: the widths).
  static HRESULT GetGrid(Table& t, bool columns, Grid& grid) {
    LONG* sizes = nullptr;
    HRESULT hr = columns ? t.zone->GetGrid(&grid.columns, &sizes, &grid.rows, nullptr)
                         : t.zone->GetGrid(&grid.columns, nullptr, &grid.rows, &sizes);
    grid.sizes.reset(sizes);
    if (SUCCEEDED(hr) && !grid.sizes && (columns ? grid.columns : grid.rows) > 0) hr = E_FAIL;
    return hr;
  }

  // The line after track `track` moved so that the track is `size` pixels long, over every
  // cross track.
  HRESULT MoveLine(Table& t, bool columns, LONG track, LONG size) const {
    HRESULT hr = LengthToTWIPS(&size, columns);
    Grid grid;
    if (SUCCEEDED(hr)) hr = GetGrid(t, columns, grid);
    if (FAILED(hr)) return hr;
    const LONG count = columns ? grid.columns : grid.rows, cross = columns ? grid.rows : grid.columns;
    if (track < 0 || track >= count) return E_INVALIDARG;
    const DM::DMGridLine line{columns ? 1 : 0, grid.Start(track) + size, track + 1, 0, cross - 1};
    return t.zone->MoveGridLine(&line);
  }

  // The lines between tracks start..end removed over one cross track, or all (cross -1).
  static HRESULT Merge(Table& t, bool columns, LONG start, LONG end, LONG cross) {
    Grid grid;
    HRESULT hr = t.zone->GetGrid(&grid.columns, nullptr, &grid.rows, nullptr);
    if (FAILED(hr)) return hr;
    const LONG count = columns ? grid.columns : grid.rows, crossCount = columns ? grid.rows : grid.columns;
    const LONG first = cross == -1 ? 0 : cross, last = cross == -1 ? crossCount - 1 : cross;
    if (start < 0 || start >= count || end <= start || end >= count || first < 0 || last >= crossCount)
      return E_INVALIDARG;
    for (LONG number = end; number > start && SUCCEEDED(hr); --number) {
      const DM::DMGridLine line{columns ? 1 : 0, 0, number, first, last};
      hr = t.zone->RemoveGridLine(&line);
    }
    return hr;
  }

  // A new line inside track `track` (at half its size, or `position` pixels into it; with a
  // cross track, inside that track's cell), over one cross track or all. A line outside the
  // track or cell is refused.
  HRESULT Split(Table& t, bool columns, LONG track, LONG position, LONG cross) const {
    Grid grid;
    HRESULT hr = GetGrid(t, columns, grid);
    if (FAILED(hr)) return hr;
    const LONG count = columns ? grid.columns : grid.rows, crossCount = columns ? grid.rows : grid.columns;
    if (track < 0 || track >= count) return E_INVALIDARG;
    LONG offset = grid.sizes[static_cast<size_t>(track)] / 2;
    if (position != -1) {
      LONG limit = grid.sizes[static_cast<size_t>(track)];
      hr = LengthToTWIPS(&position, columns);
      if (SUCCEEDED(hr) && cross != -1) hr = CellExtent(t, columns, track, cross, &limit);
      if (FAILED(hr)) return position <= 0 ? E_INVALIDARG : hr;
      if (position <= 0 || position >= limit) return E_INVALIDARG;
      offset = position;
    }
    const LONG first = cross == -1 ? 0 : cross, last = cross == -1 ? crossCount - 1 : cross;
    if (first < 0 || last >= crossCount) return E_INVALIDARG;
    const DM::DMGridLine line{columns ? 1 : 0, grid.Start(track) + offset, track, first, last};
    return t.zone->AddGridLine(&line);
  }
  // The width (columns) or height of the cell at the track and cross track, TWIPS.
  static HRESULT CellExtent(Table& t, bool columns, LONG track, LONG cross, LONG* extent) {
    DM::IP<DM::IDMTableCell> cell;
    HRESULT hr = columns ? t.cells->GetCellAt(track, cross, &cell) : t.cells->GetCellAt(cross, track, &cell);
    LONG id = -1;
    if (SUCCEEDED(hr)) hr = cell ? cell->GetUniqueID(&id) : E_FAIL;
    RECT rect{};
    if (SUCCEEDED(hr)) hr = t.zone->GetCellRect(id, &rect);
    if (SUCCEEDED(hr)) *extent = columns ? rect.right - rect.left : rect.bottom - rect.top;
    return hr;
  }

  LONG m_ZoneID = -1;
  IUnknown* m_pFTM = nullptr;
};
