// Takes what the engine's recognition left on a page's engine image into the hub page: the
// OCR zones (pixels of the current variant turned into TWIPS), the letters with their
// guesses, suggestions and spaces, and the page's statistics ("PStatisticsChanged" for the
// page, then with "Index" -1 for its document). The recognise step calls it after
// kRecRecognizeW. A page read by its layout keeps that layout as its background zones.
#pragma once

#include <utility>
#include <vector>

#include "PageResults.h"
#include "TableReading.h"

namespace duskmere {

class Page;

// The zones a page was read by (ZoneReading): the OCR zones to keep, and for every zone the
// engine read, the OCR zone (by position) and table cell (id, -1 for none) its letters belong to.
struct ZoneLayout {
  std::vector<ZoneData> zones;
  std::vector<std::pair<LONG, LONG>> targets;
};

class EngineResults {
 public:
  // E_FAIL for a page without image; the engine's failures as they are. With a layout the
  // OCR zones are its zones and the letters go to its targets (in a table: end-of-cell marks,
  // and the end-of-zone mark on the zone's last letter). Without one, the tables are found
  // from tables (measured here when null).
  static long Take(Page* page, const ZoneLayout* layout = nullptr, const TableEvidence* tables = nullptr);
  // Only the OCR zones of an engine image recognised in the page's place (a copy of its
  // engine page) replace the page's OCR zones; its letters stay as they are.
  static long TakeZones(Page* page, void* recognised);
};

}  // namespace duskmere
