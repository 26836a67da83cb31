#include "UserZones.h"

#include "pages/Page.h"

CUserZones::CUserZones() {
  TAV_TRACE("CUserZones.CUserZones", "");
  TAV_INFO(" Return ", 0);
}

CUserZones::~CUserZones() {
  TAV_TRACE("CUserZones.~CUserZones", "");
  TAV_INFO(" Return ", 0);
}
