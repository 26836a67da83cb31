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

class TableReading {
 public:
  // zones in TWIPS, letters in pixels of the image at dpiX x dpiY; image is the page's
  // engine image in collection sid. Nothing changes where no table is found.
  static void Apply(int sid, void* image, LONG dpiX, LONG dpiY, std::vector<ZoneData>& zones,
                    std::vector<LetterData>& letters);
};

}  // namespace duskmere
