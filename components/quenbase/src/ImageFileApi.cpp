// Image files: opening, pages and their loading, and the PDF options of a session.
#include <algorithm>
#include <chrono>

#include "EngineHandles.h"
#include "EngineState.h"
#include "ImageCodec.h"
#include "ImageOptions.h"
#include "pagedata/Preprocessing.h"
#include "scanning/ScanningLayer.h"
#include "Quenbase.h"
#include "languages/SessionValues.h"
#include "tav/win32.h"

namespace {

using namespace quenbase;

constexpr int kMinPdfDpi = 18;
constexpr int kMaxPdfDpi = 2400;

// The session's size limits of loaded pages: "Kernel.Img.Max.Pix", "Kernel.Img.Max.Inch" (at
// the page's resolution, kDefaultDpi where it has none) and "Kernel.Img.Min.Pix", each X and Y.
RECERR CheckLimits(int sid, int64_t width, int64_t height, int dpiX, int dpiY) {
  if (dpiX <= 0) dpiX = kDefaultDpi;
  if (dpiY <= 0) dpiY = kDefaultDpi;
  // The smaller of the pixel and inch limits counts. With the default values a page at 200 dpi may
  // be 100 * 200 = 20000 pixels wide, not 32000. The product is formed in 64 bits so that large
  // settings cannot overflow it.
  const int64_t maxX = std::min<int64_t>(SessionIntOr(sid, "Kernel.Img.Max.Pix.X", ImageCodec::kMaxPixels),
                                         int64_t{SessionIntOr(sid, "Kernel.Img.Max.Inch.X", ImageCodec::kMaxInches)} * dpiX);
  const int64_t maxY = std::min<int64_t>(SessionIntOr(sid, "Kernel.Img.Max.Pix.Y", ImageCodec::kMaxPixels),
                                         int64_t{SessionIntOr(sid, "Kernel.Img.Max.Inch.Y", ImageCodec::kMaxInches)} * dpiY);
  // For pages of files the fixed limits in ImageFile::LoadPage have already been applied, so the
  // session's settings can narrow the range but not widen it.
  const bool inside = width >= SessionIntOr(sid, "Kernel.Img.Min.Pix.X", ImageCodec::kMinPixels) &&
                      height >= SessionIntOr(sid, "Kernel.Img.Min.Pix.Y", ImageCodec::kMinPixels) && width <= maxX &&
                      height <= maxY;
  return inside ? REC_OK : IMG_SIZE_ERR;
}

}  // namespace

// There is no sid parameter, so the PDF password comes from the calling thread's current session.
// It must be set there before the file is opened. file is written only on success.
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

// Only the table's reference is dropped; a call on another thread that has already found the file
// can finish with it.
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

// The page read here stays cached in the file, so loading it next costs no second read, unless the
// session's PDF resolution is changed in between.
RECERR kRecGetImgFilePageInfo(int sid, HIMGFILE file, int page, IMG_INFO* info, int* format) {
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto opened = EngineHandles::Files().Find(file);
  if (!opened) return API_PARAMETER_ERR;
  // Filled locally first, so info may be null and the caller's record is untouched on failure.
  IMG_INFO described{};
  rc = opened->PageInfo(page, options.pdfDpi, options.memory.padding, &described, format);
  if (rc == REC_OK && info) *info = described;  // described whatever the load limits
  return rc;
}

namespace {

// A page of a file, or a scan, as a new image.
RECERR LoadPicture(int sid, HIMGFILE file, HIMG* img, int page) {
  // The scanner's handle is recognised before the table is searched; the page number is passed on
  // to the scanning layer.
  if (file == kRecScannerImgFile()) return scanning::ScanningLayer::ScanImage(sid, page, img);
  SessionImageOptions options;
  RECERR rc = ImageOptions::Instance().Get(sid, options);
  if (rc != REC_OK) return rc;
  auto opened = EngineHandles::Files().Find(file);
  if (!opened) return API_PARAMETER_ERR;
  PixPtr picture;
  // LoadPage gives the picture away and empties the file's cache. A page that the session's limits
  // then refuse has to be read again on the next request.
  rc = opened->LoadPage(page, options.pdfDpi, picture);
  if (rc == REC_OK)
    rc = CheckLimits(sid, pixGetWidth(picture.get()), pixGetHeight(picture.get()), pixGetXRes(picture.get()),
                     pixGetYRes(picture.get()));
  if (rc != REC_OK) return rc;
  rc = EngineHandles::AddImage(std::make_shared<EngineImage>(std::move(picture)), img);
  if (rc == REC_OK && SessionIntOr(sid, "Kernel.Imf.LoadOptions", 0)) {
    // The options work on a handle, so the image must be registered first. If they do not return
    // REC_OK, the image is freed again and the caller gets a null handle instead of a
    // half-processed image.
    rc = ApplyLoadingOptions(sid, *img);
    if (rc != REC_OK) {
      kRecFreeImg(*img);
      *img = nullptr;
    }
  }
  return rc;
}

}  // namespace

// The load time covers the whole of LoadPicture: reading or scanning, the checks and the loading
// options. It is shorter when the page's information was asked for just before, as the page is
// then already in memory.
RECERR kRecLoadImg(int sid, HIMGFILE file, HIMG* img, int page) {
  if (!img) return API_PARAMETER_ERR;
  const auto started = std::chrono::steady_clock::now();
  const RECERR rc = LoadPicture(sid, file, img, page);
  // A positive code from the loading options also leaves a null handle, so the handle is tested as
  // well as the code.
  if (rc >= 0 && *img) EngineHandles::StampLoadTime(*img, std::chrono::steady_clock::now() - started);
  return rc;
}

// Both bounds are allowed. The value counts for pages read from now on: a page cached at another
// resolution no longer matches and is rendered again.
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

// Null clears the password. The text is converted before the update, so the callback only has to
// move it in. It is used when a file is opened, by kRecOpenImgFileW.
RECERR kRecSetPdfPasswordW(int sid, LPCWSTR password) {
  std::string text = password ? tav::ToUtf8(password) : std::string();
  return ImageOptions::Instance().Update(sid, [&](SessionImageOptions& options) { options.pdfPassword = std::move(text); });
}
