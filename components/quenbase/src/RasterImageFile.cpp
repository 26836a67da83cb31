// Image files read with Leptonica.
#include "RasterImageFile.h"

#include <cstdio>

#include "ImageCodec.h"

namespace quenbase {
namespace {

// Tests the engine's format code, not Leptonica's; this relies on the codes from FF_TIFNO to
// FF_TIFLZW being consecutive TIFF ones.
bool IsTiffFormat(int iff) {
  int format = ImageCodec::FormatOf(iff);
  return (format >= FF_TIFNO && format <= FF_TIFLZW) || format == FF_TIFJPGNEW;
}

// The code for a file Leptonica cannot tell the format of.
RECERR Unreadable(const std::string& path) {
  // A file shorter than 12 bytes leaves zeros at the end, and size tells how many bytes are real.
  uint8_t head[12] = {};
  FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return IMF_OPEN_ERR;
  size_t size = std::fread(head, 1, sizeof head, stream);
  std::fclose(stream);
  return ImageCodec::Unreadable(head, size);
}

}  // namespace

// Settles the format and page count without decoding pixels. A format Leptonica knows but the
// engine has no code for also ends in Unreadable, and file is set on success only.
RECERR RasterImageFile::Open(const std::string& path, int mode, std::shared_ptr<ImageFile>& file) {
  l_int32 iff = IFF_UNKNOWN;
  if (findFileFormat(path.c_str(), &iff) != 0 || ImageCodec::FormatOf(iff) < 0) return Unreadable(path);
  l_int32 pages = 1;
  if (IsTiffFormat(iff)) {
    FILE* stream = fopenReadStream(path.c_str());
    if (!stream) return IMF_OPEN_ERR;
    l_ok failed = tiffGetCount(stream, &pages);
    std::fclose(stream);
    if (failed || pages <= 0) return IMF_READ_ERR;
  }
  file.reset(new RasterImageFile(path, mode, iff, pages));
  return REC_OK;
}

bool RasterImageFile::IsTiff() const { return IsTiffFormat(m_iff); }

// The resolution argument is for PDF pages and has no effect here; page matters for TIFF only.
RECERR RasterImageFile::Read(int page, int /*pdfDpi*/, PixPtr& picture, int& format) {
  return IsTiffFormat(m_iff) ? ReadTiff(page, picture, format) : ReadSingle(picture, format);
}

RECERR RasterImageFile::ReadTiff(int page, PixPtr& picture, int& format) {
  l_int32 w = 0, h = 0, bps = 0, spp = 0, res = 0, cmap = 0, iff = IFF_UNKNOWN;
  // The header is read for each page, since pages of one TIFF may be compressed differently, and
  // iff gives this page's format.
  if (readHeaderTiff(m_path.c_str(), page, &w, &h, &bps, &spp, &res, &cmap, &iff) != 0) return IMF_READ_ERR;
  RECERR rc = ImageCodec::CheckSize(w, h);  // before the pixels are allocated
  // A bad size comes from the file, not from the caller's arguments, so it is reported as a read
  // error; other codes pass unchanged.
  if (rc != REC_OK) return rc == API_PARAMETER_ERR ? IMF_READ_ERR : rc;
  picture.reset(pixReadTiff(m_path.c_str(), page));
  if (!picture) return IMF_READ_ERR;
  format = ImageCodec::FormatOf(iff);
  if (format < 0) format = FF_TIFNO;
  return REC_OK;
}

RECERR RasterImageFile::ReadSingle(PixPtr& picture, int& format) {
  l_int32 iff = IFF_UNKNOWN, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  if (pixReadHeader(m_path.c_str(), &iff, &w, &h, &bps, &spp, &cmap) != 0) return IMF_READ_ERR;
  RECERR rc = ImageCodec::CheckSize(w, h);  // before the pixels are allocated
  if (rc != REC_OK) return rc == API_PARAMETER_ERR ? IMF_READ_ERR : rc;
  picture.reset(pixRead(m_path.c_str()));
  if (!picture) return IMF_READ_ERR;
  // Needs no fallback as in ReadTiff, because Open turned away formats with a negative code.
  format = ImageCodec::FormatOf(m_iff);
  return REC_OK;
}

}  // namespace quenbase
