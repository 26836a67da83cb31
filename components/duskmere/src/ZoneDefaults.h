// What a new zone takes from its document's settings collection: the default filling method,
// recognition module and character filter (as hub bits). Read once, outside the page's
// lock, and given to each zone made: zones the client adds, zones the real-time manager adds
// or finds, and the zones automatic zoning finds.
#pragma once

#include "PageResults.h"

namespace duskmere {

class ZoneDefaults {
 public:
  // The defaults of collection sid; a value out of its range gives the hub's own default.
  static ZoneDefaults Of(int sid);
  void ApplyTo(ZoneData& zone) const;

 private:
  LONG m_module = 1;   // RM_AUTO
  LONG m_filling = 1;  // FM_DEFAULT
  LONG m_filter = 0;   // FILTER_DEFAULT
};

}  // namespace duskmere
