/*
 * Traces the OCR zone collection's lifetime; its zone handling comes from CZonesBase.
 */
#include "OCRZones.h"

#include "pages/Page.h"

COCRZones::COCRZones() {
  TAV_TRACE("COCRZones.COCRZones", "");
  TAV_INFO(" Return ", 0);
}

COCRZones::~COCRZones() {
  TAV_TRACE("COCRZones.~COCRZones", "");
  TAV_INFO(" Return ", 0);
}
