// Zone templates: a page's user zones, with their form field names, as a zone file (ZoneFile),
// and such a file put in place of a page's user zones. Applying keeps the set it replaces for
// IDMPage::RestoreUserZones; a file that does not exist or does not parse leaves the page as
// it was. IDMZones::SaveZoneFile and LoadZoneFile of a user list come here.
#pragma once

#include <string>

#include "DMZones.h"

namespace duskmere {

class Page;

class ZoneTemplate {
 public:
  static HRESULT Save(Page& page, const std::u16string& path);
  // The zones read get new ids of the page; S_OK also for a file without zones (the page then
  // has none).
  static HRESULT Apply(Page& page, const std::u16string& path);
};

}  // namespace duskmere
