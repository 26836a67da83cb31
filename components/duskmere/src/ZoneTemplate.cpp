/*
 * Moves user zones between a page and a zone file, pairing zones and form field names by position
 * and doing the file work outside the page callbacks, so that Apply touches the page only after a
 * successful load.
 */
#include "ZoneTemplate.h"

#include "Page.h"
#include "ZoneFile.h"

namespace duskmere {

HRESULT ZoneTemplate::Save(Page& page, const std::u16string& path) {
  std::vector<ZoneData> zones;
  std::vector<std::u16string> fields;
  page.ReadResults([&](PageResults& results) {
    for (const ZoneData& zone : results.zones[1]) {
      zones.push_back(zone.Clone());
      auto it = results.formFields.find(zone.id);
      fields.push_back(it == results.formFields.end() ? std::u16string() : it->second);
    }
    return S_OK;
  });
  return ZoneFile::Save(path, zones, &fields);
}

HRESULT ZoneTemplate::Apply(Page& page, const std::u16string& path) {
  std::vector<ZoneData> zones;
  std::vector<std::u16string> fields;
  HRESULT hr = ZoneFile::Load(path, zones, &fields);
  if (FAILED(hr)) return hr;
  return page.EditResults(
      [&](PageResults& results) {
        // Must come before the new list is assigned, which would otherwise overwrite the old
        // zones.
        results.keptUserZones = std::move(results.zones[1]);
        for (size_t i = 0; i < zones.size(); ++i) {
          // Form fields are keyed by zone id, so the new id has to exist before the name is
          // stored.
          zones[i].id = results.NewZoneId();
          if (!fields[i].empty()) results.formFields[zones[i].id] = std::move(fields[i]);
        }
        results.zones[1] = std::move(zones);
        return S_OK;
      },
      true);
}

}  // namespace duskmere
