// The help translation tables: sizes, the values they produce, and no dead rows.
#include <gtest/gtest.h>

#include <set>

#include "HelpMaps.h"
#include "Tavrelix.h"

namespace {

using namespace tav::help;

// The sets collapse duplicates, so comparing numbers.size() with the row count shows whether a
// number repeats. Rows whose help is -1 are only counted and leave no entry in values.
struct Shape {
  size_t withoutHelp = 0;
  std::set<int32_t> numbers, values;
};
Shape Measure(const HelpPair* map, size_t count) {
  Shape shape;
  for (size_t i = 0; i < count; ++i) {
    shape.numbers.insert(map[i].number);
    if (map[i].help == -1)
      ++shape.withoutHelp;
    else
      shape.values.insert(map[i].help);
  }
  return shape;
}

TEST(HelpMaps, TopicTableCoversEveryTopic) {
  const Shape topic = Measure(kTopicHelpMap, kTopicHelpCount);
  EXPECT_EQ(topic.numbers.size(), kTopicHelpCount);  // a repeated number would never be found
  // 20 rows without help and 66 distinct values mean at least 86 rows, and more if rows share a
  // value.
  EXPECT_EQ(topic.withoutHelp, 20u);
  EXPECT_EQ(topic.values.size(), 66u);
  // The set is ordered, so rbegin() gives the largest help value found in a row.
  EXPECT_EQ(*topic.values.rbegin(), HT_CMC_LAUNCHWITHDLG);
  EXPECT_EQ(FindHelp(kTopicHelpMap, kTopicHelpCount, 5120), HT_WFA_LOADIMGDLG);
  EXPECT_EQ(FindHelp(kTopicHelpMap, kTopicHelpCount, 5220), HT_WFA_ENHANCEIMGDLG);
  EXPECT_EQ(FindHelp(kTopicHelpMap, kTopicHelpCount, 1820), -1);
  EXPECT_EQ(FindHelp(kTopicHelpMap, kTopicHelpCount, 4242), -1);
}

TEST(HelpMaps, ContextTableEndsAtTheThumbnailView) {
  const Shape context = Measure(kContextHelpMap, kContextHelpCount);
  EXPECT_EQ(context.numbers.size(), kContextHelpCount);
  EXPECT_EQ(context.withoutHelp, 110u);
  EXPECT_EQ(context.values.size(), 483u);
  EXPECT_EQ(*context.values.rbegin(), HC_TVC_VIEW);
  EXPECT_EQ(HC_TVC_VIEW, 485);
  // 492 lies above 485, the table's largest value, so no row yields this constant.
  EXPECT_EQ(HC_TVC_EDIT_Paste, 492);
  EXPECT_EQ(FindHelp(kContextHelpMap, kContextHelpCount, 5082), HC_WFA_Next);
  EXPECT_EQ(FindHelp(kContextHelpMap, kContextHelpCount, 5090), -1);
  // Reads the last row by position, so appending a row with another number fails here.
  EXPECT_EQ(kContextHelpMap[kContextHelpCount - 1].number, 1301);
}

TEST(HelpMaps, CallerCodes) {
  const int32_t cases[][2] = {{5000, HLPC_WFA}, {5001, HLPC_WFW}, {100, HLPC_TEC}, {101, HLPC_IVC},
                              {102, HLPC_TVC},  {103, HLPC_DMC},  {104, HLPC_SPC}, {5002, HLPC_CMC},
                              {7, 7},           {-3, -3}};
  // Prints the input code, as one line serves ten cases; 7 and -3 must come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(TranslateCaller(c[0]), c[1]) << c[0];
}

}  // namespace
