// Tables in a page read by its layout: ruled grids of the page image (kRecFindRuledGrids)
// become table zones beside the layout's own table blocks. Every table zone gets its
// grid from the table finder, and each letter whose centre lies inside a table goes to that
// table, to the cell that holds its centre (a space between cells to the cell before it);
// a layout zone a table emptied is dropped. The letters of a table come cell by cell, with
// end-of-cell marks and the end-of-zone mark on the table's last letter. A page description
// whose table byte looks for no tables makes no table zones.
#pragma once

#include <vector>

#include "PageResults.h"

namespace duskmere {

// What finding a page's tables reads from its engine image: whether the page description looks
// for tables, the ruled grids, and the grid the table finder sees in each rectangle a table zone
// can take (the engine's table zones and the ruled grids). Measured on the thread that read the
// page, so the thread that takes the results only places the letters.
struct TableEvidence {
  struct Found {
    RECT bounds;  // TWIPS
    HRESULT hr;
    TableData table;
  };
  bool findsTables = false;
  std::vector<RECT> grids;  // TWIPS
  std::vector<Found> found;
};

class TableReading {
 public:
  // image: the page's engine image in collection sid, recognised by its layout.
  static TableEvidence Measure(int sid, void* image);
  // zones in TWIPS, letters in pixels of the image at dpiX x dpiY; evidence measured on the
  // page's engine image. Nothing changes where no table is found.
  static void Apply(int sid, void* image, const TableEvidence& evidence, LONG dpiX, LONG dpiY,
                    std::vector<ZoneData>& zones, std::vector<LetterData>& letters);
};

}  // namespace duskmere
