// The bands of lines a block of the layout is read in (the recognition module's
// AddBlockParts, on made-up lines): whole lines only, cut in clear gaps.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "LineBands.h"

namespace {

using namespace quenbase;
using Lines = std::vector<std::pair<int32_t, int32_t>>;

// count lines 30 high, 50 apart, from row 100.
Lines EvenLines(size_t count) {
  Lines lines;
  for (size_t i = 0; i < count; ++i) lines.emplace_back(100 + 50 * static_cast<int32_t>(i), 130 + 50 * static_cast<int32_t>(i));
  return lines;
}

REC_ZONE Block(const Lines& lines, int32_t type = WT_FLOW) {
  return REC_ZONE{RECT{40, lines.front().first, 900, lines.back().second}, type, 0, 0};
}

std::vector<LayoutPart> Parts(const Lines& lines, int32_t type = WT_FLOW) {
  std::vector<LayoutPart> parts;
  AddBlockParts(Block(lines, type), 3, lines, parts);
  return parts;
}

// The rows of the parts, in order.
std::vector<std::pair<int32_t, int32_t>> Rows(const std::vector<LayoutPart>& parts) {
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (const LayoutPart& part : parts) rows.emplace_back(part.top, part.bottom);
  return rows;
}

TEST(LineBands, AShortBlockOrVerticalTextIsOnePart) {
  for (const auto& [lines, type] : {std::pair{EvenLines(1), WT_FLOW}, std::pair{EvenLines(2 * kBandLines - 1), WT_FLOW},
                                    std::pair{EvenLines(40), WT_VERTTEXT}}) {
    const std::vector<LayoutPart> parts = Parts(lines, type);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].block, 3);
    EXPECT_EQ(parts[0].top, lines.front().first);
    EXPECT_EQ(parts[0].bottom, lines.back().second);
    EXPECT_TRUE(parts[0].first && parts[0].last);
  }
}

TEST(LineBands, ALongBlockIsCutInTheGapsIntoEvenBands) {
  const std::vector<LayoutPart> parts = Parts(EvenLines(23));  // four bands of five or six lines
  EXPECT_EQ(Rows(parts), (std::vector<std::pair<int32_t, int32_t>>{{100, 340}, {340, 640}, {640, 940}, {940, 1230}}));
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].first, i == 0);
    EXPECT_EQ(parts[i].last, i + 1 == parts.size());
  }
}

// Lines whose boxes meet or overlap (skewed text, a tall letter) are never cut apart: the cut
// moves down to the next clear gap, and a block without one stays whole.
TEST(LineBands, TouchingLinesAreNeverCutApart) {
  Lines lines = EvenLines(12);
  lines[5].second = lines[6].first;        // line 6 reaches down to line 7
  lines[7].first = lines[5].second - 10;  // line 8 reaches up into line 6
  EXPECT_EQ(Rows(Parts(lines)), (std::vector<std::pair<int32_t, int32_t>>{{100, 490}, {490, 680}}));
  Lines skewed = EvenLines(12);
  for (size_t i = 0; i + 1 < skewed.size(); ++i) skewed[i].second = skewed[i + 1].first + 5;
  EXPECT_EQ(Parts(skewed).size(), 1u);
}

}  // namespace
