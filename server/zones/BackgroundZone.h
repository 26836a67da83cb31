// One Background zone of a page (read side), made by its collection CBackgroundZones.
#pragma once

#include "ZoneBase.h"

class CBackgroundZones;

class CBackgroundZone : public CZoneBase<&CLSID_BackgroundZone, IBackgroundZone, &IID_IBackgroundZone, CBackgroundZones, ZoneKind::Background> {
 public:
  CBackgroundZone();
  ~CBackgroundZone();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CBackgroundZone)
  COM_INTERFACE_ENTRY(IBackgroundZone)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
};
