/*
 * Traces the creation and destruction of a Background zone, whose zone behaviour is inherited from
 * CZoneBase.
 */
#include "BackgroundZone.h"

#include "BackgroundZones.h"

CBackgroundZone::CBackgroundZone() {
  TAV_TRACE("CBackgroundZone.CBackgroundZone", "");
  TAV_INFO(" Return ", 0);
}

CBackgroundZone::~CBackgroundZone() {
  TAV_TRACE("CBackgroundZone.~CBackgroundZone", "");
  TAV_INFO(" Return ", 0);
}
