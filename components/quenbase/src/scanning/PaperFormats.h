// The standard paper formats (RSDPP values 0 to 66) with their portrait sizes.
#pragma once

#include "QuenbaseScanning.h"

namespace quenbase::scanning {

class PaperFormats {
 public:
  static constexpr int kFirst = 0;
  static constexpr int kLast = 66;

  // The portrait size of a format in 1/1200 inch; false for a value without a size.
  static bool SizeOf(int format, KRECSCANSIZE& size);
  // Whether the format fits an area of maximum size, upright or turned.
  static bool Fits(const KRECSCANSIZE& paper, bool portrait, const KRECSCANSIZE& maximum);
};

}  // namespace quenbase::scanning
