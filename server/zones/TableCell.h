// CTableCell<Zone>: one cell of a zone's table (Zone = COCRZone or CUserZone), made by the
// zone's table-cell collection for every request. It holds the page, the zone's identifier
// and the cell's identifier, and finds the zone (user list first, then OCR list) and the cell
// again on every call: its rectangle in pixels or grid units, and its zone type.
#pragma once

#include "Tavrelix.h"
#include "ZoneBase.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"
#include "core/FuncTrace.h"

template <class Zone>
class CTableCells;

template <class Zone>
class CTableCell : public CZoneConversion,
                   public ATL::IDispatchImpl<ITableCell, &IID_ITableCell, &LIBID_Tavrelix, 9, 0>,
                   public CErrorInfoImpl<&CLSID_TableCell, &IID_ITableCell>,
                   public ATL::CComTearOffObjectBase<CTableCells<Zone>, ATL::CComMultiThreadModel> {
 public:
  using CErrorInfoImpl<&CLSID_TableCell, &IID_ITableCell>::Error;

  CTableCell() {
    TAV_TRACE("CTableCell.CTableCell", "");
    TAV_INFO(" Return ", 0);
  }
  virtual ~CTableCell() {
    TAV_TRACE("CTableCell.~CTableCell", "");
    TAV_INFO(" Return ", 0);
  }

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CTableCell)
  COM_INTERFACE_ENTRY(ITableCell)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }
  void FinalRelease() {
    TAV_TRACE("CTableCell.FinalRelease", "");
    m_Page.clear();
    IUnknown* marshaler = m_pFTM;
    m_pFTM = nullptr;
    if (marshaler) marshaler->Release();
    TAV_INFO(" Return ", 0);
  }

  // Written once by the collection before the object is handed out.
  void Init(const DM::IP<DM::IDMPage>& page, LONG zoneId, LONG cellId) {
    m_Page = page;
    m_ZoneID = zoneId;
    m_CellID = cellId;
  }

  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("TableCell.get_Engine", "LPIENGINE=0x%x", Engine);
    TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
  }
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("TableCell.get_Document", "LPIDOCUMENT=0x%x", Document);
    TAV_RETURN(Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
  }

  STDMETHOD(Rect)(CELLMAPPING Mapping, TAVRRECT* pRect) override {
    TAV_TRACE("TableCell.get_Rect", "CELLMAPPING=%i, TAVRRECT=0x%x", Mapping, pRect);
    if (!pRect) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    DM::IP<DM::IDMZoneTable> table;
    HRESULT hr = FindZone(&table);
    if (SUCCEEDED(hr)) hr = Mapping == CM_PIXELS ? PixelRect(table.get(), pRect)
                            : Mapping == CM_GRIDS ? GridRect(table.get(), pRect)
                                                  : E_INVALIDARG;
    if (FAILED(hr)) TAV_FAILED(hr);
    _tavTrace.Record(__LINE__, morlisk::kValue, ": <prcRect->left = ", pRect->left, "> <prcRect->top = ", pRect->top,
                     "> <prcRect->width = ", pRect->Width, "> <prcRect->height = ", pRect->Height, ">");
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Type)(ZONETYPE* pType) override {
    TAV_TRACE("TableCell.get_Type", "pType=0x%x", pType);
    if (!pType) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    DM::IP<DM::IDMTableCell> cell;
    HRESULT hr = FindCell(&cell);
    LONG bits = 0;
    if (SUCCEEDED(hr)) hr = cell->GetType(&bits);
    if (SUCCEEDED(hr)) {
      const LONG type = tav::zones::ZoneTypeOf(bits);
      if (type < 0)
        hr = E_FAIL;
      else
        *pType = static_cast<ZONETYPE>(type);
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(put_Type)(ZONETYPE Type) override {
    TAV_TRACE("TableCell.put_Type", "Type=0x%x", Type);
    DM::IP<DM::IDMTableCell> cell;
    HRESULT hr = FindCell(&cell);
    if (SUCCEEDED(hr)) {
      const LONG bits = tav::zones::ZoneTypeBit(Type);
      if (bits < 0) {
        TAV_INVALID_PARAMETER();
        TAV_RETURN(E_INVALIDARG);
      }
      hr = cell->SetType(bits);
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

 private:
  IUnknown* Self() { return static_cast<ITableCell*>(this); }

  // The zone's table face: CO_E_RELEASED when neither list holds the zone, E_FAIL for a zone
  // without a table.
  HRESULT FindZone(DM::IP<DM::IDMZoneTable>* table) const {
    DM::IP<DM::IDMZones> list;
    DM::IP<DM::IDMZone> zone;
    if (FindTableZone(m_ZoneID, &list, &zone) != S_OK) return CO_E_RELEASED;
    *table = zone.get();
    return *table ? S_OK : E_FAIL;
  }
  HRESULT FindCell(DM::IP<DM::IDMTableCell>* cell) const {
    DM::IP<DM::IDMZoneTable> table;
    HRESULT hr = FindZone(&table);
    DM::IP<DM::IDMTableCells> cells;
    if (SUCCEEDED(hr)) hr = table->GetCells(&cells);
    if (SUCCEEDED(hr)) hr = cells ? cells->ItemByUniqueID(m_CellID, cell) : E_FAIL;
    if (SUCCEEDED(hr) && !*cell) hr = E_FAIL;
    return hr;
  }
  // Width and height are converted from the TWIPS extents; nothing is written on a failure.
  HRESULT PixelRect(DM::IDMZoneTable* table, TAVRRECT* out) const {
    LONG dpiX = 0, dpiY = 0;
    HRESULT hr = Resolution(&dpiX, &dpiY);
    RECT rect{};
    if (SUCCEEDED(hr)) hr = table->GetCellRect(m_CellID, &rect);
    if (FAILED(hr)) return hr;
    out->top = ToPixels(rect.top, dpiY);
    out->left = ToPixels(rect.left, dpiX);
    out->Width = ToPixels(static_cast<int64_t>(rect.right) - rect.left, dpiX);
    out->Height = ToPixels(static_cast<int64_t>(rect.bottom) - rect.top, dpiY);
    return hr;
  }
  // First column and row, and the numbers of columns and rows the cell spans.
  HRESULT GridRect(DM::IDMZoneTable* table, TAVRRECT* out) const {
    DM::IP<DM::IDMTableCells> cells;
    DM::IP<DM::IDMTableCell> cell;
    HRESULT hr = table->GetCells(&cells);
    if (SUCCEEDED(hr)) hr = cells ? cells->ItemByUniqueID(m_CellID, &cell) : E_FAIL;
    if (SUCCEEDED(hr) && !cell) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = cell->GetFirstColumn(&out->left);
    if (SUCCEEDED(hr)) hr = cell->GetLastColumn(&out->Width);
    if (SUCCEEDED(hr)) hr = cell->GetFirstRow(&out->top);
    if (SUCCEEDED(hr)) hr = cell->GetLastRow(&out->Height);
    if (FAILED(hr)) return hr;
    out->Width = out->Width - out->left + 1;
    out->Height = out->Height - out->top + 1;
    return hr;
  }

  LONG m_ZoneID = -1;
  LONG m_CellID = -1;
  IUnknown* m_pFTM = nullptr;
};
