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

  // Bits per pixel of a picture's rows in format: 32 for colour in a four-byte order.
  static int RowDepth(PIX* picture, const MemoryFormat& format);
  // Bytes of one of its rows in format, padded.
  static int64_t Stride(PIX* picture, const MemoryFormat& format);
  // Writes row y (from the top) of the picture into target (Stride bytes, padding zeroed).
  static void WriteRow(PIX* picture, int y, const MemoryFormat& format, BYTE* target);
  // The whole picture as a new block (malloc) of rows in format, and its record.
  static RECERR Write(PIX* picture, const MemoryFormat& format, IMG_INFO& info, BYTE** block);
};

}  // namespace quenbase
