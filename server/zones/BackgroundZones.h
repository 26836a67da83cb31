// The Background zones of a page, a cached child of the page (CKitPage).
#pragma once

#include "BackgroundZone.h"
#include "ZonesBase.h"

class CBackgroundZones : public CZonesBase<&CLSID_BackgroundZones, IBackgroundZones, &IID_IBackgroundZones, CBackgroundZone, IBackgroundZone, ZoneKind::Background> {
 public:
  CBackgroundZones();
  ~CBackgroundZones();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CBackgroundZones)
  COM_INTERFACE_ENTRY(IBackgroundZones)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
};
