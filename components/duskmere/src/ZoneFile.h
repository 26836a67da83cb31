// The zone file: a zone list as UTF-8 text. First line "TAVRELIX-ZONES 1", then per zone a
// line "zone <type> <module> <filling> <filter> <flags> "<section>"" ('"' and '\' escaped by
// '\') followed by its "rect l t r b" lines (TWIPS) and, for tables, "grid <cols> <rows>",
// "colw ...", "rowh ...", "border <table> <cell>" and one "cell c0 c1 r0 r1 type" per cell, and
// "field "<name>"" for a zone with a form field name. Unknown lines are skipped.
#pragma once

#include <string>
#include <vector>

#include "PageResults.h"

namespace duskmere {

class ZoneFile {
 public:
  // fields: the form field name of each zone (by position; empty for none), or null.
  static HRESULT Save(const std::u16string& path, const std::vector<ZoneData>& zones,
                      const std::vector<std::u16string>* fields = nullptr);
  // HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for a file of another kind or a bad value; the
  // outputs are written only on success.
  static HRESULT Load(const std::u16string& path, std::vector<ZoneData>& zones,
                      std::vector<std::u16string>* fields = nullptr);
};

}  // namespace duskmere
