// What recognition and zoning leave on a page: three zone lists (0 OCR, 1 user, 2
// background) whose ids are unique over the page, the letters in reading order with their
// zone and cell, form-field names and the user zones kept for RestoreUserZones. Guarded by
// the page's lock. Stored in the document file as:
//   zones(page_id, zone_id, kind, position, left, top, right, bottom, type, filling, module,
//     filter, flags, state, section TEXT, table_border, cell_border, PRIMARY KEY(page_id, kind,
//     zone_id)) (flags = the check-flag word; kind 3 = a kept user zone)
//   zone_rect(page_id, kind, zone_id, i, left, top, right, bottom)
//   table_grid(page_id, kind, zone_id, axis (0 columns, 1 rows), i, size)
//   table_cell(page_id, kind, zone_id, id, c0, c1, r0, r1, type)
//   letters(page_id, position, zone, cell, info BLOB (the 56-byte record), guesses BLOB
//     (UTF-16LE), suggestions BLOB (stored form of the texts), space_count, space_kind,
//     PRIMARY KEY(page_id, position))
//   form_field(page_id, zone_id, name TEXT)
//   page_meta(page_id PRIMARY KEY, next_zone_id, kept_user_zones)
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DMZones.h"
#include "Region.h"

namespace duskmere {

class Sqlite;

// A zone's shape, shared by the zone and the live shape objects handed out for it.
struct SharedRegion {
  std::mutex lock;
  Region region;
};
using SharedRegionPtr = std::shared_ptr<SharedRegion>;

struct TableCellData {
  LONG id;
  LONG c0, c1, r0, r1;
  LONG type;
};

// True for a word with exactly one of the bits 0..maxBit set.
inline bool OneBit(LONG value, int maxBit) {
  return value > 0 && (value & (value - 1)) == 0 && value <= (1L << maxBit);
}

struct TableData {
  std::vector<LONG> widths;   // TWIPS per column
  std::vector<LONG> heights;  // TWIPS per row
  std::vector<TableCellData> cells;
  LONG nextCellId = 1;
  // A regular grid of columns x rows over bounds, one cell per position.
  static TableData Regular(const RECT& bounds, LONG columns, LONG rows);
  // table becomes fresh, its cells numbered on from the old table's next identifier: an
  // identifier a client still holds never names a cell of the new grid.
  static void Replace(std::optional<TableData>& table, TableData fresh);
  // The grid stretched over new bounds: each track keeps its share (equal shares when the
  // grid had no extent); the cells stay.
  void Fit(const RECT& bounds);
  const TableCellData* Cell(LONG id) const;
  TableCellData* Cell(LONG id);
  // Grid lines (columns: true for a line between columns; line k lies between tracks k - 1
  // and k). Add splits track `line` at position (TWIPS from the table's start) over the cross
  // tracks first..last, splitting the cells it crosses (the right or lower part gets a new
  // id); Remove merges the cells on both sides of line `number` over first..last (the merge
  // keeps the first cell's id) and drops the line where no cell needs it any more; Move puts
  // line `number` at position. Anything else is refused with DOCUMENT_ZOP_ERR.
  HRESULT AddLine(bool columns, LONG position, LONG line, LONG first, LONG last);
  HRESULT RemoveLine(bool columns, LONG number, LONG first, LONG last);
  HRESULT MoveLine(bool columns, LONG position, LONG number);
  // The cell's rectangle with the table's top-left at (left, top).
  RECT CellRect(const TableCellData& cell, LONG left, LONG top) const;
  void SortCells();
};

struct ZoneData {
  LONG id = 0;
  LONG type = DM::DM_WT_FLOW;
  LONG module = 1;
  LONG filling = 1;
  LONG filter = 0;
  LONG checkFlags = 0;
  LONG state = 0;
  LONG tableBorder = 8;
  LONG cellBorder = 8;
  std::u16string section;
  SharedRegionPtr shape = std::make_shared<SharedRegion>();
  std::optional<TableData> table;
  // A copy with a shape of its own.
  ZoneData Clone() const;
};

struct LetterData {
  DM::DMLetterInfo info{};
  std::u16string guesses;
  std::vector<std::u16string> suggestions;
  LONG spaceCount = 0;
  int spaceKind = 0;
  LONG zone = -1;  // index in the OCR list
  LONG cell = -1;  // cell id in that zone's table
};

struct PageResults {
  std::vector<ZoneData> zones[3];
  std::vector<LetterData> letters;
  std::map<LONG, std::u16string> formFields;
  LONG nextZoneId = 1;
  std::optional<std::vector<ZoneData>> keptUserZones;

  LONG NewZoneId() { return nextZoneId++; }
  // The zone of that id in any list (its list and position through kind and position).
  ZoneData* Find(LONG id, int* kind = nullptr, size_t* position = nullptr);
  // The letters a scope selects (letter index ignored); DISP_E_BADINDEX for a zone or cell
  // that does not exist.
  HRESULT Select(const DM::DMLetterScope& scope, std::vector<const LetterData*>& letters) const;
  bool HasZones() const { return !zones[0].empty() || !zones[1].empty() || !zones[2].empty(); }
  // A deep copy (shapes of their own).
  PageResults Clone() const;

  static const char* Schema();
  static bool Write(Sqlite& db, LONG pageId, const PageResults& results);
  static HRESULT Read(Sqlite& db, LONG pageId, PageResults& results);
};

}  // namespace duskmere
