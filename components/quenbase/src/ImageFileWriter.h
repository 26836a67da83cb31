// Writing pictures to files in the engine's formats (IMF_FORMAT): TIFF and DCX with any
// number of pages, one-page raster files, and PDF files of image pages.
#pragma once

#include <string>
#include <vector>

#include "PixPtr.h"
#include "Quenbase.h"

namespace quenbase {

class ImageFileWriter {
 public:
  // The kinds of file a format is written as; kNone for formats without a writer.
  enum class Kind { kNone, kTiff, kSingle, kPdf, kDcx };
  static Kind KindOf(int format);

  // One page of a file being written: the picture and its format.
  struct Page {
    PIX* picture;
    int format;
  };

  // Writes one picture: as the file anew, or (append) as a further page of a TIFF or DCX
  // file.
  // IMG_FORMAT_ERR for a format without a writer or an append in a one-page format,
  // IMF_WRITE_ERR when writing fails.
  static RECERR Write(const std::string& path, int format, PIX* picture, bool append);

  // Writes the pages as the whole file: first into a new file of the same folder, which then
  // replaces the file, so a failure leaves the file as it was. Every page must be of one
  // kind, and a one-page kind holds one page (IMG_FORMAT_ERR otherwise).
  static RECERR Replace(const std::string& path, const std::vector<Page>& pages);

 private:
  static RECERR WriteAll(const std::string& path, Kind kind, const std::vector<Page>& pages);
};

}  // namespace quenbase
