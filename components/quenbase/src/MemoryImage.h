// Pictures exchanged as client pixel rows in a session's memory image format.
#pragma once

#include "ImageOptions.h"
#include "PixPtr.h"
#include "Quenbase.h"

namespace quenbase {

class MemoryImage {
 public:
  // A picture from info->Height rows of info->BytesPerLine bytes laid out in format;
  // API_PARAMETER_ERR for a record that does not describe such rows.
  static RECERR Read(const BYTE* bits, const IMG_INFO& info, const MemoryFormat& format, PixPtr& picture);
};

}  // namespace quenbase
