// Page edits of image files opened for writing.
#include "EngineHandles.h"
#include "ImageFileWriter.h"
#include "ImageOptions.h"
#include "Quenbase.h"
#include "WritableImageFile.h"
#include "tav/win32.h"

namespace {

using namespace quenbase;

// The file as opened for writing; null for a handle that is not one.
std::shared_ptr<WritableImageFile> WritableFile(HIMGFILE file) {
  // The cast shares ownership with the handle table's pointer, so the file object stays alive for
  // the whole call even if its handle is dropped meanwhile.
  return std::dynamic_pointer_cast<WritableImageFile>(EngineHandles::Files().Find(file));
}

// Runs edit(file, picture) with the image's variant, after checking the session, the
// handle, the image and the format.
template <class Edit>
RECERR WithPage(int sid, HIMG img, int index, HIMGFILE file, int format, Edit edit) {
  // The options themselves are not used here; Get is called for its return code, which rejects a
  // stopped engine or an unknown session before any handle is looked up.
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto writable = WritableFile(file);
  auto image = EngineHandles::Images().Find(img);
  if (!writable || !image) return API_PARAMETER_ERR;
  if (ImageFileWriter::KindOf(format) == ImageFileWriter::Kind::kNone) return IMG_FORMAT_ERR;
  // WithVariant reports only its own outcome, so the edit's code is carried out of the callback in
  // this variable. It stays REC_OK if the callback never ran, and then WithVariant's error is the
  // one returned.
  RECERR edited = REC_OK;
  rc = image->WithVariant(index, [&](PIX* picture) { edited = edit(*writable, picture); });
  return rc != REC_OK ? rc : edited;
}

}  // namespace

RECERR kRecUpdateImgFilePage(int sid, HIMG img, int index, HIMGFILE file, int page, int format) {
  return WithPage(sid, img, index, file, format,
                  [&](WritableImageFile& writable, PIX* picture) { return writable.Replace(page, picture, format); });
}

RECERR kRecInsertImgFilePage(int sid, HIMG img, int index, HIMGFILE file, int position, int format) {
  return WithPage(sid, img, index, file, format, [&](WritableImageFile& writable, PIX* picture) {
    return writable.Insert(position, picture, format);
  });
}

RECERR kRecSaveImgForce(int sid, HIMGFILE file, int format, HIMG img, int index, int append) {
  return WithPage(sid, img, index, file, format, [&](WritableImageFile& writable, PIX* picture) {
    return writable.Save(picture, format, append != 0);
  });
}

// A deletion needs neither picture nor format, so WithPage does not fit; the session and handle
// checks are repeated here in the same order.
RECERR kRecDeleteImgFilePage(int sid, HIMGFILE file, int page) {
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto writable = WritableFile(file);
  return writable ? writable->Delete(page) : API_PARAMETER_ERR;
}

RECERR kRecPackImgFileW(int sid, LPCWSTR fileName) {
  if (!fileName || !*fileName) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  std::shared_ptr<ImageFile> opened;
  // The file is opened by name for this call alone, with the session's PDF password, and
  // read-write so that the result can be used as a writable file.
  rc = ImageFile::Open(tav::ToUtf8(fileName), IMGF_RDWR, FF_SIZE, options.pdfPassword, opened);
  if (rc != REC_OK) return rc;
  auto writable = std::dynamic_pointer_cast<WritableImageFile>(opened);
  // A file that opens with zero pages is reported like one that could not be opened, and Pack is
  // not called.
  return writable->PageCount() == 0 ? IMF_OPEN_ERR : writable->Pack();  // no file to pack
}
