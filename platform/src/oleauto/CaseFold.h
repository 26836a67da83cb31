// Simple (one code unit to one code unit) case folding for UTF-16 text.
#pragma once

#include "tav/types.h"

namespace tav::oleauto {

// The lower-case partner of c in the Latin, Greek and Cyrillic blocks and the full-width
// Latin letters; other code units are returned unchanged.
char16_t FoldCase(char16_t c);

}  // namespace tav::oleauto
