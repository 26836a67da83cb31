// A page read by its own layout, part by part: the layout is analysed once (a tall page's
// while the page's recogniser starts, a short page's on that recogniser), and a page of
// several blocks, or of a block of many lines, has its parts (blocks, and bands of whole
// lines of long blocks) read on as many recognisers as the engine's recognition threads leave
// free, merged in reading order into one zone per block. The parts depend on the page alone
// and every part is read alike whichever recogniser reads it, so the letters, boxes and
// confidences do not depend on how many recognisers there were. Helpers take their
// recognisers while the layout is analysed, so that starting them overlaps it.
#pragma once

#include <string>

#include "RecognizerPool.h"

namespace quenbase {

// The page's recognisers are taken for languages and userWords.
RECERR ReadPageBlocks(const TessModuleEntry* entry, const std::string& languages, const std::string& userWords,
                      const RecognitionRequest& request, PageResults& results);

}  // namespace quenbase
