// One OCR zone of a page (read side), made by its collection COCRZones.
#pragma once

#include "ZoneBase.h"

class COCRZones;

class COCRZone : public CZoneBase<&CLSID_OCRZone, IOCRZone, &IID_IOCRZone, COCRZones, ZoneKind::OCR> {
 public:
  COCRZone();
  ~COCRZone();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(COCRZone)
  COM_INTERFACE_ENTRY(IOCRZone)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

 protected:
  HRESULT MakeTableCells(ITableCells** TableCells) override;
};
