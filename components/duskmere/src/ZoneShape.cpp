/*
 * Reads and changes a region that a zone and several shape objects can share. Queries work on a
 * copy taken under the region's lock, while changes go through Change, which edits in place and,
 * for a live shape, then tells the page. GetRect and GetPoint take a fresh copy on each call, so
 * an index holds only as long as nobody changes the region in between.
 */
#include "ZoneShape.h"

#include "Page.h"

namespace duskmere {

Region ZoneShape::Copy() {
  std::lock_guard guard(m_region->lock);
  return m_region->region;
}

template <class F>
HRESULT ZoneShape::Change(F change) {
  {
    // The block releases the region's lock before the page is called. Zones::LocateCells takes
    // this lock inside ReadResults, so holding it across EditResults would reverse the order and
    // could deadlock.
    std::lock_guard guard(m_region->lock);
    change(m_region->region);
  }
  // The edit is empty because the region has already changed; the call lets the page see an edit,
  // with the flag that Zones::Edit passes for the user list.
  if (m_page && m_live) Page::From(m_page.get())->EditResults([](PageResults&) { return S_OK; }, true);
  return S_OK;
}

HRESULT ZoneShape::RegionOf(DM::IDMZoneShape* shape, Region& region) {
  if (!shape) return E_POINTER;
  LONG count = 0;
  HRESULT hr = shape->GetRectCount(&count);
  std::vector<RECT> rects;
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    RECT r{};
    hr = shape->GetRect(i, &r);
    rects.push_back(r);
  }
  // Assigned only when every rectangle was read, so a failure leaves the caller's region as it
  // was.
  if (SUCCEEDED(hr)) region.Assign(rects);
  return hr;
}

STDMETHODIMP ZoneShape::GetBoundingRect(RECT* rect) {
  if (!rect) return E_POINTER;
  *rect = Copy().Bounds();
  return S_OK;
}

STDMETHODIMP ZoneShape::GetRectCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(Copy().Rects().size());
  return S_OK;
}

STDMETHODIMP ZoneShape::GetRect(LONG index, RECT* rect) {
  if (!rect) return E_POINTER;
  Region region = Copy();
  if (index < 0 || static_cast<size_t>(index) >= region.Rects().size()) return DISP_E_BADINDEX;
  *rect = region.Rects()[static_cast<size_t>(index)];
  return S_OK;
}

STDMETHODIMP ZoneShape::GetPointCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(Copy().Outline().size());
  return S_OK;
}

STDMETHODIMP ZoneShape::GetPoint(LONG index, POINT* point) {
  if (!point) return E_POINTER;
  std::vector<POINT> points = Copy().Outline();
  if (index < 0 || static_cast<size_t>(index) >= points.size()) return DISP_E_BADINDEX;
  *point = points[static_cast<size_t>(index)];
  return S_OK;
}

STDMETHODIMP ZoneShape::Clone(DM::IP<DM::IDMZoneShape>* shape) {
  if (!shape) return E_POINTER;
  // A new SharedRegion cuts the tie to the zone, so changes of the copy stay in the copy.
  auto region = std::make_shared<SharedRegion>();
  region->region = Copy();
  *shape = MakeObject<ZoneShape>(region, m_page, false);  // a copy still knows its page (QueryFault)
  return *shape ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ZoneShape::SetRect(const RECT* rect) {
  if (!rect) return E_POINTER;
  return Change([&](Region& r) { r.Set(*rect); });
}

STDMETHODIMP ZoneShape::AddRect(RECT rect) {
  return Change([&](Region& r) { r.Add(rect); });
}

STDMETHODIMP ZoneShape::SubtractRect(RECT rect) {
  return Change([&](Region& r) { r.Subtract(rect); });
}

STDMETHODIMP ZoneShape::Offset(POINT by) {
  return Change([&](Region& r) { r.Offset(by.x, by.y); });
}

STDMETHODIMP ZoneShape::Scale(float factor) {
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if (!(factor > 0)) return E_INVALIDARG;
  return Change([&](Region& r) { r.Scale(factor); });
}

STDMETHODIMP ZoneShape::QueryValid(LONG* valid) {
  if (!valid) return E_POINTER;
  *valid = Copy().Connected() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP ZoneShape::QueryFault(LONG* fault) {
  if (!fault) return E_POINTER;
  *fault = 0;
  RECT page{};
  // Without a page, or without bounds to compare with, no fault is reported.
  if (!m_page || !Page::From(m_page.get())->PageBounds(page)) return S_OK;
  const Region region = Copy();  // kept alive while its rectangles are walked
  for (const RECT& r : region.Rects())
    if (r.left < page.left || r.top < page.top || r.right > page.right || r.bottom > page.bottom) *fault = 1;
  return S_OK;
}

// A table passes only with exactly one rectangle, so an empty region is a fault too.
STDMETHODIMP ZoneShape::QueryTableFault(LONG* fault) {
  if (!fault) return E_POINTER;
  *fault = Copy().Rects().size() == 1 ? 0 : 1;
  return S_OK;
}

}  // namespace duskmere
