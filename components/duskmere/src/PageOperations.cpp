// The hub page's own operations: preprocessing, zone location, and form templates.
#include <chrono>
#include <cmath>
#include <sstream>

#include "Document.h"
#include "EngineResults.h"
#include "Page.h"
#include "Quenbase.h"
#include "ZoneFile.h"

namespace duskmere {
namespace {

// Rounds to the nearest whole number, halves away from zero: 1441 at 0.5 is 720.5 and becomes 721.
LONG Scaled(LONG value, double factor) { return static_cast<LONG>(std::lround(value * factor)); }

// The zones scaled about the page's origin.
void Scale(std::vector<ZoneData>& zones, double fx, double fy) {
  for (ZoneData& zone : zones) {
    std::vector<RECT> rects = zone.shape->region.Rects();
    // Each edge is scaled on its own from the origin, so two rectangles that share an edge still
    // share it afterwards.
    for (RECT& r : rects) r = RECT{Scaled(r.left, fx), Scaled(r.top, fy), Scaled(r.right, fx), Scaled(r.bottom, fy)};
    zone.shape->region.Assign(rects);
    if (!zone.table) continue;
    for (LONG& w : zone.table->widths) w = Scaled(w, fx);
    for (LONG& h : zone.table->heights) h = Scaled(h, fy);
  }
}

}  // namespace

HRESULT Page::CheckOpen() {
  DM::IP<DM::IDMDocument> owner = Owner();
  // Only a closed owner is refused; a page in no document passes.
  return owner && Document::From(owner.get())->Closed() ? DM::DM_E_DOCUMENTCLOSED : S_OK;
}

HRESULT Page::Preprocess(int sid) {
  if (HRESULT hr = CheckOpen(); FAILED(hr)) return hr;
  void* image = ImageHandle();
  if (!image) return E_FAIL;
  const auto started = std::chrono::steady_clock::now();
  RECERR rc = kRecPreprocessImg(sid, static_cast<HIMG>(image));
  if (rc < 0) return rc;
  SetPreprocessTime(std::chrono::steady_clock::now() - started);
  // The engine has now changed the image, so the old result goes and the state bit is set. The
  // event comes last, when both are done.
  ClearRecognition();
  Change(DM::DM_PS_PREPROCESSED, 0);
  ImageChanged();
  return S_OK;
}

STDMETHODIMP Page::ImagePreprocess() { return Preprocess(Sid()); }

// Layout analysis runs as a recognition of a private copy of the engine page, whose zones
// alone are kept.
STDMETHODIMP Page::LocateZones() {
  if (HRESULT hr = CheckOpen(); FAILED(hr)) return hr;
  void* image = ImageHandle();
  if (!image) return E_FAIL;
  const int sid = Sid();
  HIMG copy = nullptr;
  RECERR rc = kRecDuplicateImg(sid, static_cast<HIMG>(image), &copy);
  if (rc >= 0) rc = kRecRecognizeW(sid, copy, nullptr);
  // The zones are taken from the copy before it is freed. A failed duplication or recognition
  // skips that step, yet a copy that was made is still released.
  const HRESULT hr = rc < 0 ? static_cast<HRESULT>(rc) : EngineResults::TakeZones(this, copy);
  if (copy) kRecFreeImg(copy);
  return hr;
}

// Each user zone gets the filling method the engine sees in its bounds (a zone off the
// image keeps its own).
STDMETHODIMP Page::DetectFillingMethod() {
  if (HRESULT hr = CheckOpen(); FAILED(hr)) return hr;
  void* image = ImageHandle();
  if (!image) return E_FAIL;
  const int sid = Sid();
  IMG_INFO info{};
  RECERR rc = kRecGetImgInfo(sid, static_cast<HIMG>(image), quenbase::II_CURRENT, &info);
  if (rc < 0) return rc;
  const LONG dpiX = info.DPIX > 0 ? info.DPIX : 300, dpiY = info.DPIY > 0 ? info.DPIY : 300;
  // Twips are 1/1440 inch, and adding 720 rounds to the nearest pixel: 100 twips at 300 dpi give
  // 30720 / 1440 = 21, where plain division would give 20. The product is taken in 64 bits.
  auto pixels = [](LONG twips, LONG dpi) { return static_cast<LONG>((static_cast<int64_t>(twips) * dpi + 720) / 1440); };
  std::vector<std::pair<LONG, RECT>> zones;  // id and bounds in pixels
  // Ids and boxes are copied out first, so the engine runs outside ReadResults and without a
  // zone's lock. Ids are kept instead of pointers because the zone list may change in the
  // meantime.
  ReadResults([&](PageResults& results) {
    for (const ZoneData& zone : results.zones[1]) {
      std::lock_guard guard(zone.shape->lock);
      const RECT b = zone.shape->region.Bounds();
      zones.emplace_back(zone.id, RECT{pixels(b.left, dpiX), pixels(b.top, dpiY), pixels(b.right, dpiX), pixels(b.bottom, dpiY)});
    }
    return S_OK;
  });
  std::vector<std::pair<LONG, LONG>> methods;  // id and filling bit
  for (const auto& [id, box] : zones) {
    int method = 0;
    rc = kRecDetectFillingMethod(sid, static_cast<HIMG>(image), &box, &method);
    if (rc == quenbase::API_PARAMETER_ERR) continue;
    // Nothing has been stored yet, so a failure on one zone leaves the filling of every zone as it
    // was.
    if (rc < 0) return rc;
    // A zone keeps its filling as a single bit: method 3 is stored as 8.
    methods.emplace_back(id, LONG{1} << method);
  }
  return EditResults(
      [&](PageResults& results) {
        for (const auto& [id, bit] : methods)
          if (ZoneData* zone = results.Find(id)) zone->filling = bit;
        return S_OK;
      },
      true);
}

STDMETHODIMP Page::CreateFormTemplate() {
  if (HRESULT hr = CheckOpen(); FAILED(hr)) return hr;
  return ReadResults([&](PageResults& results) {
    m_formTemplate.clear();
    for (const ZoneData& zone : results.zones[1]) m_formTemplate.push_back(zone.Clone());
    // The flag is separate from the list because a template made from a page without user zones is
    // empty and still counts as one.
    m_hasFormTemplate = true;
    return S_OK;
  });
}

STDMETHODIMP Page::SaveFormTemplate(const OLECHAR* file) {
  if (!file || !*file) return E_INVALIDARG;
  if (HRESULT hr = CheckOpen(); FAILED(hr)) return hr;
  DM::DMImageInfo info{};
  const int sid = Sid();
  {
    std::lock_guard guard(m_lock);
    if (!m_image) return E_FAIL;
    HRESULT hr = m_image.Info(sid, &info);
    if (FAILED(hr)) return hr;
  }
  std::vector<ZoneData> zones;
  std::vector<std::u16string> fields;  // the form's field names go with its zones
  ReadResults([&](PageResults& results) {
    // A template made earlier wins over the current user zones. Zones and fields grow together,
    // with an empty name for a zone without a field, so equal positions belong together.
    for (const ZoneData& zone : m_hasFormTemplate ? m_formTemplate : results.zones[1]) {
      zones.push_back(zone.Clone());
      auto it = results.formFields.find(zone.id);
      fields.push_back(it == results.formFields.end() ? std::u16string() : it->second);
    }
    return S_OK;
  });
  std::ostringstream form;
  // Width and height are in pixels, so the resolution goes with them to make the size comparable
  // with a page scanned at another one.
  form << "FORM " << info.width << ' ' << info.height << ' ' << info.dpiX;
  return ZoneFile::Save(file, zones, &fields, form.str());
}

STDMETHODIMP Page::ApplyFormTemplate(const OLECHAR* file) {
  if (!file || !*file) return E_INVALIDARG;
  if (HRESULT hr = CheckOpen(); FAILED(hr)) return hr;
  std::vector<ZoneData> zones;
  std::vector<std::u16string> fields;
  std::string form;
  HRESULT hr = ZoneFile::Load(file, zones, &fields, &form);
  if (FAILED(hr)) return hr;
  RECT page{};
  if (!PageBounds(page)) return E_FAIL;
  std::istringstream words(form);
  LONG width = 0, height = 0, dpi = 0;
  // The form's size is turned into twips: 2480 pixels at 300 dpi are 11904, so a page 5952 wide
  // scales by 0.5. Without three positive numbers the zones are applied at their stored size.
  if (words >> width >> height >> dpi && width > 0 && height > 0 && dpi > 0) {
    const double formWidth = width * 1440.0 / dpi, formHeight = height * 1440.0 / dpi;
    Scale(zones, page.right / formWidth, page.bottom / formHeight);
  }
  // The zones go in first because the field names are keyed by the ids that the page's own zones
  // have afterwards.
  SetZoneList(1, std::move(zones));
  // The new zones in their order carry the template's field names.
  return EditResults(
      [&](PageResults& results) {
        for (size_t i = 0; i < fields.size() && i < results.zones[1].size(); ++i)
          if (!fields[i].empty()) results.formFields[results.zones[1][i].id] = std::move(fields[i]);
        return S_OK;
      },
      false);
}

}  // namespace duskmere
