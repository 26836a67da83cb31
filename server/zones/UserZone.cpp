#include "UserZone.h"

#include "UserZones.h"

CUserZone::CUserZone() {
  TAV_TRACE("CUserZone.CUserZone", "");
  TAV_INFO(" Return ", 0);
}

CUserZone::~CUserZone() {
  TAV_TRACE("CUserZone.~CUserZone", "");
  TAV_INFO(" Return ", 0);
}
