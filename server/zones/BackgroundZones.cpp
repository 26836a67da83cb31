/*
 * Traces the creation and destruction of the Background zone collection, whose zone handling is
 * inherited from CZonesBase.
 */
#include "BackgroundZones.h"

#include "pages/Page.h"

CBackgroundZones::CBackgroundZones() {
  TAV_TRACE("CBackgroundZones.CBackgroundZones", "");
  TAV_INFO(" Return ", 0);
}

CBackgroundZones::~CBackgroundZones() {
  TAV_TRACE("CBackgroundZones.~CBackgroundZones", "");
  TAV_INFO(" Return ", 0);
}
