// Recognition of a hub page by its user zones: while the page has user zones they replace
// layout analysis. Each zone is read with its type, recognition module, filling method and
// filter, a table zone cell by cell; the OCR zones become copies of the user zones, and every
// letter is tied to its zone and, in a table, to its cell. A page without user zones is
// analysed and read whole. The recognise step calls this for every page.
#pragma once

#include "DMPages.h"

namespace duskmere {

class Page;

class ZoneReading {
 public:
  // The engine's failures as they are; E_FAIL for a page without image.
  static HRESULT Recognize(Page* page, int sid, DM::HENGINEPAGE image);
};

}  // namespace duskmere
