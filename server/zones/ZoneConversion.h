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
  // The value may lie beyond 32 bits (a rectangle's far edge); the result is held to them.
  static LONG ToTWIPS(int64_t pixels, LONG dpi);
  static LONG ToPixels(int64_t twips, LONG dpi);

  // One length of a table (horizontal: with the horizontal resolution), in place, traced as
  // "TableCells.PixToTWIPS" / "TableCells.TWIPSToPix".
  HRESULT LengthToTWIPS(LONG* length, bool horizontal) const;
  HRESULT LengthToPix(LONG* length, bool horizontal) const;

  // The page image's resolutions.
  HRESULT Resolution(LONG* dpiX, LONG* dpiY) const;

  // A zone that can hold a table, by identifier: the user list is searched first, then the
  // OCR list (list: the list it was looked up in last). S_OK only when found.
  HRESULT FindTableZone(LONG id, DM::IP<DM::IDMZones>* list, DM::IP<DM::IDMZone>* zone) const;

  DM::IP<DM::IDMPage> m_Page;

 private:
  template <class Convert>
  HRESULT ConvertLength(const char* method, LONG* length, bool horizontal, Convert convert) const;
  template <class Convert>
  HRESULT ConvertRect(const char* method, TAVRRECT* rect, Convert convert) const;
  template <class Convert>
  HRESULT ConvertPoint(const char* method, TAVRPOINT* point, Convert convert) const;
};
