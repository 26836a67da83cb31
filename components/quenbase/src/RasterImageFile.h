// An image file read with Leptonica: TIFF files with any number of pages, and single-page
// PNG, JPEG, BMP, PNM, GIF and WebP files.
#pragma once

#include <string>

#include "ImageFile.h"

namespace quenbase {

class RasterImageFile : public ImageFile {
 public:
  static RECERR Open(const std::string& path, int mode, std::shared_ptr<ImageFile>& file);
  std::string Path() const override { return m_path; }
  bool IsTiff() const override;

 protected:
  int Count() override { return m_pages; }
  RECERR Read(int page, int pdfDpi, PixPtr& picture, int& format) override;

 private:
  RasterImageFile(std::string path, int mode, int iff, int pages)
      : ImageFile(mode), m_path(std::move(path)), m_iff(iff), m_pages(pages) {}

  RECERR ReadTiff(int page, PixPtr& picture, int& format);
  RECERR ReadSingle(PixPtr& picture, int& format);

  const std::string m_path;
  const int m_iff;  // Leptonica's format of the file
  const int m_pages;
};

}  // namespace quenbase
