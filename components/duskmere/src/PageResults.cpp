/*
 * Holds a page's zones, tables and letters in memory and carries them to and from the SQLite
 * document file. A table is a list of column widths and row heights plus cells that name inclusive
 * ranges of those tracks; the line edits change both together, so the ranges keep matching the
 * tracks. Letters refer to a zone by its index among the zones of kind 0 and to a cell by its id,
 * so cells may be re-sorted but must keep their ids. Read rebuilds zones before letters, because
 * it checks each letter against them.
 */
#include "PageResults.h"

#include <algorithm>
#include <cstring>

#include "Sqlite.h"

namespace duskmere {
namespace {

// The low byte goes first whatever the machine's own order, so U+0041 is stored as 41 00.
std::vector<BYTE> Utf16Bytes(const std::u16string& text) {
  std::vector<BYTE> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  return bytes;
}

bool Utf16Text(const std::vector<BYTE>& bytes, size_t& at, size_t units, std::u16string& text) {
  // Dividing the bytes left, instead of doubling units, keeps a huge count from overflowing. The
  // caller must pass an at no greater than the size, since the subtraction is unsigned. On false
  // neither at nor text has changed.
  if ((bytes.size() - at) / 2 < units) return false;
  text.resize(units);
  for (size_t i = 0; i < units; ++i, at += 2) text[i] = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
  return true;
}

void Put32(std::vector<BYTE>& out, uint32_t v) {
  // The low byte goes first: 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

bool Get32(const std::vector<BYTE>& in, size_t& at, uint32_t& v) {
  if (in.size() - at < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  // The position moves on only after a complete read.
  at += 4;
  return true;
}

std::vector<BYTE> PackTexts(const std::vector<std::u16string>& texts) {
  std::vector<BYTE> out;
  // The layout is a count, then for each text its length in UTF-16 units and its bytes. A single
  // text "Hi" takes 12 bytes: 4 for the count, 4 for the length 2, and 4 for the characters.
  Put32(out, static_cast<uint32_t>(texts.size()));
  for (const std::u16string& t : texts) {
    Put32(out, static_cast<uint32_t>(t.size()));
    std::vector<BYTE> b = Utf16Bytes(t);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

bool UnpackTexts(const std::vector<BYTE>& in, std::vector<std::u16string>& texts) {
  size_t at = 0;
  uint32_t count = 0;
  // An empty blob counts as no texts, although PackTexts writes a count of 0 for an empty list.
  if (in.empty()) return true;
  // Each text needs at least 4 bytes for its length, so a count the blob cannot hold is refused
  // before resize allocates memory for it.
  if (!Get32(in, at, count) || (in.size() - at) / 4 < count) return false;
  texts.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t units = 0;
    if (!Get32(in, at, units) || !Utf16Text(in, at, units, texts[i])) return false;
  }
  // Bytes left over after the last text make the blob invalid.
  return at == in.size();
}

}  // namespace

void TableData::Replace(std::optional<TableData>& table, TableData fresh) {
  // Numbering goes on from the old table, so an id that letters may still carry does not come to
  // mean a new cell. If the old table's next id was 5, the new cells start at 5; without an old
  // table they start at 1. The ids in fresh are overwritten.
  LONG next = table ? table->nextCellId : 1;
  for (TableCellData& cell : fresh.cells) cell.id = next++;
  fresh.nextCellId = next;
  table = std::move(fresh);
}

TableData TableData::Regular(const RECT& bounds, LONG columns, LONG rows) {
  TableData table;
  LONG width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  // Each width is the difference of two rounded-down edges, so the widths add up to the whole: 100
  // in 3 columns gives 33, 33 and 34.
  for (LONG c = 0; c < columns; ++c) table.widths.push_back(width * (c + 1) / columns - width * c / columns);
  for (LONG r = 0; r < rows; ++r) table.heights.push_back(height * (r + 1) / rows - height * r / rows);
  // Cells are made row by row, which is already the order SortCells keeps.
  for (LONG r = 0; r < rows; ++r)
    for (LONG c = 0; c < columns; ++c) table.cells.push_back({table.nextCellId++, c, c, r, r, DM::DM_WT_FLOW});
  return table;
}

namespace {

// Track sizes stretched to total: shares kept, the rounding in the last track.
void Stretch(std::vector<LONG>& sizes, LONG total) {
  if (sizes.empty()) return;
  int64_t sum = 0;
  for (LONG size : sizes) sum += size;
  const auto count = static_cast<int64_t>(sizes.size());
  int64_t given = 0;
  for (size_t i = 0; i + 1 < sizes.size(); ++i) {
    // Sizes 100, 200 and 300 stretched to 1000 give 166 and 333, and the last track takes the
    // remaining 501. When the sizes sum to 0 there are no shares to keep, so the total is split
    // evenly.
    const int64_t share = sum > 0 ? sizes[i] * static_cast<int64_t>(total) / sum : total / count;
    sizes[i] = static_cast<LONG>(share);
    given += share;
  }
  sizes.back() = static_cast<LONG>(total - given);
}

}  // namespace

void TableData::Fit(const RECT& bounds) {
  // Only track sizes change; the cells name tracks by index and stay right. Bounds turned inside
  // out count as 0 wide or high.
  Stretch(widths, std::max<LONG>(0, bounds.right - bounds.left));
  Stretch(heights, std::max<LONG>(0, bounds.bottom - bounds.top));
}

const TableCellData* TableData::Cell(LONG id) const {
  // The pointer leads into cells, so it holds only until cells are added, removed or sorted.
  for (const TableCellData& cell : cells)
    if (cell.id == id) return &cell;
  return nullptr;
}

TableCellData* TableData::Cell(LONG id) {
  for (TableCellData& cell : cells)
    if (cell.id == id) return &cell;
  return nullptr;
}

RECT TableData::CellRect(const TableCellData& cell, LONG left, LONG top) const {
  RECT r{left, top, left, top};
  // The left edge adds up the tracks before c0, the right edge those up to and including c1. With
  // widths 10, 20 and 30 and left at 0, a cell over columns 1 to 2 runs from 10 to 60.
  for (LONG c = 0; c < static_cast<LONG>(widths.size()); ++c) {
    if (c < cell.c0) r.left += widths[static_cast<size_t>(c)];
    if (c <= cell.c1) r.right += widths[static_cast<size_t>(c)];
  }
  for (LONG row = 0; row < static_cast<LONG>(heights.size()); ++row) {
    if (row < cell.r0) r.top += heights[static_cast<size_t>(row)];
    if (row <= cell.r1) r.bottom += heights[static_cast<size_t>(row)];
  }
  return r;
}

namespace {

// One axis of a table: its track sizes and the cells' ranges along it and across it.
struct Axis {
  // A reference, so the line edits change the table's own widths or heights.
  std::vector<LONG>& sizes;
  // Member pointers let the same code serve both directions: a0 to a1 is the cell's range along
  // the edited axis, b0 to b1 its range across it.
  LONG TableCellData::*a0;
  LONG TableCellData::*a1;
  LONG TableCellData::*b0;
  LONG TableCellData::*b1;
  size_t crossCount;
};

Axis AxisOf(TableData& t, bool columns) {
  if (columns) return {t.widths, &TableCellData::c0, &TableCellData::c1, &TableCellData::r0, &TableCellData::r1, t.heights.size()};
  return {t.heights, &TableCellData::r0, &TableCellData::r1, &TableCellData::c0, &TableCellData::c1, t.widths.size()};
}

LONG Start(const std::vector<LONG>& sizes, LONG track) {
  // The distance from the table's edge to the start of the track, that is, the sum of the tracks
  // before it.
  LONG start = 0;
  for (LONG i = 0; i < track; ++i) start += sizes[static_cast<size_t>(i)];
  return start;
}

}  // namespace

HRESULT TableData::AddLine(bool columns, LONG position, LONG line, LONG first, LONG last) {
  Axis x = AxisOf(*this, columns);
  // The track index is checked before Start and the size lookup use it. The range first to last is
  // counted in tracks of the other axis and includes both ends.
  if (line < 0 || line >= static_cast<LONG>(x.sizes.size()) || first < 0 || first > last ||
      last >= static_cast<LONG>(x.crossCount))
    return DM::DOCUMENT_ZOP_ERR;
  // Position is measured from the table's left or top edge. With widths 100 and 200, splitting
  // track 1 at 150 gives an offset of 50 and widths 100, 50 and 150.
  LONG offset = position - Start(x.sizes, line);
  LONG size = x.sizes[static_cast<size_t>(line)];
  // Both ends are excluded, so neither half can have size 0. This and the next check come before
  // the first change, so a refused line leaves the table as it was.
  if (offset <= 0 || offset >= size) return DM::DOCUMENT_ZOP_ERR;
  for (const TableCellData& c : cells)  // a line through part of a merged cell is refused
    if (c.*x.a0 <= line && line <= c.*x.a1 && c.*x.b0 <= last && c.*x.b1 >= first && (c.*x.b0 < first || c.*x.b1 > last))
      return DM::DOCUMENT_ZOP_ERR;
  x.sizes[static_cast<size_t>(line)] = offset;
  x.sizes.insert(x.sizes.begin() + line + 1, size - offset);
  // New cells wait here because adding to cells inside the loop could move the elements it is
  // walking over.
  std::vector<TableCellData> added;
  for (TableCellData& c : cells) {
    // Cells wholly after the split track move one track on.
    if (c.*x.a0 > line) {
      ++(c.*x.a0);
      ++(c.*x.a1);
    } else if (c.*x.a1 >= line) {
      // A cell over the split track first grows to cover both halves, and is cut only if it lies
      // within first to last. With two rows and a line in row 0 alone, the cell in row 1 just
      // spans one more column.
      ++(c.*x.a1);
      if (c.*x.b0 >= first && c.*x.b1 <= last) {  // split into the part up to the line and the rest
        TableCellData rest = c;
        // The part before the line keeps its id, and with it the letters that name it; the part
        // after it gets a new one.
        rest.id = nextCellId++;
        rest.*x.a0 = line + 1;
        c.*x.a1 = line;
        added.push_back(rest);
      }
    }
  }
  cells.insert(cells.end(), added.begin(), added.end());
  SortCells();
  return S_OK;
}

HRESULT TableData::RemoveLine(bool columns, LONG number, LONG first, LONG last) {
  Axis x = AxisOf(*this, columns);
  const LONG line = number - 1;  // the track before the line
  if (line < 0 || line + 1 >= static_cast<LONG>(x.sizes.size()) || first < 0 || first > last ||
      last >= static_cast<LONG>(x.crossCount))
    return DM::DOCUMENT_ZOP_ERR;
  // Pairs are gathered and checked in full before any cell changes, so a refusal has no effect on
  // the table.
  std::vector<std::pair<size_t, size_t>> merges;  // (before the line, after it)
  for (size_t i = 0; i < cells.size(); ++i) {
    const TableCellData& l = cells[i];
    // Looks at cells that end at the line and overlap the range first to last.
    if (l.*x.a1 != line || l.*x.b1 < first || l.*x.b0 > last) continue;
    bool matched = false;
    for (size_t j = 0; j < cells.size(); ++j) {
      const TableCellData& r = cells[j];
      // Two cells can merge only if the second starts right after the line and covers the same
      // tracks across, as the result has to be a rectangle.
      if (r.*x.a0 == line + 1 && r.*x.b0 == l.*x.b0 && r.*x.b1 == l.*x.b1) {
        merges.emplace_back(i, j);
        matched = true;
      }
    }
    // A cell without such a partner, or one that reaches beyond the range, refuses the whole
    // removal.
    if (!matched || l.*x.b0 < first || l.*x.b1 > last) return DM::DOCUMENT_ZOP_ERR;
  }
  if (merges.empty()) return DM::DOCUMENT_ZOP_ERR;
  std::vector<bool> gone(cells.size(), false);
  for (auto [i, j] : merges) {
    // The cell before the line grows and keeps its id. The other is only marked here, because
    // merges holds indices that an erase would shift.
    cells[i].*x.a1 = cells[j].*x.a1;
    gone[j] = true;
  }
  std::vector<TableCellData> kept;
  for (size_t i = 0; i < cells.size(); ++i)
    if (!gone[i]) kept.push_back(cells[i]);
  cells.swap(kept);
  bool used = std::any_of(cells.begin(), cells.end(), [&](const TableCellData& c) { return c.*x.a1 == line; });
  if (!used) {  // no cell ends at the line any more: the two tracks become one
    x.sizes[static_cast<size_t>(line)] += x.sizes[static_cast<size_t>(line) + 1];
    x.sizes.erase(x.sizes.begin() + line + 1);
    for (TableCellData& c : cells) {
      if (c.*x.a0 > line) --(c.*x.a0);
      if (c.*x.a1 > line) --(c.*x.a1);
    }
  }
  SortCells();
  return S_OK;
}

HRESULT TableData::MoveLine(bool columns, LONG position, LONG number) {
  Axis x = AxisOf(*this, columns);
  const LONG line = number - 1;
  if (line < 0 || line + 1 >= static_cast<LONG>(x.sizes.size())) return DM::DOCUMENT_ZOP_ERR;
  LONG start = Start(x.sizes, line);
  LONG end = start + x.sizes[static_cast<size_t>(line)] + x.sizes[static_cast<size_t>(line) + 1];
  if (position <= start || position >= end) return DM::DOCUMENT_ZOP_ERR;
  x.sizes[static_cast<size_t>(line)] = position - start;
  x.sizes[static_cast<size_t>(line) + 1] = end - position;
  return S_OK;
}

ZoneData* PageResults::Find(LONG id, int* kind, size_t* position) {
  // Searches the three lists in zones but not keptUserZones. The two outputs are written only when
  // the zone is found, and the pointer lasts until its list changes.
  for (int k = 0; k < 3; ++k)
    for (size_t i = 0; i < zones[k].size(); ++i)
      if (zones[k][i].id == id) {
        if (kind) *kind = k;
        if (position) *position = i;
        return &zones[k][i];
      }
  return nullptr;
}

HRESULT PageResults::Select(const DM::DMLetterScope& scope, std::vector<const LetterData*>& out) const {
  // A refused scope therefore leaves out empty. The pointers filled in lead into letters and are
  // good only while that list is unchanged.
  out.clear();
  if (scope.kind == 0) {
    for (const LetterData& l : letters) out.push_back(&l);
    return S_OK;
  }
  // A letter's zone is an index into this list, not a zone id.
  const std::vector<ZoneData>& ocr = zones[0];
  if (scope.kind == 1) {
    if (scope.zone < 0 || scope.zone >= static_cast<LONG>(ocr.size())) return DISP_E_BADINDEX;
    for (const LetterData& l : letters)
      if (l.zone == scope.zone) out.push_back(&l);
    return S_OK;
  }
  if (scope.kind != 2 || scope.cell < 0) return DISP_E_BADINDEX;
  // The cell numbered scope.cell: in the given zone's table, or over all OCR tables in order.
  LONG number = scope.cell;
  for (LONG z = 0; z < static_cast<LONG>(ocr.size()); ++z) {
    // A negative zone means counting through all tables. A zone index past the end matches nothing
    // here and ends in DISP_E_BADINDEX.
    if (scope.zone >= 0 && z != scope.zone) continue;
    // A zone without a table is an error if it was the one asked for, and is passed over
    // otherwise.
    if (!ocr[static_cast<size_t>(z)].table) {
      if (scope.zone >= 0) return DISP_E_BADINDEX;
      continue;
    }
    const std::vector<TableCellData>& cells = ocr[static_cast<size_t>(z)].table->cells;
    if (number < static_cast<LONG>(cells.size())) {
      // The scope gives the cell's place in sorted order, while letters carry its id, so one is
      // turned into the other.
      LONG id = cells[static_cast<size_t>(number)].id;
      for (const LetterData& l : letters)
        if (l.zone == z && l.cell == id) out.push_back(&l);
      return S_OK;
    }
    // With tables of 4 and 6 cells, cell 5 becomes 5 - 4 = 1 and is found at index 1 of the second
    // table.
    number -= static_cast<LONG>(cells.size());
  }
  return DISP_E_BADINDEX;
}

void TableData::SortCells() {
  // Order by top row, then left column. Select counts cells by their place in this order, so it
  // must be restored after a change to the cells.
  std::sort(cells.begin(), cells.end(), [](const TableCellData& a, const TableCellData& b) {
    return std::make_pair(a.r0, a.c0) < std::make_pair(b.r0, b.c0);
  });
}

ZoneData ZoneData::Clone() const {
  ZoneData copy = *this;
  // The plain copy above still points to the same shape, so it gets a region of its own; otherwise
  // an edit of one zone would show in the other. Only the source needs its lock, as nobody else
  // can reach the new shape yet.
  copy.shape = std::make_shared<SharedRegion>();
  std::lock_guard guard(shape->lock);
  copy.shape->region = shape->region;
  return copy;
}

PageResults PageResults::Clone() const {
  // Built member by member, because copying the whole struct would leave both results sharing
  // their zones' shapes.
  PageResults copy;
  for (int k = 0; k < 3; ++k)
    for (const ZoneData& zone : zones[k]) copy.zones[k].push_back(zone.Clone());
  copy.letters = letters;
  copy.formFields = formFields;
  copy.nextZoneId = nextZoneId;
  if (keptUserZones) {
    // An empty list that is present is kept apart from no list at all.
    copy.keptUserZones.emplace();
    for (const ZoneData& zone : *keptUserZones) copy.keptUserZones->push_back(zone.Clone());
  }
  return copy;
}

const char* PageResults::Schema() {
  // The inserts below name no columns, so they depend on this column order. Kinds 0 to 2 are the
  // lists in zones and 3 is keptUserZones; kind is part of the key so that a kept zone may have
  // the same id as a current one.
  return R"(
CREATE TABLE zones(page_id INTEGER, zone_id INTEGER, kind INTEGER, position INTEGER, left INTEGER, top INTEGER,
  right INTEGER, bottom INTEGER, type INTEGER, filling INTEGER, module INTEGER, filter INTEGER, flags INTEGER,
  state INTEGER, section TEXT, table_border INTEGER, cell_border INTEGER, PRIMARY KEY(page_id, kind, zone_id));
CREATE TABLE zone_rect(page_id INTEGER, kind INTEGER, zone_id INTEGER, i INTEGER, left INTEGER, top INTEGER,
  right INTEGER, bottom INTEGER);
CREATE TABLE table_grid(page_id INTEGER, kind INTEGER, zone_id INTEGER, axis INTEGER, i INTEGER, size INTEGER);
CREATE TABLE table_cell(page_id INTEGER, kind INTEGER, zone_id INTEGER, id INTEGER, c0 INTEGER, c1 INTEGER,
  r0 INTEGER, r1 INTEGER, type INTEGER);
CREATE TABLE letters(page_id INTEGER, position INTEGER, zone INTEGER, cell INTEGER, info BLOB, guesses BLOB,
  suggestions BLOB, space_count INTEGER, space_kind INTEGER, PRIMARY KEY(page_id, position));
CREATE TABLE form_field(page_id INTEGER, zone_id INTEGER, name TEXT);
CREATE TABLE page_meta(page_id INTEGER PRIMARY KEY, next_zone_id INTEGER, kept_user_zones INTEGER);
)";
}

namespace {

bool WriteZone(Sqlite& db, LONG pageId, int kind, size_t position, const ZoneData& zone) {
  // The region is copied under the lock, so the database writes run without holding it.
  Region region;
  {
    std::lock_guard guard(zone.shape->lock);
    region = zone.shape->region;
  }
  RECT b = region.Bounds();
  SqliteStatement put(db.Handle(),
                      "INSERT INTO zones VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // These follow the first 14 columns of zones in order. The bounds are written along with them,
  // but Read rebuilds the region from zone_rect.
  long long values[] = {pageId,      zone.id,     kind,         static_cast<long long>(position), b.left, b.top,
                        b.right,     b.bottom,    zone.type,    zone.filling,  zone.module,     zone.filter,
                        zone.checkFlags, zone.state};
  for (int i = 0; i < 14; ++i) put.Bind(i + 1, values[i]);
  put.Bind(15, zone.section).Bind(16, static_cast<long long>(zone.tableBorder)).Bind(17, static_cast<long long>(zone.cellBorder));
  if (!put.Run()) return false;
  SqliteStatement rect(db.Handle(), "INSERT INTO zone_rect VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  // Numbers the rectangles so that Read gets them back in the same order.
  long long i = 0;
  for (const RECT& r : region.Rects())
    if (!rect.Bind(1, pageId).Bind(2, kind).Bind(3, zone.id).Bind(4, i++).Bind(5, r.left).Bind(6, r.top).Bind(7, r.right)
             .Bind(8, r.bottom).Run())
      return false;
  if (!zone.table) return true;
  SqliteStatement grid(db.Handle(), "INSERT INTO table_grid VALUES(?, ?, ?, ?, ?, ?)");
  // Axis 0 holds the column widths and axis 1 the row heights.
  for (int axis = 0; axis < 2; ++axis) {
    const std::vector<LONG>& sizes = axis == 0 ? zone.table->widths : zone.table->heights;
    for (size_t k = 0; k < sizes.size(); ++k)
      if (!grid.Bind(1, pageId).Bind(2, kind).Bind(3, zone.id).Bind(4, axis).Bind(5, static_cast<long long>(k))
               .Bind(6, sizes[k]).Run())
        return false;
  }
  SqliteStatement cell(db.Handle(), "INSERT INTO table_cell VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const TableCellData& c : zone.table->cells)
    if (!cell.Bind(1, pageId).Bind(2, kind).Bind(3, zone.id).Bind(4, c.id).Bind(5, c.c0).Bind(6, c.c1).Bind(7, c.r0)
             .Bind(8, c.r1).Bind(9, c.type).Run())
      return false;
  return true;
}

}  // namespace

bool PageResults::Write(Sqlite& db, LONG pageId, const PageResults& results) {
  SqliteStatement meta(db.Handle(), "INSERT INTO page_meta VALUES(?, ?, ?)");
  // The flag records that keptUserZones is present, which the zone rows could not show for an
  // empty list. Write stops at the first failure and does not itself take back rows already
  // written.
  if (!meta.Bind(1, pageId).Bind(2, results.nextZoneId).Bind(3, results.keptUserZones ? 1 : 0).Run()) return false;
  for (int kind = 0; kind < 3; ++kind)
    for (size_t i = 0; i < results.zones[kind].size(); ++i)
      if (!WriteZone(db, pageId, kind, i, results.zones[kind][i])) return false;
  if (results.keptUserZones)
    for (size_t i = 0; i < results.keptUserZones->size(); ++i)
      if (!WriteZone(db, pageId, 3, i, (*results.keptUserZones)[i])) return false;
  SqliteStatement letter(db.Handle(), "INSERT INTO letters VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (size_t i = 0; i < results.letters.size(); ++i) {
    const LetterData& l = results.letters[i];
    std::vector<BYTE> info(sizeof l.info);
    // The struct is stored as its raw bytes, so a change to its layout makes letters in existing
    // documents unreadable or wrong.
    std::memcpy(info.data(), &l.info, sizeof l.info);
    if (!letter.Bind(1, pageId).Bind(2, static_cast<long long>(i)).Bind(3, l.zone).Bind(4, l.cell).Bind(5, info)
             .Bind(6, Utf16Bytes(l.guesses)).Bind(7, PackTexts(l.suggestions)).Bind(8, l.spaceCount)
             .Bind(9, static_cast<long long>(l.spaceKind)).Run())
      return false;
  }
  SqliteStatement field(db.Handle(), "INSERT INTO form_field VALUES(?, ?, ?)");
  for (const auto& [zone, name] : results.formFields)
    if (!field.Bind(1, pageId).Bind(2, zone).Bind(3, name).Run()) return false;
  return true;
}

HRESULT PageResults::Read(Sqlite& db, LONG pageId, PageResults& results) {
  constexpr HRESULT kBad = DM::DM_E_BADDOCUMENTFILE;
  // Starts from empty results. A failure further down leaves them partly filled, so the caller
  // should use them only on S_OK.
  results = PageResults();
  SqliteStatement meta(db.Handle(), "SELECT next_zone_id, kept_user_zones FROM page_meta WHERE page_id = ?");
  meta.Bind(1, pageId);
  if (!meta.Ok()) return kBad;
  bool kept = false;
  if (meta.Next()) {
    results.nextZoneId = static_cast<LONG>(meta.Integer(0));
    kept = meta.Integer(1) != 0;
  }
  if (kept) results.keptUserZones.emplace();
  SqliteStatement zones(db.Handle(),
                        "SELECT zone_id, kind, type, filling, module, filter, flags, state, section, table_border, "
                        "cell_border FROM zones WHERE page_id = ? ORDER BY kind, position");
  // These three statements are prepared once and then reset and bound again for each zone.
  SqliteStatement rects(db.Handle(), "SELECT left, top, right, bottom FROM zone_rect WHERE page_id = ? AND kind = ? AND zone_id = ? ORDER BY i");
  SqliteStatement grid(db.Handle(), "SELECT axis, size FROM table_grid WHERE page_id = ? AND kind = ? AND zone_id = ? ORDER BY axis, i");
  SqliteStatement cells(db.Handle(), "SELECT id, c0, c1, r0, r1, type FROM table_cell WHERE page_id = ? AND kind = ? AND zone_id = ?");
  if (!zones.Ok() || !rects.Ok() || !grid.Ok() || !cells.Ok()) return kBad;
  zones.Bind(1, pageId);
  while (zones.Next()) {
    ZoneData zone;
    zone.id = static_cast<LONG>(zones.Integer(0));
    long long kind = zones.Integer(1);
    zone.type = static_cast<LONG>(zones.Integer(2));
    zone.filling = static_cast<LONG>(zones.Integer(3));
    zone.module = static_cast<LONG>(zones.Integer(4));
    zone.filter = static_cast<LONG>(zones.Integer(5));
    zone.checkFlags = static_cast<LONG>(zones.Integer(6));
    zone.state = static_cast<LONG>(zones.Integer(7));
    zone.section = zones.Text16(8);
    zone.tableBorder = static_cast<LONG>(zones.Integer(9));
    zone.cellBorder = static_cast<LONG>(zones.Integer(10));
    // Kept zones are accepted only if page_meta announced them. Ids must lie from 1 to below
    // nextZoneId, so that an id handed out later cannot match one already in use.
    if (kind < 0 || kind > 3 || (kind == 3 && !kept) || !OneBit(zone.type, 8) || !OneBit(zone.module, 14) ||
        !OneBit(zone.filling, 16) || zone.id <= 0 || zone.id >= results.nextZoneId)
      return kBad;
    std::vector<RECT> list;
    rects.Reset();
    rects.Bind(1, pageId).Bind(2, kind).Bind(3, zone.id);
    while (rects.Next())
      list.push_back(RECT{static_cast<LONG>(rects.Integer(0)), static_cast<LONG>(rects.Integer(1)),
                          static_cast<LONG>(rects.Integer(2)), static_cast<LONG>(rects.Integer(3))});
    zone.shape->region.Assign(list);
    // The table's rows are read only for a zone of table type. The grid comes first, since the
    // cells are checked against the number of tracks.
    if (zone.type == DM::DM_WT_TABLE) {
      TableData table;
      grid.Reset();
      grid.Bind(1, pageId).Bind(2, kind).Bind(3, zone.id);
      while (grid.Next()) (grid.Integer(0) == 0 ? table.widths : table.heights).push_back(static_cast<LONG>(grid.Integer(1)));
      cells.Reset();
      cells.Bind(1, pageId).Bind(2, kind).Bind(3, zone.id);
      while (cells.Next()) {
        TableCellData c{static_cast<LONG>(cells.Integer(0)), static_cast<LONG>(cells.Integer(1)),
                        static_cast<LONG>(cells.Integer(2)), static_cast<LONG>(cells.Integer(3)),
                        static_cast<LONG>(cells.Integer(4)), static_cast<LONG>(cells.Integer(5))};
        LONG columns = static_cast<LONG>(table.widths.size()), rowsCount = static_cast<LONG>(table.heights.size());
        if (c.c0 < 0 || c.c0 > c.c1 || c.c1 >= columns || c.r0 < 0 || c.r0 > c.r1 || c.r1 >= rowsCount) return kBad;
        // The next id is not stored, so it is rebuilt as one past the highest: cells 3 and 7 give
        // 8.
        table.nextCellId = std::max(table.nextCellId, c.id + 1);
        table.cells.push_back(c);
      }
      if (table.widths.empty() || table.heights.empty() || table.cells.empty()) return kBad;
      // The query sets no order, and Select needs the cells sorted.
      table.SortCells();
      zone.table = std::move(table);
    }
    (kind == 3 ? *results.keptUserZones : results.zones[kind]).push_back(std::move(zone));
  }
  // Next ends the loop on an error just as at the last row; Done tells the two apart.
  if (!zones.Done()) return kBad;

  SqliteStatement letters(db.Handle(),
                          "SELECT zone, cell, info, guesses, suggestions, space_count, space_kind FROM letters "
                          "WHERE page_id = ? ORDER BY position");
  if (!letters.Ok()) return kBad;
  letters.Bind(1, pageId);
  while (letters.Next()) {
    LetterData l;
    l.zone = static_cast<LONG>(letters.Integer(0));
    l.cell = static_cast<LONG>(letters.Integer(1));
    std::vector<BYTE> info = letters.Blob(2), guesses = letters.Blob(3);
    size_t at = 0;
    // The info blob must have the struct's exact size before it is copied over it. Guesses are 2
    // bytes a unit, so an odd length is refused. A letter's zone is -1 or an index into zones[0].
    if (info.size() != sizeof l.info || guesses.size() % 2 || !Utf16Text(guesses, at, guesses.size() / 2, l.guesses) ||
        !UnpackTexts(letters.Blob(4), l.suggestions) || l.zone < -1 || l.zone >= static_cast<LONG>(results.zones[0].size()))
      return kBad;
    std::memcpy(&l.info, info.data(), sizeof l.info);
    l.spaceCount = static_cast<LONG>(letters.Integer(5));
    l.spaceKind = static_cast<int>(letters.Integer(6));
    results.letters.push_back(std::move(l));
  }
  if (!letters.Done()) return kBad;
  SqliteStatement fields(db.Handle(), "SELECT zone_id, name FROM form_field WHERE page_id = ?");
  if (!fields.Ok()) return kBad;
  fields.Bind(1, pageId);
  while (fields.Next()) results.formFields[static_cast<LONG>(fields.Integer(0))] = fields.Text16(1);
  // As with zones and letters, a loop cut short by an error counts as a bad file.
  return fields.Done() ? S_OK : kBad;
}

}  // namespace duskmere
