// Bands of whole lines of a block.
#include "LineBands.h"

#include <algorithm>
#include <limits>

namespace quenbase {

void AddBlockParts(const REC_ZONE& block, int32_t index, const std::vector<std::pair<int32_t, int32_t>>& lines,
                   std::vector<LayoutPart>& parts) {
  LayoutPart part{index, block.box.top, block.box.bottom, true, true};
  const size_t bands = block.type == WT_FLOW ? lines.size() / kBandLines : 0;
  if (bands < 2) {
    parts.push_back(part);
    return;
  }
  // A cut before line i passes below every line before it and above every line from it on.
  std::vector<int32_t> bottomBefore(lines.size() + 1, std::numeric_limits<int32_t>::min());
  std::vector<int32_t> topFrom(lines.size() + 1, std::numeric_limits<int32_t>::max());
  for (size_t i = 0; i < lines.size(); ++i) bottomBefore[i + 1] = std::max(bottomBefore[i], lines[i].second);
  for (size_t i = lines.size(); i-- > 0;) topFrom[i] = std::min(topFrom[i + 1], lines[i].first);
  size_t first = 0;  // the current band's first line
  for (size_t band = 1; band < bands; ++band) {
    // An even share of the lines, or as many more as it takes to reach a clear gap.
    size_t cut = std::max(first + 1, lines.size() * band / bands);
    while (cut < lines.size() && topFrom[cut] <= bottomBefore[cut]) ++cut;
    if (cut >= lines.size()) break;
    part.bottom = bottomBefore[cut] + (topFrom[cut] - bottomBefore[cut]) / 2;
    part.last = false;
    parts.push_back(part);
    part = LayoutPart{index, part.bottom, block.box.bottom, false, true};
    first = cut;
  }
  parts.push_back(part);
}

}  // namespace quenbase
