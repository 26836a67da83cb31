// Writers of the run-length encoded raster formats Leptonica does not write: PCX (one page),
// DCX (PCX pages behind a table of their offsets) and BMP with RLE4 or RLE8 compression.
// Pictures are written at the depth the format holds: PCX as 1 bit, 8 bit with palette or
// 24 bit colour; RLE8 as 8 bit and RLE4 as 4 bit with palette (colour pictures reduced to
// the palette's size).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PixPtr.h"
#include "Quenbase.h"

namespace quenbase {

class RunLengthFiles {
 public:
  static RECERR WritePcx(const std::string& path, PIX* picture);
  // The pages as a DCX file; with append, after the pages of the DCX file at path.
  static RECERR WriteDcx(const std::string& path, const std::vector<PIX*>& pages, bool append);
  static RECERR WriteBmpRle(const std::string& path, PIX* picture, bool fourBits);

 private:
  static bool Pcx(PIX* picture, std::vector<uint8_t>& bytes);
  // The PCX pages of a DCX file as they are stored; false when it is no DCX file.
  static bool DcxPages(const std::string& path, std::vector<std::vector<uint8_t>>& pages);
};

}  // namespace quenbase
