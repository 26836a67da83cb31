// The standard paper formats. Sizes in millimetres or inches, turned into 1/1200 inch.
#include "PaperFormats.h"

#include <cmath>
#include <iterator>

#include "ScanCodes.h"

namespace quenbase::scanning {
namespace {

// One table row, in the unit its source standard uses. Every row has the shorter side as width, so
// the sizes are portrait and Fits can get landscape by swapping the sides.
struct Format {
  double width;
  double height;
  bool inches;
};

// Indexed by RSDPP from 0 (RSDPP_A0) to 66 (RSDPP_BCHECK).
constexpr Format kFormats[] = {
    {841, 1189, false}, {594, 841, false},   {420, 594, false},  {297, 420, false},  {210, 297, false},   // A0-A4
    {148, 210, false},  {105, 148, false},   {74, 105, false},   {52, 74, false},                         // A5-A8
    {1000, 1414, false}, {707, 1000, false}, {500, 707, false},  {353, 500, false},  {250, 353, false},   // B0-B4
    {176, 250, false},  {125, 176, false},   {88, 125, false},   {62, 88, false},                         // B5-B8
    {917, 1297, false}, {648, 917, false},   {458, 648, false},  {324, 458, false},  {229, 324, false},   // C0-C4
    {162, 229, false},  {114, 162, false},   {81, 114, false},   {57, 81, false},                         // C5-C8
    {114, 229, false},  {81, 162, false},    {110, 220, false},                                           // C65 C76 DL
    {1030, 1456, false}, {728, 1030, false}, {515, 728, false},  {364, 515, false},  {257, 364, false},   // B0-B4 JIS
    {182, 257, false},  {128, 182, false},   {91, 128, false},   {64, 91, false},                         // B5-B8 JIS
    {8.5, 11, true},    {11, 17, true},      {17, 22, true},     {22, 34, true},     {34, 44, true},      // A-E
    {5.5, 8.5, true},   {5.5, 8.5, true},    {7.25, 10.5, true}, {8.5, 11, true},    {8.5, 13, true},     // statement..folio
    {8.5, 14, true},    {11, 17, true},      {11, 17, true},     {11, 17, true},                          // legal ledger tabloid dletter
    {3.625, 6.5, true}, {3.875, 7.5, true},                                                               // personal monarch
    {3.875, 8.875, true}, {4.125, 9.5, true}, {4.5, 10.375, true}, {4.75, 11, true}, {5, 11.5, true},     // com9-com14
    {3.5, 8.5, true},   {2, 3.5, true},      {55, 85, false},    {55, 91, false},                         // coupon cards
    {2.75, 6, true},    {2.75, 6, true},     {3.5, 8.5, true},                                            // checks
};
// This checks the number of rows, not their order. A row inserted in the middle together with a
// raised kLast would still compile, yet shift every later format to the wrong size.
static_assert(std::size(kFormats) == PaperFormats::kLast + 1, "one entry per format");

// Rounds to the nearest unit instead of truncating, so a product that lands just under a whole
// number is not one unit short. At 1200 units to the inch, 8.5 inches become 10200.
int32_t ToUnits(double value, bool inches) {
  return inches ? static_cast<int32_t>(std::lround(value * kUnitsPerInch)) : MillimetresToUnits(value);
}

}  // namespace

bool PaperFormats::SizeOf(int format, KRECSCANSIZE& size) {
  // The range check must come before the table lookup, as format is used directly as the index. On
  // failure size is left untouched.
  if (format < kFirst || format > kLast) return false;
  const Format& f = kFormats[format];
  size = {ToUnits(f.width, f.inches), ToUnits(f.height, f.inches)};
  return true;
}

// Both sizes must be in the same unit, and a side equal to the maximum still fits. Letter paper,
// 10200 by 13200, fits a maximum of 10200 by 14000 in portrait, but not in landscape, where its
// width becomes 13200. A maximum of {0, 0} rejects every format in the table.
bool PaperFormats::Fits(const KRECSCANSIZE& paper, bool portrait, const KRECSCANSIZE& maximum) {
  const int32_t width = portrait ? paper.width : paper.height;
  const int32_t height = portrait ? paper.height : paper.width;
  return width <= maximum.width && height <= maximum.height;
}

}  // namespace quenbase::scanning
