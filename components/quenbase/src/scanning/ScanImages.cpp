// The image functions a page scan needs, over Leptonica.
#include <leptonica/allheaders.h>

#include <map>
#include <mutex>
#include <string>

#include "QuenbaseScanImages.h"
#include "ScanningLayer.h"
#include "platform.h"

using namespace quenbase;

namespace {

// Leptonica's TIFF writer of an engine format; 0 for a format not offered here.
int TiffFormat(int format) {
  switch (format) {
    case 0: return IFF_TIFF;
    case 1: return IFF_TIFF_PACKBITS;
    case 2: return IFF_TIFF_RLE;
    case 3:
    case 4: return IFF_TIFF_G3;
    case 5: return IFF_TIFF_G4;
    case 6: return IFF_TIFF_LZW;
    case 31: return IFF_TIFF_JPEG;
    default: return 0;
  }
}

// Compressions for one bit per pixel only fall back to LZW for deeper pages.
int WriterFor(int format, Pix* pix) {
  const int writer = TiffFormat(format);
  const bool bitonal = writer == IFF_TIFF_G3 || writer == IFF_TIFF_G4 || writer == IFF_TIFF_RLE ||
                       writer == IFF_TIFF_PACKBITS;
  if (bitonal && pixGetDepth(pix) != 1) return IFF_TIFF_LZW;
  if (writer == IFF_TIFF_JPEG && pixGetDepth(pix) == 1) return IFF_TIFF_LZW;
  return writer;
}

struct OpenFile {
  std::string path;
  int format = 0;
};

class ImageFiles {
 public:
  static ImageFiles& Instance() {
    static ImageFiles files;
    return files;
  }
  HIMGFILE Add(OpenFile file) {
    std::lock_guard guard(m_lock);
    m_files[++m_last] = std::move(file);
    return m_last;
  }
  bool Find(HIMGFILE handle, OpenFile& file) {
    std::lock_guard guard(m_lock);
    auto found = m_files.find(handle);
    if (found == m_files.end()) return false;
    file = found->second;
    return true;
  }
  bool Remove(HIMGFILE handle) {
    std::lock_guard guard(m_lock);
    return m_files.erase(handle) == 1;
  }

 private:
  std::mutex m_lock;
  std::map<HIMGFILE, OpenFile> m_files;
  HIMGFILE m_last = 0;
};

RECERR WritePage(const std::string& path, int format, Pix* pix, bool append) {
  const int writer = WriterFor(format, pix);
  if (!writer) return API_PARAMETER_ERR;
  return pixWriteTiff(path.c_str(), pix, writer, append ? "a" : "w") == 0 ? REC_OK : RSD_IO_ERR;
}

RECERR StoreOption(int /*session*/, int value) { return value < 0 ? API_PARAMETER_ERR : REC_OK; }

}  // namespace

RECERR kRecLoadImg(int session, HIMGFILE file, HIMG* image, int page) {
  if (!image) return API_PARAMETER_ERR;
  *image = nullptr;
  if (file != kImgFileScanner || page != 0) return API_PARAMETER_ERR;
  return scanning::ScanningLayer::Instance().ScanPage(session, image);
}

RECERR kRecFreeImg(HIMG image) {
  if (!image) return API_PARAMETER_ERR;
  pixDestroy(&image);
  return REC_OK;
}

RECERR kRecOpenImgFileW(LPCWSTR name, HIMGFILE* file, int mode, int format) {
  if (!file) return API_PARAMETER_ERR;
  *file = 0;
  if (!name || !*name || mode != 2 || !TiffFormat(format)) return API_PARAMETER_ERR;
  *file = ImageFiles::Instance().Add({tav::ToUtf8(name), format});
  return REC_OK;
}

RECERR kRecCloseImgFile(HIMGFILE file) { return ImageFiles::Instance().Remove(file) ? REC_OK : API_PARAMETER_ERR; }

RECERR kRecSaveImgForce(int /*session*/, HIMGFILE file, int format, HIMG image, int index, int append) {
  OpenFile open;
  if (!image || index != 1 || !ImageFiles::Instance().Find(file, open)) return API_PARAMETER_ERR;
  return WritePage(open.path, format, image, append != 0);
}

RECERR kRecSaveImgForceFW(int /*session*/, LPCWSTR name, int format, HIMG image, int index, int append) {
  if (!name || !*name || !image || index != 1 || append != 0) return API_PARAMETER_ERR;
  return WritePage(tav::ToUtf8(name), format, image, false);
}

RECERR kRecSetImgDownsample(int session, int value) { return StoreOption(session, value); }
RECERR kRecSetFaxCorrection(int session, int value) { return StoreOption(session, value); }
RECERR kRecSetImgInvert(int session, int value) { return StoreOption(session, value); }
RECERR kRecSetImgDeskew(int session, int value) { return StoreOption(session, value); }
RECERR kRecSetImgSlope(int session, int value) { return StoreOption(session, value); }
RECERR kRecSetImgRotation(int session, int value) { return StoreOption(session, value); }
RECERR kRecSetImgResolEnhancement(int session, int value) { return StoreOption(session, value); }
RECERR kRecSetImgDespeckleMode(int session, int value) { return StoreOption(session, value); }
RECERR kRecSetImgConvMode(int session, int value) { return StoreOption(session, value); }
