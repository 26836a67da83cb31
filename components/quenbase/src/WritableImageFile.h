// An image file opened for writing (IMGF_RDWR): its pages are those of the file on disk,
// and every change is written through at once, so the file always holds what the handle
// shows and a handle closed without a word loses nothing. Changes that keep the pages before
// them (adding a TIFF page at the end) write in place; the others write the whole file anew
// beside it and put it in the file's place. Before each use the handle looks at the file
// again, so handles of one file see each other's changes; changes of all handles are made
// one at a time.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "ImageFile.h"

namespace quenbase {

class WritableImageFile : public ImageFile {
 public:
  // A file that does not exist has no pages until one is written. A file that exists but
  // cannot be read shows no pages and can only be written anew (Save without append); every
  // other change answers its read failure. format is not used: pages carry their formats.
  static RECERR Open(const std::string& path, int format, const std::string& password,
                     std::shared_ptr<ImageFile>& file);

  std::string Path() const override { return m_path; }

  // Inserts a page before position (-1 or the page count: after the last page).
  RECERR Insert(int position, PIX* picture, int format);
  // Replaces a page.
  RECERR Replace(int page, PIX* picture, int format);
  RECERR Delete(int page);
  // Writes the file anew with this one page, or (append) adds it after the last page.
  RECERR Save(PIX* picture, int format, bool append);
  // Writes the file anew with the pages it has, in their formats.
  RECERR Pack();

 protected:
  int Count() override;
  unsigned Version() override;
  RECERR Read(int page, int pdfDpi, PixPtr& picture, int& format) override;

 private:
  WritableImageFile(std::string path, std::string password)
      : ImageFile(IMGF_RDWR), m_path(std::move(path)), m_password(std::move(password)) {}

  // Under the edit lock: reads the file again when it changed on disk.
  RECERR Refresh();
  // Refresh, then the read failure of a file that cannot be read.
  RECERR RefreshReadable();
  // Under the edit lock: writes the pages with picture in place of page `at` (inserted
  // before it when insert, none when picture is null), and with the page `skip` left out.
  RECERR Rewrite(int at, PIX* picture, int format, bool insert, int skip);

  const std::string m_path;
  const std::string m_password;
  std::shared_ptr<ImageFile> m_reader;  // the file as read; null while it does not exist
  struct stat m_seen {};                // the file as last read
  bool m_exists = false;
  RECERR m_unreadable = REC_OK;         // the read failure of a file that exists
  bool m_stale = true;                  // read the file again before the next use
  unsigned m_version = 1;
};

}  // namespace quenbase
