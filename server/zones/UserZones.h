// The User zones of a page, a cached child of the page (CKitPage).
#pragma once

#include "UserZone.h"
#include "ZonesBase.h"

class CUserZones : public CZonesBase<&CLSID_UserZones, IUserZones, &IID_IUserZones, CUserZone, IUserZone, ZoneKind::User> {
 public:
  CUserZones();
  ~CUserZones();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CUserZones)
  COM_INTERFACE_ENTRY(IUserZones)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
};
