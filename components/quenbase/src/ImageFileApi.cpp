// Image files: opening, pages and their loading, and the PDF options of a session.
#include <chrono>

#include "EngineHandles.h"
#include "EngineState.h"
#include "ImageOptions.h"
#include "scanning/ScanningLayer.h"
#include "Quenbase.h"
#include "tav/win32.h"

namespace {

using namespace quenbase;

constexpr int kMinPdfDpi = 18;
constexpr int kMaxPdfDpi = 2400;

}  // namespace

RECERR kRecOpenImgFileW(LPCWSTR fileName, HIMGFILE* file, int mode, int format) {
  if (!fileName || !*fileName || !file) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(EngineState::CurrentSession(), options);
  if (rc != REC_OK) return rc;
  std::shared_ptr<ImageFile> opened;
  rc = ImageFile::Open(tav::ToUtf8(fileName), mode, format, options.pdfPassword, opened);
  if (rc != REC_OK) return rc;
  *file = EngineHandles::Files().Add(std::move(opened));
  return REC_OK;
}

RECERR kRecCloseImgFile(HIMGFILE file) { return EngineHandles::Files().Remove(file) ? REC_OK : API_PARAMETER_ERR; }

RECERR kRecGetImgFilePageCount(HIMGFILE file, int* count) {
  if (!count) return API_PARAMETER_ERR;
  auto opened = EngineHandles::Files().Find(file);
  if (!opened) return API_PARAMETER_ERR;
  *count = opened->PageCount();
  return REC_OK;
}

RECERR kRecGetImgFileVersion(HIMGFILE file, unsigned* version) {
  if (!version) return API_PARAMETER_ERR;
  auto opened = EngineHandles::Files().Find(file);
  if (!opened) return API_PARAMETER_ERR;
  *version = opened->PagesVersion();
  return REC_OK;
}

RECERR kRecGetImgFilePageInfo(int sid, HIMGFILE file, int page, IMG_INFO* info, int* format) {
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto opened = EngineHandles::Files().Find(file);
  if (!opened) return API_PARAMETER_ERR;
  return opened->PageInfo(page, options.pdfDpi, options.memory.padding, info, format);
}

RECERR kRecLoadImg(int sid, HIMGFILE file, HIMG* img, int page) {
  if (!img) return API_PARAMETER_ERR;
  const auto started = std::chrono::steady_clock::now();
  RECERR rc = REC_OK;
  if (file == kRecScannerImgFile()) {
    rc = scanning::ScanningLayer::ScanImage(sid, page, img);
  } else {
    SessionImageOptions options;
    rc = ImageOptions::Instance().Get(sid, options);
    auto opened = rc == REC_OK ? EngineHandles::Files().Find(file) : nullptr;
    if (rc == REC_OK && !opened) rc = API_PARAMETER_ERR;
    PixPtr picture;
    if (rc == REC_OK) rc = opened->LoadPage(page, options.pdfDpi, picture);
    if (rc == REC_OK) rc = EngineHandles::AddImage(std::make_shared<EngineImage>(std::move(picture)), img);
  }
  if (rc >= 0) EngineHandles::StampLoadTime(*img, std::chrono::steady_clock::now() - started);
  return rc;
}

RECERR kRecSetPdfResolution(int sid, int dpi) {
  if (dpi < kMinPdfDpi || dpi > kMaxPdfDpi) return API_PARAMETER_ERR;
  return ImageOptions::Instance().Update(sid, [&](SessionImageOptions& options) { options.pdfDpi = dpi; });
}

RECERR kRecGetPdfResolution(int sid, int* dpi) {
  if (!dpi) return API_PARAMETER_ERR;
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc == REC_OK) *dpi = options.pdfDpi;
  return rc;
}

RECERR kRecSetPdfPasswordW(int sid, LPCWSTR password) {
  std::string text = password ? tav::ToUtf8(password) : std::string();
  return ImageOptions::Instance().Update(sid, [&](SessionImageOptions& options) { options.pdfPassword = std::move(text); });
}
