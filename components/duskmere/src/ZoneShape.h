// A zone shape: the live shape of a zone (shared with it) or a free copy. A shape of a zone,
// and every copy made of it, knows the zone's page, so that QueryFault can check the page
// image's extent; only a live shape's changes are changes of the page.
#pragma once

#include "ComObject.h"
#include "DMZones.h"
#include "PageResults.h"

namespace duskmere {

class ZoneShape final : public TComObject<DM::IDMZoneShape> {
 public:
  using Interface = DM::IDMZoneShape;
  ZoneShape(SharedRegionPtr region, DM::IP<DM::IDMPage> page, bool live)
      : m_region(std::move(region)), m_page(std::move(page)), m_live(live) {}

  // The region of any shape (the hub's own, or read through the interface).
  static HRESULT RegionOf(DM::IDMZoneShape* shape, Region& region);

  STDMETHODIMP GetBoundingRect(RECT* rect) override;
  STDMETHODIMP GetRectCount(LONG* count) override;
  STDMETHODIMP GetRect(LONG index, RECT* rect) override;
  STDMETHODIMP GetPointCount(LONG* count) override;
  STDMETHODIMP GetPoint(LONG index, POINT* point) override;
  STDMETHODIMP Clone(DM::IP<DM::IDMZoneShape>* shape) override;
  STDMETHODIMP SetRect(const RECT* rect) override;
  STDMETHODIMP AddRect(RECT rect) override;
  STDMETHODIMP SubtractRect(RECT rect) override;
  STDMETHODIMP Offset(POINT by) override;
  STDMETHODIMP Scale(float factor) override;
  STDMETHODIMP QueryValid(LONG* valid) override;
  STDMETHODIMP QueryFault(LONG* fault) override;
  STDMETHODIMP QueryTableFault(LONG* fault) override;

 private:
  Region Copy();
  template <class F>
  HRESULT Change(F change);

  SharedRegionPtr m_region;
  DM::IP<DM::IDMPage> m_page;  // null for a shape of no page
  const bool m_live;           // the zone's own shape, not a copy
};

}  // namespace duskmere
