// An open image file: its pages, read on demand, with the last page read kept until it is
// loaded or another page is read (the usual sequence asks for a page's information and then
// loads it). Raster files and PDF files are its two kinds. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "PixPtr.h"
#include "Quenbase.h"

namespace quenbase {

class ImageFile {
 public:
  virtual ~ImageFile() = default;

  // Opens a file (UTF-8 path) in mode IMGF_READ or IMGF_RDWR; a file opened for writing
  // that does not exist yet has no pages. password opens PDF files.
  static RECERR Open(const std::string& path, int mode, int format, const std::string& password,
                     std::shared_ptr<ImageFile>& file);

  int Mode() const { return m_mode; }
  // The file's path (UTF-8); empty for a file that cannot be written page by page.
  virtual std::string Path() const { return {}; }
  int PageCount();
  // Changes whenever the pages change (see Version).
  unsigned PagesVersion();

  // The page's record (BytesPerLine with the given row padding) and IMF_FORMAT; info or
  // format may be null. pdfDpi is the resolution PDF pages are rendered at.
  RECERR PageInfo(int page, int pdfDpi, int padding, IMG_INFO* info, int* format);
  // The page's picture, normalised, within the size limits; the caller owns it.
  RECERR LoadPage(int page, int pdfDpi, PixPtr& picture);
  // The page's picture as stored, and its IMF_FORMAT, without the size limits of loading
  // (for writing a file anew with its pages).
  RECERR ReadStored(int page, int pdfDpi, PixPtr& picture, int& format);
  // True for a TIFF file, whose pages can be added in place.
  virtual bool IsTiff() const { return false; }

 protected:
  explicit ImageFile(int mode) : m_mode(mode) {}

  virtual int Count() = 0;
  // Changes whenever the pages change (a file being written); the cached page is read again.
  virtual unsigned Version() { return 0; }
  // Reads a page (0 <= page < Count()) as stored: the picture and its IMF_FORMAT.
  virtual RECERR Read(int page, int pdfDpi, PixPtr& picture, int& format) = 0;

 private:
  // Under m_lock: makes the page the cached one.
  RECERR Cache(int page, int pdfDpi);

  const int m_mode;
  std::mutex m_lock;
  int m_cachedPage = -1;
  int m_cachedDpi = 0;
  int m_cachedFormat = -1;
  unsigned m_cachedVersion = 0;
  PixPtr m_cached;
};

}  // namespace quenbase
