#include "Zone.h"

#include "Page.h"
#include "TableCells.h"
#include "ValueOps.h"
#include "ZoneShape.h"

namespace duskmere {
namespace {
constexpr IID kZoneIdentity = tav::MakeGuid("5B0E3CF4-8A5F-4C7E-9D0B-2E61A4C7F301");
bool BorderStyle(LONG style) { return style == 1 || style == 2 || style == 4 || style == 8; }
}  // namespace

Page* Zone::Owner() const { return Page::From(m_page.get()); }

void* Zone::Extra(REFIID riid) {
  if (riid == kZoneIdentity) return static_cast<DM::IDMZone*>(this);
  if (riid != IidOf<DM::IDMZoneTable>()) return nullptr;
  LONG type = 0;
  return SUCCEEDED(GetType(&type)) && type == DM::DM_WT_TABLE ? static_cast<DM::IDMZoneTable*>(this) : nullptr;
}

LONG Zone::IdOf(DM::IDMZone* zone) {
  LONG id = 0;
  return zone && SUCCEEDED(zone->GetUniqueID(&id)) ? id : 0;
}

HRESULT Zone::ApplyType(ZoneData& zone, LONG type) {
  if (!OneBit(type, 8)) return E_INVALIDARG;
  if (type == DM::DM_WT_TABLE && !zone.table) {
    std::lock_guard guard(zone.shape->lock);
    zone.table = TableData::Regular(zone.shape->region.Bounds(), 1, 1);
  } else if (type != DM::DM_WT_TABLE) {
    zone.table.reset();
  }
  zone.type = type;
  return S_OK;
}

HRESULT Zone::Read(const std::function<HRESULT(ZoneData&)>& read) {
  return Owner()->ReadResults([&](PageResults& results) {
    ZoneData* zone = results.Find(m_id);
    return zone ? read(*zone) : DM::DOCUMENT_ZOP_NOTFOUND_ERR;
  });
}

HRESULT Zone::Edit(const std::function<HRESULT(ZoneData&)>& edit) {
  return Owner()->EditResults(
      [&](PageResults& results) {
        ZoneData* zone = results.Find(m_id);
        return zone ? edit(*zone) : DM::DOCUMENT_ZOP_NOTFOUND_ERR;
      },
      true);
}

HRESULT Zone::ReadLong(LONG* out, LONG ZoneData::*field) {
  if (!out) return E_POINTER;
  return Read([&](ZoneData& zone) {
    *out = zone.*field;
    return S_OK;
  });
}

HRESULT Zone::SetBits(LONG ZoneData::*field, LONG value, int maxBit) {
  if (!OneBit(value, maxBit)) return E_INVALIDARG;
  return Edit([&](ZoneData& zone) {
    zone.*field = value;
    return S_OK;
  });
}

STDMETHODIMP Zone::GetUniqueID(LONG* id) {
  if (!id) return E_POINTER;
  *id = m_id;
  return S_OK;
}

STDMETHODIMP Zone::GetType(LONG* type) { return ReadLong(type, &ZoneData::type); }
STDMETHODIMP Zone::SetType(LONG type) {
  return Edit([&](ZoneData& zone) { return ApplyType(zone, type); });
}
STDMETHODIMP Zone::GetModule(LONG* module) { return ReadLong(module, &ZoneData::module); }
STDMETHODIMP Zone::SetModule(LONG module) { return SetBits(&ZoneData::module, module, 14); }
STDMETHODIMP Zone::GetFillingMethod(LONG* filling) { return ReadLong(filling, &ZoneData::filling); }
STDMETHODIMP Zone::SetFillingMethod(LONG filling) { return SetBits(&ZoneData::filling, filling, 16); }
STDMETHODIMP Zone::GetFilter(LONG* filter) { return ReadLong(filter, &ZoneData::filter); }
STDMETHODIMP Zone::SetFilter(LONG filter) {
  return Edit([&](ZoneData& zone) {
    zone.filter = filter;
    return S_OK;
  });
}
STDMETHODIMP Zone::GetCheckFlags(LONG* flags) { return ReadLong(flags, &ZoneData::checkFlags); }
STDMETHODIMP Zone::SetCheckFlags(LONG flags) {
  return Edit([&](ZoneData& zone) {
    zone.checkFlags = flags;
    return S_OK;
  });
}
STDMETHODIMP Zone::GetState(LONG* state) { return ReadLong(state, &ZoneData::state); }
STDMETHODIMP Zone::ChangeState(LONG set, LONG clear) {
  return Edit([&](ZoneData& zone) {
    zone.state = (zone.state & ~clear) | set;
    return S_OK;
  });
}

STDMETHODIMP Zone::GetUDSection(DM::IP<DM::ICVVar>* section) {
  if (!section) return E_POINTER;
  std::u16string text;
  HRESULT hr = Read([&](ZoneData& zone) {
    text = zone.section;
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  *section = ValueOps::Text(text);
  return *section ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Zone::SetUDSection(BSTR section) {
  if (!section) return E_POINTER;
  return Edit([&](ZoneData& zone) {
    zone.section = section;
    return S_OK;
  });
}

STDMETHODIMP Zone::GetShape(DM::IP<DM::IDMZoneShape>* shape) {
  if (!shape) return E_POINTER;
  SharedRegionPtr region;
  HRESULT hr = Read([&](ZoneData& zone) {
    region = zone.shape;
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  *shape = MakeObject<ZoneShape>(region, m_page, true);
  return *shape ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Zone::SetShape(DM::IP<DM::IDMZoneShape> shape) {
  Region region;
  HRESULT hr = ZoneShape::RegionOf(shape.get(), region);
  if (FAILED(hr)) return hr;
  return Edit([&](ZoneData& zone) {
    std::lock_guard guard(zone.shape->lock);
    zone.shape->region = region;
    if (zone.table) zone.table->Fit(region.Bounds());  // the grid goes with the table's area
    return S_OK;
  });
}

STDMETHODIMP Zone::GetTableBorder(LONG* style) { return ReadLong(style, &ZoneData::tableBorder); }
STDMETHODIMP Zone::GetCellBorder(LONG* style) { return ReadLong(style, &ZoneData::cellBorder); }
STDMETHODIMP Zone::SetTableBorder(LONG style) {
  if (style != 0 && !BorderStyle(style)) return E_INVALIDARG;
  return Edit([&](ZoneData& zone) {
    if (style) zone.tableBorder = style;  // 0: leave it
    return S_OK;
  });
}
STDMETHODIMP Zone::SetCellBorder(LONG style) {
  if (style != 0 && !BorderStyle(style)) return E_INVALIDARG;
  return Edit([&](ZoneData& zone) {
    if (style) zone.cellBorder = style;
    return S_OK;
  });
}

STDMETHODIMP Zone::GetColumnCount(LONG* count) {
  if (!count) return E_POINTER;
  return Read([&](ZoneData& zone) {
    *count = zone.table ? static_cast<LONG>(zone.table->widths.size()) : 0;
    return S_OK;
  });
}

STDMETHODIMP Zone::GetRowCount(LONG* count) {
  if (!count) return E_POINTER;
  return Read([&](ZoneData& zone) {
    *count = zone.table ? static_cast<LONG>(zone.table->heights.size()) : 0;
    return S_OK;
  });
}

STDMETHODIMP Zone::GetColumnWidth(LONG column, LONG* width) {
  if (!width) return E_POINTER;
  return Read([&](ZoneData& zone) {
    if (!zone.table || column < 0 || column >= static_cast<LONG>(zone.table->widths.size())) return DISP_E_BADINDEX;
    *width = zone.table->widths[static_cast<size_t>(column)];
    return S_OK;
  });
}

STDMETHODIMP Zone::GetRowHeight(LONG row, LONG* height) {
  if (!height) return E_POINTER;
  return Read([&](ZoneData& zone) {
    if (!zone.table || row < 0 || row >= static_cast<LONG>(zone.table->heights.size())) return DISP_E_BADINDEX;
    *height = zone.table->heights[static_cast<size_t>(row)];
    return S_OK;
  });
}

STDMETHODIMP Zone::GetGrid(LONG* columns, LONG** widths, LONG* rows, LONG** heights) {
  if (!columns || !rows) return E_POINTER;
  std::vector<LONG> w, h;
  HRESULT hr = Read([&](ZoneData& zone) {
    if (zone.table) {
      w = zone.table->widths;
      h = zone.table->heights;
    }
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  *columns = static_cast<LONG>(w.size());
  *rows = static_cast<LONG>(h.size());
  auto copy = [](const std::vector<LONG>& from, LONG** to) {
    if (!to) return;
    *to = new (std::nothrow) LONG[from.empty() ? 1 : from.size()];
    if (*to) std::copy(from.begin(), from.end(), *to);
  };
  copy(w, widths);
  copy(h, heights);
  return (widths && !*widths) || (heights && !*heights) ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP Zone::SetGrid(LONG columns, const LONG*, LONG rows, const LONG*) {
  if (columns < 1 || rows < 1) return E_INVALIDARG;
  return Edit([&](ZoneData& zone) {
    if (zone.type != DM::DM_WT_TABLE) return DM::DOCUMENT_ZOP_ERR;
    std::lock_guard guard(zone.shape->lock);
    TableData::Replace(zone.table, TableData::Regular(zone.shape->region.Bounds(), columns, rows));
    return S_OK;
  });
}

HRESULT Zone::EditTable(const DM::DMGridLine* line, const std::function<HRESULT(TableData&, bool)>& edit) {
  if (!line) return E_POINTER;
  if (line->orientation != 0 && line->orientation != 1) return E_INVALIDARG;
  return Edit([&](ZoneData& zone) { return zone.table ? edit(*zone.table, line->orientation == 1) : DM::DOCUMENT_ZOP_ERR; });
}

STDMETHODIMP Zone::AddGridLine(const DM::DMGridLine* line) {
  return EditTable(line, [&](TableData& t, bool columns) {
    return t.AddLine(columns, line->position, line->line, line->first, line->last);
  });
}

STDMETHODIMP Zone::MoveGridLine(const DM::DMGridLine* line) {
  return EditTable(line, [&](TableData& t, bool columns) { return t.MoveLine(columns, line->position, line->line); });
}

STDMETHODIMP Zone::RemoveGridLine(const DM::DMGridLine* line) {
  return EditTable(line, [&](TableData& t, bool columns) { return t.RemoveLine(columns, line->line, line->first, line->last); });
}

STDMETHODIMP Zone::GetCells(DM::IP<DM::IDMTableCells>* cells) {
  if (!cells) return E_POINTER;
  HRESULT hr = Read([&](ZoneData& zone) { return zone.table ? S_OK : E_NOINTERFACE; });
  if (FAILED(hr)) return hr;
  *cells = MakeObject<TableCells>(m_page, m_id);
  return *cells ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP Zone::GetCellRect(LONG cell, RECT* rect) {
  if (!rect) return E_POINTER;
  return Read([&](ZoneData& zone) {
    if (!zone.table) return E_NOINTERFACE;
    const TableCellData* found = zone.table->Cell(cell);
    if (!found) return DM::DOCUMENT_ZOP_NOTFOUND_ERR;
    RECT bounds{};
    {
      std::lock_guard guard(zone.shape->lock);
      bounds = zone.shape->region.Bounds();
    }
    *rect = zone.table->CellRect(*found, bounds.left, bounds.top);
    return S_OK;
  });
}

}  // namespace duskmere
