// The parts of a block of a page's layout to read one by one: a block of many lines is cut
// into bands of whole lines, in the gaps between them, so that its reading spreads over
// several recognisers. The cut depends on the block's lines alone.
#pragma once

#include <utility>
#include <vector>

#include "TessModuleEntry.h"

namespace quenbase {

// A block is cut into bands of at least this many lines (and fewer than twice as many).
inline constexpr size_t kBandLines = 5;

// Appends the parts of the block (its index in the layout's blocks), given the rows its text
// lines span (top, bottom), in reading order.
void AddBlockParts(const REC_ZONE& block, int32_t index, const std::vector<std::pair<int32_t, int32_t>>& lines,
                   std::vector<LayoutPart>& parts);

}  // namespace quenbase
