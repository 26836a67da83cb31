// The OCR zones of a page, a cached child of the page (CKitPage).
#pragma once

#include "OCRZone.h"
#include "ZonesBase.h"

class COCRZones : public CZonesBase<&CLSID_OCRZones, IOCRZones, &IID_IOCRZones, COCRZone, IOCRZone, ZoneKind::OCR> {
 public:
  COCRZones();
  ~COCRZones();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(COCRZones)
  COM_INTERFACE_ENTRY(IOCRZones)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
};
