#include "OCRZone.h"

#include "OCRZones.h"

COCRZone::COCRZone() {
  TAV_TRACE("COCRZone.COCRZone", "");
  TAV_INFO(" Return ", 0);
}

COCRZone::~COCRZone() {
  TAV_TRACE("COCRZone.~COCRZone", "");
  TAV_INFO(" Return ", 0);
}
