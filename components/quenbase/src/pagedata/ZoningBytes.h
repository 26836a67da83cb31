// The table and graphics bytes of the session's page description on a page read by its
// layout (DescriptionFindsTables, DescriptionFindsGraphics): without tables a table block is
// read as text; without graphics a picture block is left out (with the blanks found in it),
// or read as text when letters were found in it.
#pragma once

#include "PageResults.h"

namespace quenbase {

void ApplyZoningBytes(int sid, PageResults& results);

}  // namespace quenbase
