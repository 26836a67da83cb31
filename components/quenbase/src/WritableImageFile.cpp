// Image files opened for writing.
#include "WritableImageFile.h"

#include <mutex>
#include <vector>

#include "ImageFileWriter.h"

namespace quenbase {
namespace {

// One lock for the changes of every handle opened for writing, so that two handles of one
// file never write it at once.
std::recursive_mutex& EditLock() {
  // Recursive because edits nest: Insert holds the lock when it calls Save, which takes it again.
  static std::recursive_mutex lock;
  return lock;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

RECERR WritableImageFile::Open(const std::string& path, int /*format*/, const std::string& password,
                               std::shared_ptr<ImageFile>& file) {
  std::shared_ptr<WritableImageFile> opened(new WritableImageFile(path, password));
  std::lock_guard guard(EditLock());
  const RECERR rc = opened->Refresh();
  if (rc != REC_OK) return rc;
  file = std::move(opened);
  return REC_OK;
}

// A missing file passes here, since m_unreadable is REC_OK for it; callers then see zero pages.
RECERR WritableImageFile::RefreshReadable() {
  const RECERR rc = Refresh();
  return rc != REC_OK ? rc : m_unreadable;
}

// Brings m_reader in line with the disk. A read failure is not returned but kept in m_unreadable,
// so that Open and a Save without append still work on a damaged file.
RECERR WritableImageFile::Refresh() {
  struct stat status {};
  const bool exists = ::stat(m_path.c_str(), &status) == 0;
  if (!m_stale && exists == m_exists && (!exists || SameFile(status, m_seen))) return REC_OK;
  std::shared_ptr<ImageFile> reader;
  // A file that cannot be read can only be written anew.
  m_unreadable = exists ? ImageFile::Open(m_path, IMGF_READ, FF_SIZE, m_password, reader) : REC_OK;
  m_reader = std::move(reader);
  m_exists = exists;
  // This status was taken before the file was opened, so a change made during the read shows as a
  // difference at the next call.
  m_seen = status;
  m_stale = false;
  ++m_version;
  return REC_OK;
}

int WritableImageFile::Count() {
  std::lock_guard guard(EditLock());
  if (Refresh() != REC_OK) return 0;
  return m_reader ? m_reader->PageCount() : 0;
}

unsigned WritableImageFile::Version() {
  std::lock_guard guard(EditLock());
  Refresh();
  return m_version;
}

RECERR WritableImageFile::Read(int page, int pdfDpi, PixPtr& picture, int& format) {
  std::lock_guard guard(EditLock());
  RECERR rc = Refresh();
  if (rc != REC_OK) return rc;
  if (!m_reader) return IMF_PAGE_ERR;
  rc = m_reader->PageInfo(page, pdfDpi, PAD_BYTEBOUNDARY, nullptr, &format);
  if (rc == REC_OK) rc = m_reader->LoadPage(page, pdfDpi, picture);
  return rc;
}

// With three stored pages, at 1 and insert, the result is 0, new, 1, 2; without insert it is 0,
// new, 2. Delete passes at -1 and the page as skip, giving the stored pages without that one; Pack
// passes -1 for both.
RECERR WritableImageFile::Rewrite(int at, PIX* picture, int format, bool insert, int skip) {
  const int count = m_reader ? m_reader->PageCount() : 0;
  std::vector<PixPtr> kept;  // the pages read back from the file, alive until it is written
  std::vector<ImageFileWriter::Page> pages;
  kept.reserve(count);
  pages.reserve(count + 1);
  // Runs one step past the last stored page so that at == count can append; that step reads
  // nothing.
  for (int page = 0; page <= count; ++page) {
    if (page == at && picture) pages.push_back({picture, format});
    if (page == count || page == skip || (page == at && picture && !insert)) continue;
    int stored = FF_SIZE;
    PixPtr read;
    const RECERR rc = m_reader->ReadStored(page, kDefaultDpi, read, stored);
    if (rc != REC_OK) return rc;
    // pages holds bare pointers. Moving read into kept moves the ownership, not the picture, so
    // the pointer stays valid until the write is done.
    pages.push_back({read.get(), stored});
    kept.push_back(std::move(read));
  }
  const RECERR rc = ImageFileWriter::Replace(m_path, pages);
  // Set on failure too, so the next use looks at what is really on disk.
  m_stale = true;  // the file is read again
  return rc != REC_OK ? rc : Refresh();
}

RECERR WritableImageFile::Insert(int position, PIX* picture, int format) {
  std::lock_guard guard(EditLock());
  RECERR rc = RefreshReadable();
  if (rc != REC_OK) return rc;
  const int count = m_reader ? m_reader->PageCount() : 0;
  if (position == -1) position = count;
  if (position < 0 || position > count) return IMF_PAGE_ERR;
  // An insertion at the end goes through Save, which can add a TIFF page without rewriting the
  // others.
  if (position == count) return Save(picture, format, true);
  return Rewrite(position, picture, format, true, -1);
}

RECERR WritableImageFile::Replace(int page, PIX* picture, int format) {
  std::lock_guard guard(EditLock());
  RECERR rc = RefreshReadable();
  if (rc != REC_OK) return rc;
  // With no reader the page count is 0, so any page number is refused and Rewrite is not reached.
  if (page < 0 || page >= (m_reader ? m_reader->PageCount() : 0)) return IMF_PAGE_ERR;
  return Rewrite(page, picture, format, false, -1);
}

RECERR WritableImageFile::Delete(int page) {
  std::lock_guard guard(EditLock());
  RECERR rc = RefreshReadable();
  if (rc != REC_OK) return rc;
  if (page < 0 || page >= (m_reader ? m_reader->PageCount() : 0)) return IMF_PAGE_ERR;
  return Rewrite(-1, nullptr, FF_SIZE, false, page);
}

RECERR WritableImageFile::Pack() {
  std::lock_guard guard(EditLock());
  RECERR rc = RefreshReadable();
  return rc != REC_OK ? rc : Rewrite(-1, nullptr, FF_SIZE, false, -1);
}

RECERR WritableImageFile::Save(PIX* picture, int format, bool append) {
  std::lock_guard guard(EditLock());
  RECERR rc = Refresh();
  if (rc != REC_OK) return rc;
  // The engine reads no DCX file: a further page goes after the stored ones as it is.
  if (append && m_exists && format == FF_DCX) {
    // This branch must stay ahead of the m_unreadable check, which would otherwise refuse a second
    // page for a file the engine cannot read back.
    rc = ImageFileWriter::Write(m_path, format, picture, true);
    m_stale = true;
    return rc != REC_OK ? rc : Refresh();
  }
  const int count = m_reader ? m_reader->PageCount() : 0;
  if (append && m_unreadable != REC_OK) return m_unreadable;
  if (!append || count == 0) {
    rc = ImageFileWriter::Replace(m_path, {{picture, format}});
  } else {
    // A further TIFF page goes in place after the others; other files are written anew.
    using Kind = ImageFileWriter::Kind;
    // Both the file and the new page must be TIFF to append in place. Otherwise Rewrite inserts at
    // count, behind the stored pages.
    if (!m_reader->IsTiff() || ImageFileWriter::KindOf(format) != Kind::kTiff)
      return Rewrite(count, picture, format, true, -1);
    rc = ImageFileWriter::Write(m_path, format, picture, true);
  }
  m_stale = true;  // the file is read again
  return rc != REC_OK ? rc : Refresh();
}

}  // namespace quenbase
