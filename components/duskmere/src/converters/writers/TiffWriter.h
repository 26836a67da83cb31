// "Multi-page TIFF": the images of the chosen pages, one directory each (G4 for black and
// white, LZW otherwise). Pages without an image are left out; none at all is an error.
#pragma once

#include "Writer.h"

namespace duskmere::writers {

class TiffWriter final : public Writer {
 public:
  bool ReadsImages() const override { return true; }

 protected:
  WriteResult WriteTo(OutputFile& out, const WriteJob& job) const override;
};

}  // namespace duskmere::writers
