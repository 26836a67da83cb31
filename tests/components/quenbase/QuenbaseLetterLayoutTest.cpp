// The final order of a page's letters (the recognition module's LetterLayout, tested on
// made-up letters): spaces between words, tabs, leader runs, zone ranges, end of page.
#include <gtest/gtest.h>

#include <string>

#include "LetterLayout.h"

namespace {

using namespace quenbase;

// A word of letters 20 pixels wide and 30 high, 2 apart, starting at left.
void AddWord(LetterLayout& layout, const std::string& text, int left, int line, int zone, int top = 100) {
  for (size_t i = 0; i < text.size(); ++i) {
    REC_LETTERITEM letter{};
    letter.info.left = left + static_cast<int32_t>(i) * 22;
    letter.info.top = top;
    letter.info.width = 20;
    letter.info.height = 30;
    letter.info.base = 25;
    letter.info.code = text[i];
    letter.info.confidence = 90 - static_cast<int32_t>(i);
    letter.zone = zone;
    if (i + 1 == text.size()) letter.info.dataBits = kLetterEndOfWord;
    layout.Add(letter, line);
  }
}

std::string Codes(const PageResults& results) {
  std::string codes;
  for (const REC_LETTERITEM& l : results.letters) codes += static_cast<char>(l.info.code);
  return codes;
}

TEST(LetterLayoutTest, SpacesTabsAndLeadersBetweenAndInsideWords) {
  LetterLayout layout;
  PageResults results;
  results.zones.resize(3);
  AddWord(layout, "ab", 0, 0, 0);        // ends at 42
  AddWord(layout, "cd", 62, 0, 0);       // a gap of 20: one blank
  AddWord(layout, "ef", 146, 0, 0);      // a gap of 40: two blanks
  AddWord(layout, "g", 300, 0, 0);       // a gap of 110: a tab of six
  AddWord(layout, "x.....y", 0, 1, 0);   // another line: no space before it
  AddWord(layout, "--", 200, 1, 0);      // too short for a leader
  AddWord(layout, "z", 400, 1, 2, 300);  // another zone on the same line: no space
  layout.Finish(results);

  EXPECT_EQ(Codes(results), "ab cd ef\tgx.y --z");
  const std::vector<REC_LETTERITEM>& l = results.letters;
  ASSERT_EQ(l.size(), 17u);
  EXPECT_EQ(l[2].spaceCount, 1);
  EXPECT_EQ(l[2].spaceKind, kSpaceBlank);
  EXPECT_EQ(l[2].info.left, 42);
  EXPECT_EQ(l[2].info.width, 20);
  EXPECT_EQ(l[2].info.base, 25);
  EXPECT_EQ(l[2].info.confidence, 100);
  EXPECT_EQ(l[2].info.dataBits, 0);
  EXPECT_EQ(l[5].spaceCount, 2);
  EXPECT_EQ(l[8].spaceCount, 6);  // 110 / 20, rounded
  EXPECT_EQ(l[8].spaceKind, kSpaceBlank);

  const REC_LETTERITEM& leader = l[11];  // the five dots
  EXPECT_EQ(leader.info.code, '.');
  EXPECT_EQ(leader.spaceKind, kSpaceLeaderDots);
  EXPECT_EQ(leader.spaceCount, 5);
  EXPECT_EQ(leader.info.left, 22);
  EXPECT_EQ(leader.info.width, 4 * 22 + 20);
  EXPECT_EQ(leader.info.confidence, 85);  // the lowest of the run
  EXPECT_EQ(l[14].spaceKind, 0);          // "--" stays two letters
  EXPECT_EQ(l[14].spaceCount, 0);

  EXPECT_TRUE(l.back().info.dataBits & kLetterEndOfPage);
  EXPECT_EQ(l.back().info.dataBits & ~(kLetterEndOfPage | kLetterEndOfWord), 0);
  // Zone 0 holds all but the last letter, zone 1 none (it sits before zone 2), zone 2 one.
  EXPECT_EQ(results.zones[0].firstLetter, 0);
  EXPECT_EQ(results.zones[0].letterCount, 16);
  EXPECT_EQ(results.zones[1].firstLetter, 16);
  EXPECT_EQ(results.zones[1].letterCount, 0);
  EXPECT_EQ(results.zones[2].firstLetter, 16);
  EXPECT_EQ(results.zones[2].letterCount, 1);
}

TEST(LetterLayoutTest, APageWithoutLettersStaysEmpty) {
  LetterLayout layout;
  PageResults results;
  results.zones.resize(1);
  layout.Finish(results);
  EXPECT_TRUE(results.letters.empty());
  EXPECT_EQ(results.zones[0].firstLetter, 0);
  EXPECT_EQ(results.zones[0].letterCount, 0);
}

}  // namespace
