// What reading a page by its own layout takes from a session's settings, and the symbols put
// in place of the letters the recogniser could not read.
#pragma once

#include "TessModuleEntry.h"

namespace quenbase {

// Letters below this confidence (0-100) are rejected.
inline constexpr int32_t kRejectionConfidence = 50;

PageReadingOptions PageReadingOf(int sid);

// Rejected letters of a page read by its layout take the session's rejection symbol, letters without a code its missing
// symbol; a symbol 0 keeps the letters as read. Their guesses stay.
void PutRejectionSymbols(int sid, PageResults& results);

}  // namespace quenbase
