/*
 * Turns a page's user zones into rectangles for the recognition engine and brings the results back
 * to the page. Prepare copies the zones and fills two parallel lists, reads and targets, where
 * entry i of targets names the zone and cell that rectangle i belongs to. Read runs the engine on
 * the request alone, and Take passes either the layout or the measured tables to EngineResults.
 */
#include "ZoneReading.h"

#include <algorithm>

#include "EngineResults.h"
#include "Page.h"
#include "QuenbaseRecognition.h"

namespace duskmere {
namespace {

// An inch has 1440 twips, and adding 720 rounds to the nearest pixel: 1000 twips at 300 dpi give
// 300720 / 1440 = 208. The 64-bit product keeps large coordinates from overflowing.
LONG Pixels(LONG twips, LONG dpi) { return static_cast<LONG>((static_cast<int64_t>(twips) * dpi + 720) / 1440); }

RECT ToPixels(const RECT& r, LONG dpiX, LONG dpiY) {
  return RECT{Pixels(r.left, dpiX), Pixels(r.top, dpiY), Pixels(r.right, dpiX), Pixels(r.bottom, dpiY)};
}

// A cell without its ruling lines: a few pixels off each side of a cell large enough.
RECT Inside(RECT r) {
  constexpr LONG kRuling = 8;
  // Both sides must be over 32 pixels, so at least 17 remain after the cut; a smaller cell is read
  // with its lines.
  if (r.right - r.left > 4 * kRuling && r.bottom - r.top > 4 * kRuling)
    r = RECT{r.left + kRuling, r.top + kRuling, r.right - kRuling, r.bottom - kRuling};
  return r;
}

// The rectangles a zone is read by: its region's band rectangles, those of one column in
// bands that touch joined, so a column of text is read whole.
std::vector<RECT> ReadingRects(const Region& region) {
  std::vector<RECT> rects;
  for (const RECT& r : region.Rects()) {
    // Joins only equal columns that touch: (0,0,100,50) and (0,50,100,80) become (0,0,100,80). A
    // rectangle grows only downwards, so this relies on the bands coming from top to bottom.
    auto above = std::find_if(rects.begin(), rects.end(), [&](const RECT& a) {
      return a.left == r.left && a.right == r.right && a.bottom == r.top;
    });
    if (above != rects.end())
      above->bottom = r.bottom;
    else
      rects.push_back(r);
  }
  return rects;
}

}  // namespace

HRESULT ZoneReading::Recognize(Page* page, int sid, DM::HENGINEPAGE image) {
  Request request;
  HRESULT hr = Prepare(page, sid, image, request);
  if (SUCCEEDED(hr)) hr = Read(sid, request);
  return SUCCEEDED(hr) ? Take(page, request) : hr;
}

HRESULT ZoneReading::Prepare(Page* page, int sid, DM::HENGINEPAGE image, Request& request) {
  if (!image) return E_FAIL;
  request.image = static_cast<HPAGE>(image);
  ZoneLayout& layout = request.layout;
  page->ReadResults([&](PageResults& results) {
    for (const ZoneData& zone : results.zones[1]) layout.zones.push_back(zone.Clone());
    return S_OK;
  });
  request.byZones = !layout.zones.empty();
  if (!request.byZones) return S_OK;
  IMG_INFO info{};
  RECERR rc = kRecGetImgInfo(sid, request.image, quenbase::II_CURRENT, &info);
  if (rc < 0) return rc;
  // An image without a usable resolution is taken as 300 dpi.
  const LONG dpiX = info.DPIX > 0 ? info.DPIX : 300, dpiY = info.DPIY > 0 ? info.DPIY : 300;
  std::vector<REC_READZONE>& reads = request.reads;
  for (size_t z = 0; z < layout.zones.size(); ++z) {
    const ZoneData& zone = layout.zones[z];
    RECT bounds{};
    std::vector<RECT> rects;
    {
      // Bounds and rectangles are copied out under the shape's lock, so the conversion below runs
      // without it.
      std::lock_guard guard(zone.shape->lock);
      bounds = zone.shape->region.Bounds();
      if (!zone.table) rects = ReadingRects(zone.shape->region);
    }
    const auto index = static_cast<LONG>(z);
    if (!zone.table) {  // a zone of several rectangles read by each of them
      for (const RECT& rect : rects) {
        reads.push_back({ToPixels(rect, dpiX, dpiY), zone.type, zone.module, zone.filling, zone.filter});
        // Pushed together with the read to keep both lists aligned; -1 means no cell.
        layout.targets.emplace_back(index, -1);
      }
      continue;
    }
    for (const TableCellData& cell : zone.table->cells) {  // each cell read as a zone of its type
      const RECT rect = zone.table->CellRect(cell, bounds.left, bounds.top);
      reads.push_back({Inside(ToPixels(rect, dpiX, dpiY)), cell.type, zone.module, zone.filling, zone.filter});
      layout.targets.emplace_back(index, cell.id);
    }
  }
  return S_OK;
}

HRESULT ZoneReading::Read(int sid, Request& request) {
  const RECERR rc = request.byZones ? kRecRecognizeZonesW(sid, request.image, request.reads.data(),
                                                          static_cast<int>(request.reads.size()))
                                    : kRecRecognizeW(sid, request.image, nullptr);
  // Only negative codes are failures; a positive one goes on as success.
  if (rc < 0) return static_cast<HRESULT>(rc);
  if (!request.byZones) request.tables = TableReading::Measure(sid, request.image);
  return S_OK;
}

HRESULT ZoneReading::Take(Page* page, const Request& request) {
  return request.byZones ? EngineResults::Take(page, &request.layout) : EngineResults::Take(page, nullptr, &request.tables);
}

}  // namespace duskmere
