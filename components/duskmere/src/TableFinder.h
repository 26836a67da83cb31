// Finds the grid of a table zone in the page image: ruling lines inside the zone's bounds
// (horizontal and vertical runs of at least 40 pixels after a morphological opening) give
// the column and row boundaries; where a line is missing between two grid positions their
// cells are one.
#pragma once

#include "PageResults.h"

namespace duskmere {

class TableFinder {
 public:
  // bounds: the zone's bounding rectangle in TWIPS; image: the page's engine image in
  // collection sid. DOCUMENT_ZOP_ERR when the zone lies outside the image or is too small.
  static HRESULT Find(int sid, void* image, const RECT& bounds, TableData& table);
};

}  // namespace duskmere
