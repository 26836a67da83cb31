// A page read by its own layout, block by block: the layout is analysed once, on the
// page's recogniser, and a page of several blocks has them read on as many recognisers as
// the engine's recognition threads leave free, each block on the whole page, merged in
// reading order. Every block is read alike whichever recogniser reads it, so the letters,
// boxes and confidences do not depend on how many recognisers there were.
#pragma once

#include <string>

#include "RecognizerPool.h"

namespace quenbase {

// languages and userWords are those the page's lease was taken for.
RECERR ReadPageBlocks(const TessModuleEntry* entry, RecognizerPool::Lease& lease, const std::string& languages,
                      const std::string& userWords, const RecognitionRequest& request, PageResults& results);

}  // namespace quenbase
