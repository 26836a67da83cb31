// The hub page of a zone or zone collection, and the conversion between the pixels of the
// interfaces and the TWIPS of the hub. The resolution of the page image is fetched on every
// conversion, so a page whose image changes resolution converts with the new one at once.
#pragma once

#include "DMZones.h"
#include "Tavrelix.h"

// The zone list a zone or collection stands for.
enum class ZoneKind { OCR, User, Background };

class CZoneConversion {
 public:
  // The page's hub zone list of a kind; the hub's result unchanged.
  HRESULT GetZoneList(ZoneKind kind, DM::IP<DM::IDMZones>* zones) const;

  // In place; the hub's failure leaves the value as it was. Rectangles convert their edges
  // and take Width and Height from the converted edges.
  HRESULT PixToTWIPS(TAVRRECT* rect) const;
  HRESULT PixToTWIPS(TAVRPOINT* point) const;
  HRESULT TWIPSToPix(TAVRRECT* rect) const;
  HRESULT TWIPSToPix(TAVRPOINT* point) const;

  // The scalar conversions (truncate(v * 1440 / dpi + 0.5), 0 for a dpi of 0, and back).
  static LONG ToTWIPS(LONG pixels, LONG dpi);
  static LONG ToPixels(LONG twips, LONG dpi);

  DM::IP<DM::IDMPage> m_Page;

 private:
  HRESULT Resolution(LONG* dpiX, LONG* dpiY) const;
  template <class Convert>
  HRESULT ConvertRect(const char* method, TAVRRECT* rect, Convert convert) const;
  template <class Convert>
  HRESULT ConvertPoint(const char* method, TAVRPOINT* point, Convert convert) const;
};
