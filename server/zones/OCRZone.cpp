/*
 * Traces an OCR zone's lifetime and makes its table cells through CTableCells, with this zone
 * passed as owner.
 */
#include "OCRZone.h"

#include "OCRZones.h"
#include "TableCells.h"

COCRZone::COCRZone() {
  TAV_TRACE("COCRZone.COCRZone", "");
  TAV_INFO(" Return ", 0);
}

COCRZone::~COCRZone() {
  TAV_TRACE("COCRZone.~COCRZone", "");
  TAV_INFO(" Return ", 0);
}

HRESULT COCRZone::MakeTableCells(ITableCells** TableCells) { return CTableCells<COCRZone>::Make(this, TableCells); }
