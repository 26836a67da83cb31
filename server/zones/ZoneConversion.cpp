/*
 * Converts rectangles, points and lengths between pixels and TWIPS, and looks up zone lists and
 * zones on the hub page. The public conversions hand a trace name and one of the two scalar
 * functions to a shared template, which checks the pointer, asks Resolution for both resolutions
 * and writes the result in place. Everything depends on m_Page: while it is empty, GetZoneList and
 * Resolution answer E_FAIL and no value is changed. FindTableZone builds on GetZoneList, trying
 * one list after the other.
 */
#include "ZoneConversion.h"

#include <limits>

#include "core/FuncTrace.h"

namespace {

// Truncation toward zero, held to the 32-bit range (a far coordinate must not overflow).
LONG Truncate(double value) {
  constexpr double kLow = std::numeric_limits<LONG>::min(), kHigh = std::numeric_limits<LONG>::max();
  // Negated so that a NaN also lands on the minimum; the cast below then sees only values inside
  // the range, since casting one outside it is undefined.
  if (!(value > kLow)) return std::numeric_limits<LONG>::min();
  if (value >= kHigh) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(value);
}

}  // namespace

HRESULT CZoneConversion::GetZoneList(ZoneKind kind, DM::IP<DM::IDMZones>* zones) const {
  if (!m_Page) return E_FAIL;
  switch (kind) {
    case ZoneKind::OCR:
      return m_Page->GetOCRZones(zones);
    case ZoneKind::User:
      return m_Page->GetUserZones(zones);
    case ZoneKind::Background:
      break;
  }
  return m_Page->GetBackgroundZones(zones);
}

LONG CZoneConversion::ToTWIPS(int64_t pixels, LONG dpi) {
  // A zero divisor would give an infinity or a NaN, which Truncate would turn into a range limit.
  if (dpi == 0) return 0;
  // The half rounds a positive result to the nearest unit: 7 pixels at 300 dpi are 33.6, plus 0.5
  // is 34.1, giving 34.
  return Truncate(static_cast<double>(pixels) * 1440.0 / dpi + 0.5);
}

LONG CZoneConversion::ToPixels(int64_t twips, LONG dpi) {
  // No zero check is needed: a dpi of 0 leaves 0.5, which truncates to 0.
  return Truncate(static_cast<double>(twips) * dpi / 1440.0 + 0.5);
}

HRESULT CZoneConversion::Resolution(LONG* dpiX, LONG* dpiY) const {
  if (!m_Page) return E_FAIL;
  DM::IP<DM::IDMImage> image;
  HRESULT hr = m_Page->GetImage(2, &image);
  if (FAILED(hr)) return hr;
  // Success without an image counts as failure, and the outputs are written only once GetInfo has
  // succeeded.
  if (!image) return E_FAIL;
  DM::DMImageInfo info{};
  hr = image->GetInfo(&info);
  if (FAILED(hr)) return hr;
  *dpiX = info.dpiX;
  *dpiY = info.dpiY;
  return hr;
}

template <class Convert>
HRESULT CZoneConversion::ConvertRect(const char* method, TAVRRECT* rect, Convert convert) const {
  if (!rect) return E_POINTER;
  TAV_RECORD(morlisk::kValue, method, ": Input values <prc->left = ", rect->left, "> <prc->top = ", rect->top,
             "> <prc->width = ", rect->Width, "> <prc->height = ", rect->Height, ">");
  LONG dpiX = 0, dpiY = 0;
  const HRESULT hr = Resolution(&dpiX, &dpiY);
  if (FAILED(hr)) return hr;
  // Edges in 64 bits: a client's left + Width may not fit 32.
  const int64_t right = static_cast<int64_t>(rect->left) + rect->Width;
  const int64_t bottom = static_cast<int64_t>(rect->top) + rect->Height;
  const LONG left = convert(rect->left, dpiX), top = convert(rect->top, dpiY);
  // Converting edges keeps neighbours touching. At 200 dpi, left 2 and Width 1 give edges 14 and
  // 22, so Width 8; converted alone it would be 7, short of the neighbour starting at 22.
  const LONG newRight = convert(right, dpiX), newBottom = convert(bottom, dpiY);
  rect->left = left;
  rect->top = top;
  // Two 32-bit edges can lie further apart than 32 bits hold, so the difference is taken in 64 and
  // then clamped.
  rect->Width = Truncate(static_cast<double>(static_cast<int64_t>(newRight) - left));
  rect->Height = Truncate(static_cast<double>(static_cast<int64_t>(newBottom) - top));
  TAV_RECORD(morlisk::kValue, method, ": Output values <prc->left = ", rect->left, "> <prc->top = ", rect->top,
             "> <prc->width = ", rect->Width, "> <prc->height = ", rect->Height, ">");
  return hr;
}

template <class Convert>
HRESULT CZoneConversion::ConvertPoint(const char* method, TAVRPOINT* point, Convert convert) const {
  if (!point) return E_POINTER;
  TAV_RECORD(morlisk::kValue, method, ": Input values <ppt->x = ", point->x, "> <ppt->y = ", point->y, ">");
  LONG dpiX = 0, dpiY = 0;
  const HRESULT hr = Resolution(&dpiX, &dpiY);
  if (FAILED(hr)) return hr;
  point->x = convert(point->x, dpiX);
  point->y = convert(point->y, dpiY);
  TAV_RECORD(morlisk::kValue, method, ": Output values <ppt->x = ", point->x, "> <ppt->y = ", point->y, ">");
  return hr;
}

HRESULT CZoneConversion::PixToTWIPS(TAVRRECT* rect) const {
  return ConvertRect("CZoneConversion.PixToTWIPS", rect, &CZoneConversion::ToTWIPS);
}
HRESULT CZoneConversion::PixToTWIPS(TAVRPOINT* point) const {
  return ConvertPoint("CZoneConversion.PixToTWIPS", point, &CZoneConversion::ToTWIPS);
}
HRESULT CZoneConversion::TWIPSToPix(TAVRRECT* rect) const {
  return ConvertRect("CZoneConversion.TWIPSToPix", rect, &CZoneConversion::ToPixels);
}
HRESULT CZoneConversion::TWIPSToPix(TAVRPOINT* point) const {
  return ConvertPoint("CZoneConversion.TWIPSToPix", point, &CZoneConversion::ToPixels);
}

// A length has no position, so its result can differ by a unit from the Width that ConvertRect
// derives from edges.
template <class Convert>
HRESULT CZoneConversion::ConvertLength(const char* method, LONG* length, bool horizontal, Convert convert) const {
  if (!length) return E_POINTER;
  TAV_RECORD(morlisk::kValue, method, ": Input values <l = ", *length, "> <bHorz = ", horizontal ? 1 : 0, ">");
  LONG dpiX = 0, dpiY = 0;
  const HRESULT hr = Resolution(&dpiX, &dpiY);
  if (FAILED(hr)) return hr;
  *length = convert(*length, horizontal ? dpiX : dpiY);
  TAV_RECORD(morlisk::kValue, method, ": Output values <l = ", *length, "> <bHorz = ", horizontal ? 1 : 0, ">");
  return hr;
}

HRESULT CZoneConversion::LengthToTWIPS(LONG* length, bool horizontal) const {
  return ConvertLength("TableCells.PixToTWIPS", length, horizontal, &CZoneConversion::ToTWIPS);
}
HRESULT CZoneConversion::LengthToPix(LONG* length, bool horizontal) const {
  return ConvertLength("TableCells.TWIPSToPix", length, horizontal, &CZoneConversion::ToPixels);
}

HRESULT CZoneConversion::FindTableZone(LONG id, DM::IP<DM::IDMZones>* list, DM::IP<DM::IDMZone>* zone) const {
  HRESULT hr = S_FALSE;
  for (ZoneKind kind : {ZoneKind::User, ZoneKind::OCR}) {
    // Empties what the previous pass left, so that the null checks below judge this list's answers
    // alone.
    list->clear();
    zone->clear();
    hr = GetZoneList(kind, list);
    if (SUCCEEDED(hr)) hr = *list ? (*list)->ItemByUniqueID(id, zone) : E_FAIL;
    // S_OK without a zone becomes a failure, which sends the search on to the next list.
    if (hr == S_OK && !*zone) hr = E_FAIL;
    if (hr == S_OK) return hr;
  }
  // Each pass overwrites hr, so this is the OCR list's answer; it may be S_FALSE, which SUCCEEDED
  // accepts, so compare with S_OK.
  return hr;
}
