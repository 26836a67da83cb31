// One User zone of a page (read side), made by its collection CUserZones.
#pragma once

#include "ZoneBase.h"

class CUserZones;

class CUserZone : public CZoneBase<&CLSID_UserZone, IUserZone, &IID_IUserZone, CUserZones, ZoneKind::User> {
 public:
  CUserZone();
  ~CUserZone();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CUserZone)
  COM_INTERFACE_ENTRY(IUserZone)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
};
