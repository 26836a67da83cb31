// Pixels and TWIPS: rounding by adding 0.5 and truncating toward zero, no division by a
// resolution of 0, and round trips at the usual resolutions.
#include <gtest/gtest.h>

#include "zones/ZoneConversion.h"

namespace {

TEST(ZoneConversion, ScalarsRoundHalfUpAndTowardZero) {
  struct Case {
    LONG value, dpi, twips;
  } toTwips[] = {{1, 300, 5}, {-1, 300, -4}, {1, 200, 7}, {3, 200, 22}, {10, 144, 100}, {123, 0, 0}};
  for (const Case& c : toTwips) EXPECT_EQ(CZoneConversion::ToTWIPS(c.value, c.dpi), c.twips) << c.value << "@" << c.dpi;
  struct Back {
    LONG twips, dpi, pixels;
  } toPixels[] = {{7, 300, 1}, {-7, 300, 0}, {1540, 144, 154}, {100, 0, 0}};
  for (const Back& c : toPixels)
    EXPECT_EQ(CZoneConversion::ToPixels(c.twips, c.dpi), c.pixels) << c.twips << "@" << c.dpi;
  // Far values stay in range instead of overflowing.
  EXPECT_EQ(CZoneConversion::ToTWIPS(0x7FFFFFFF, 1), 0x7FFFFFFF);
}

TEST(ZoneConversion, PixelsSurviveARoundTripThroughTWIPS) {
  for (LONG dpi : {LONG{200}, LONG{300}, LONG{600}})
    for (LONG pixels = 0; pixels <= 5000; ++pixels)
      ASSERT_EQ(CZoneConversion::ToPixels(CZoneConversion::ToTWIPS(pixels, dpi), dpi), pixels) << pixels << "@" << dpi;
}

}  // namespace
