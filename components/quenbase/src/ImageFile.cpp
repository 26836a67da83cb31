// Opening image files and reading their pages.
#include "ImageFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "ImageCodec.h"
#include "PdfImageFile.h"
#include "PictureConversions.h"
#include "RasterImageFile.h"
#include "WritableImageFile.h"

namespace quenbase {
namespace {

// The signature must stand at the very start. A file that is too short or cannot be opened is
// simply not a PDF, and the raster reader then reports on it.
bool IsPdf(const std::string& path) {
  char head[5] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  size_t read = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return read == sizeof head && std::memcmp(head, "%PDF-", sizeof head) == 0;
}

}  // namespace

RECERR ImageFile::Open(const std::string& path, int mode, int format, const std::string& password,
                       std::shared_ptr<ImageFile>& file) {
  if (mode != IMGF_READ && mode != IMGF_RDWR) return API_PARAMETER_ERR;
  if (format != FF_SIZE && !ImageCodec::Supported(format)) return IMG_FORMAT_ERR;
  ImageCodec::Quiet();
  struct stat status {};
  // Goes ahead of the existence check below, because a file opened for writing may not exist yet.
  if (mode == IMGF_RDWR) return WritableImageFile::Open(path, format, password, file);
  // Directories, pipes and devices are refused here, before IsPdf opens the path; opening a pipe
  // could block.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return IMF_OPEN_ERR;
  if (IsPdf(path)) return PdfImageFile::Open(path, mode, password, file);
  return RasterImageFile::Open(path, mode, file);
}

// Count and Version run under m_lock. The lock is not recursive, so code that already holds it,
// such as Cache, must call them directly and not through PageCount or PagesVersion.
int ImageFile::PageCount() {
  std::lock_guard guard(m_lock);
  return Count();
}

unsigned ImageFile::PagesVersion() {
  std::lock_guard guard(m_lock);
  return Version();
}

RECERR ImageFile::Cache(int page, int pdfDpi) {
  // Taken before the read, so if the pages change meanwhile the cached copy carries the old
  // version and is read again.
  const unsigned version = Version();
  if (page < 0 || page >= Count()) return IMF_PAGE_ERR;
  if (m_cached && m_cachedPage == page && m_cachedDpi == pdfDpi && m_cachedVersion == version) return REC_OK;
  // The old page goes first: two pictures are not held at once, and a failed read leaves nothing
  // cached that could pass for the new page.
  m_cached.reset();
  m_cachedPage = -1;
  PixPtr picture;
  int format = -1;
  RECERR rc = Read(page, pdfDpi, picture, format);
  if (rc != REC_OK) return rc;
  picture = PictureConversions::Normalize(std::move(picture));
  if (!picture) return IMF_READ_ERR;
  // The engine's bounds; the session's own limits are checked by the loading functions.
  rc = ImageCodec::CheckSize(pixGetWidth(picture.get()), pixGetHeight(picture.get()));
  // The caller gave no size, so a picture without extent is reported as a size error, not a
  // parameter error.
  if (rc == API_PARAMETER_ERR) rc = IMG_SIZE_ERR;
  if (rc != REC_OK) return rc;
  m_cached = std::move(picture);
  m_cachedPage = page;
  m_cachedDpi = pdfDpi;
  m_cachedFormat = format;
  m_cachedVersion = version;
  return REC_OK;
}

RECERR ImageFile::PageInfo(int page, int pdfDpi, int padding, IMG_INFO* info, int* format) {
  std::lock_guard guard(m_lock);
  RECERR rc = Cache(page, pdfDpi);
  if (rc != REC_OK) return rc;
  if (info) ImageCodec::Describe(m_cached.get(), padding, info);
  if (format) *format = m_cachedFormat;
  return REC_OK;
}

// Only a page loaded for processing must lie within the load limits: its information is
// read whatever its size.
RECERR ImageFile::LoadPage(int page, int pdfDpi, PixPtr& picture) {
  std::lock_guard guard(m_lock);
  RECERR rc = Cache(page, pdfDpi);
  if (rc != REC_OK) return rc;
  PIX* cached = m_cached.get();
  // Checked before the picture is handed over, so a refused page stays cached and its information
  // can still be had without another read.
  rc = ImageCodec::CheckLoadSize(pixGetWidth(cached), pixGetHeight(cached), pixGetXRes(cached), pixGetYRes(cached));
  if (rc != REC_OK) return rc;
  picture = std::move(m_cached);  // handed over: loading a page is its last use here
  m_cachedPage = -1;
  return REC_OK;
}

}  // namespace quenbase

namespace quenbase {

// Goes round the cache both ways: the page is read afresh, without normalising, and the cached
// page stays as it was.
RECERR ImageFile::ReadStored(int page, int pdfDpi, PixPtr& picture, int& format) {
  std::lock_guard guard(m_lock);
  if (page < 0 || page >= Count()) return IMF_PAGE_ERR;
  return Read(page, pdfDpi, picture, format);
}

}  // namespace quenbase
