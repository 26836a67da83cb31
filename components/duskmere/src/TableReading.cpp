#include "TableReading.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "Quenbase.h"
#include "TableFinder.h"
#include "ZoneDefaults.h"

namespace duskmere {
namespace {

LONG Twips(LONG pixels, LONG dpi) { return static_cast<LONG>((pixels * 1440LL + dpi / 2) / dpi); }

bool Inside(const RECT& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The ruled grids of the page (TWIPS), as the engine finds them.
std::vector<RECT> RuledGrids(void* image, LONG dpiX, LONG dpiY) {
  std::vector<RECT> grids;
  RECT* found = nullptr;
  int count = 0;
  if (kRecFindRuledGrids(static_cast<HIMG>(image), &found, &count) < 0) return grids;
  for (int i = 0; i < count; ++i)
    grids.push_back(RECT{Twips(found[i].left, dpiX), Twips(found[i].top, dpiY), Twips(found[i].right, dpiX),
                         Twips(found[i].bottom, dpiY)});
  kRecFree(found);
  return grids;
}

RECT BoundsOf(const ZoneData& zone) {
  std::lock_guard guard(zone.shape->lock);
  return zone.shape->region.Bounds();
}

// The ruled grids become table zones: each takes the letters inside it, a zone left empty
// inside it goes, the table stands where its first letter's zone stood.
void MakeTableZones(const std::vector<RECT>& grids, const ZoneDefaults& defaults, LONG dpiX, LONG dpiY,
                    std::vector<ZoneData>& zones, std::vector<LetterData>& letters) {
  const size_t before = zones.size();
  std::vector<LONG> place(grids.size(), -1);  // where each grid's table goes (an old zone index)
  std::vector<bool> lost(before, false);
  for (LetterData& l : letters) {
    const LONG x = Twips(l.info.left + l.info.width / 2, dpiX), y = Twips(l.info.top + l.info.height / 2, dpiY);
    for (size_t g = 0; g < grids.size(); ++g) {
      if (!Inside(grids[g], x, y)) continue;
      if (l.zone >= 0 && static_cast<size_t>(l.zone) < before) {
        if (place[g] < 0) place[g] = l.zone;
        lost[static_cast<size_t>(l.zone)] = true;
      }
      l.zone = -2 - static_cast<LONG>(g);  // to the table of grid g
      break;
    }
  }
  // A zone inside a grid, or one that gave letters to a table, goes when it has none left.
  std::vector<bool> hasLetters(before, false), keep(before, true);
  for (const LetterData& l : letters)
    if (l.zone >= 0 && static_cast<size_t>(l.zone) < before) hasLetters[static_cast<size_t>(l.zone)] = true;
  for (size_t z = 0; z < before; ++z) {
    const RECT b = BoundsOf(zones[z]);
    const LONG cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    const bool inGrid = std::any_of(grids.begin(), grids.end(), [&](const RECT& g) { return Inside(g, cx, cy); });
    if (lost[z] || inGrid) keep[z] = hasLetters[z];
  }
  // The new list: old zones kept, each table before the zone it took its first letter from
  // (at the end when it took none).
  std::vector<ZoneData> result;
  std::vector<LONG> oldToNew(before, -1), gridToNew(grids.size(), -1);
  auto addTable = [&](size_t g) {
    ZoneData table;
    defaults.ApplyTo(table);
    table.type = DM::DM_WT_TABLE;
    table.shape->region.Set(grids[g]);
    table.table = TableData::Regular(grids[g], 1, 1);
    gridToNew[g] = static_cast<LONG>(result.size());
    result.push_back(std::move(table));
  };
  for (size_t z = 0; z < before; ++z) {
    for (size_t g = 0; g < grids.size(); ++g)
      if (place[g] == static_cast<LONG>(z)) addTable(g);
    if (!keep[z]) continue;
    oldToNew[z] = static_cast<LONG>(result.size());
    result.push_back(std::move(zones[z]));
  }
  for (size_t g = 0; g < grids.size(); ++g)
    if (gridToNew[g] < 0) addTable(g);
  for (LetterData& l : letters) {
    if (l.zone <= -2)
      l.zone = gridToNew[static_cast<size_t>(-2 - l.zone)];
    else if (l.zone >= 0 && static_cast<size_t>(l.zone) < before)
      l.zone = oldToNew[static_cast<size_t>(l.zone)];
  }
  zones = std::move(result);
}

bool IsSpace(const LetterData& l) { return l.info.code == 32 || l.info.code == 9 || l.spaceCount > 0; }

// The cell (position in the cell list) whose inside, a ruling's width off each side, holds
// the letter's centre; none when the centre lies on a ruling. Along the table's own edge a
// letter counts as a ruling only when it crosses the edge: a table found in the text (not
// ruled) ends right at its letters.
std::optional<size_t> CellAt(const ZoneData& zone, const RECT& bounds, const RECT& letter, LONG rulingX, LONG rulingY) {
  const LONG x = (letter.left + letter.right) / 2, y = (letter.top + letter.bottom) / 2;
  const auto& cells = zone.table->cells;
  for (size_t c = 0; c < cells.size(); ++c) {
    RECT r = zone.table->CellRect(cells[c], bounds.left, bounds.top);
    if (r.left > bounds.left || letter.left < bounds.left) r.left += rulingX;
    if (r.top > bounds.top || letter.top < bounds.top) r.top += rulingY;
    if (r.right < bounds.right || letter.right > bounds.right) r.right -= rulingX;
    if (r.bottom < bounds.bottom || letter.bottom > bounds.bottom) r.bottom -= rulingY;
    if (Inside(r, x, y)) return c;
  }
  return std::nullopt;
}

// Each letter of a table zone in the cell that holds its centre; the letters then cell by
// cell, in reading order within a cell. In a table of several cells a letter on a ruling is
// the ruling misread and goes (a space there joins the cell before it); spaces that begin or
// end a cell go.
void FillCells(const std::vector<ZoneData>& zones, LONG dpiX, LONG dpiY, std::vector<LetterData>& letters) {
  constexpr LONG kRuling = 4;  // pixels
  const LONG rulingX = Twips(kRuling, dpiX), rulingY = Twips(kRuling, dpiY);
  std::vector<size_t> order(letters.size(), 0);  // a letter's cell position within its table
  std::vector<bool> drop(letters.size(), false);
  for (size_t i = 0; i < letters.size(); ++i) {
    LetterData& l = letters[i];
    if (l.zone < 0 || static_cast<size_t>(l.zone) >= zones.size()) continue;
    const ZoneData& zone = zones[static_cast<size_t>(l.zone)];
    if (!zone.table) continue;
    const RECT box{Twips(l.info.left, dpiX), Twips(l.info.top, dpiY), Twips(l.info.left + l.info.width, dpiX),
                   Twips(l.info.top + l.info.height, dpiY)};
    const bool ruled = zone.table->cells.size() > 1;  // a table of one cell may have no rulings
    std::optional<size_t> at = CellAt(zone, BoundsOf(zone), box, ruled ? rulingX : 0, ruled ? rulingY : 0);
    if (!at && !IsSpace(l)) drop[i] = true;
    if (!at) at = i > 0 && letters[i - 1].zone == l.zone ? order[i - 1] : 0;
    order[i] = *at;
    l.cell = zone.table->cells[*at].id;
    l.info.dataBits = (l.info.dataBits | quenbase::kLetterInTable) & ~(quenbase::kLetterEndOfCell | quenbase::kLetterEndOfZone);
  }
  // A table's letters stand, cell by cell, where its first letter stood; every other letter
  // keeps its place in the reading order.
  std::vector<std::vector<size_t>> ofTable(zones.size());
  for (size_t i = 0; i < letters.size(); ++i)
    if (!drop[i] && letters[i].cell >= 0) ofTable[static_cast<size_t>(letters[i].zone)].push_back(i);
  for (auto& table : ofTable)
    std::stable_sort(table.begin(), table.end(), [&](size_t a, size_t b) { return order[a] < order[b]; });
  std::vector<size_t> index;
  std::vector<bool> placed(zones.size(), false);
  for (size_t i = 0; i < letters.size(); ++i) {
    if (drop[i]) continue;
    if (letters[i].cell < 0) {
      index.push_back(i);
      continue;
    }
    const auto zone = static_cast<size_t>(letters[i].zone);
    if (placed[zone]) continue;
    placed[zone] = true;
    index.insert(index.end(), ofTable[zone].begin(), ofTable[zone].end());
  }
  // Spaces that end a cell go (walking back), then those that begin one.
  std::vector<bool> trailing(letters.size(), false);
  for (size_t k = index.size(); k-- > 0;) {
    const LetterData& l = letters[index[k]];
    const bool cellEnd = k + 1 == index.size() || letters[index[k + 1]].zone != l.zone ||
                         letters[index[k + 1]].cell != l.cell || trailing[index[k + 1]];
    trailing[index[k]] = l.cell >= 0 && IsSpace(l) && cellEnd;
  }
  std::vector<LetterData> sorted;
  sorted.reserve(index.size());
  for (size_t i : index) {
    LetterData& l = letters[i];
    const bool cellStart = sorted.empty() || sorted.back().zone != l.zone || sorted.back().cell != l.cell;
    if (trailing[i] || (l.cell >= 0 && IsSpace(l) && cellStart)) continue;
    sorted.push_back(std::move(l));
  }
  letters = std::move(sorted);
  for (size_t i = 0; i < letters.size(); ++i) {
    LetterData& l = letters[i];
    l.info.dataBits &= ~(quenbase::kLetterEndOfPage | quenbase::kLetterEndOfZone);
    const bool lastOfZone = i + 1 == letters.size() || letters[i + 1].zone != l.zone;
    if (lastOfZone && l.zone >= 0) l.info.dataBits |= quenbase::kLetterEndOfZone;
    if (l.cell >= 0 && (lastOfZone || letters[i + 1].cell != l.cell)) l.info.dataBits |= quenbase::kLetterEndOfCell;
  }
  if (!letters.empty()) letters.back().info.dataBits |= quenbase::kLetterEndOfPage;
}

}  // namespace

TableEvidence TableReading::Measure(int sid, void* image) {
  TableEvidence evidence;
  int description = 0;
  evidence.findsTables = kRecGetPageDescription(sid, &description) < 0 || quenbase::DescriptionFindsTables(description);
  if (!evidence.findsTables) return evidence;
  IMG_INFO info{};
  if (kRecGetImgInfo(sid, static_cast<HIMG>(image), quenbase::II_CURRENT, &info) < 0) return evidence;
  const LONG dpiX = info.DPIX > 0 ? info.DPIX : 300, dpiY = info.DPIY > 0 ? info.DPIY : 300;
  evidence.grids = RuledGrids(image, dpiX, dpiY);
  std::vector<RECT> bounds = evidence.grids;
  REC_ZONE* zones = nullptr;
  int count = 0;
  if (kRecGetOCRZones(static_cast<HIMG>(image), &zones, &count) >= 0) {
    for (int i = 0; i < count; ++i)
      if (zones[i].type == DM::DM_WT_TABLE)
        bounds.push_back(RECT{Twips(zones[i].box.left, dpiX), Twips(zones[i].box.top, dpiY),
                              Twips(zones[i].box.right, dpiX), Twips(zones[i].box.bottom, dpiY)});
    kRecFree(zones);
  }
  for (const RECT& b : bounds) {
    TableEvidence::Found found{b, S_OK, {}};
    found.hr = TableFinder::Find(sid, image, b, found.table);
    evidence.found.push_back(std::move(found));
  }
  return evidence;
}

void TableReading::Apply(int sid, void* image, const TableEvidence& evidence, LONG dpiX, LONG dpiY,
                         std::vector<ZoneData>& zones, std::vector<LetterData>& letters) {
  if (!evidence.findsTables) return;
  if (!evidence.grids.empty()) MakeTableZones(evidence.grids, ZoneDefaults::Of(sid), dpiX, dpiY, zones, letters);
  bool any = false;
  for (ZoneData& zone : zones) {
    if (!zone.table) continue;
    const RECT bounds = BoundsOf(zone);
    const auto measured = std::find_if(evidence.found.begin(), evidence.found.end(), [&](const TableEvidence::Found& f) {
      return f.bounds.left == bounds.left && f.bounds.top == bounds.top && f.bounds.right == bounds.right &&
             f.bounds.bottom == bounds.bottom;
    });
    TableData found;
    HRESULT hr = S_OK;
    if (measured != evidence.found.end()) {
      hr = measured->hr;
      if (hr == S_OK) found = measured->table;
    } else {
      hr = TableFinder::Find(sid, image, bounds, found);
    }
    if (hr == S_OK) TableData::Replace(zone.table, std::move(found));
    any = true;
  }
  if (any) FillCells(zones, dpiX, dpiY, letters);
}

}  // namespace duskmere
