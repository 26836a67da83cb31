// The image functions a page scan needs, over the image library's handles and Leptonica's
// TIFF writer.
#include <leptonica/allheaders.h>

#include <string>

#include "EngineHandles.h"
#include "EngineImage.h"
#include "ImageFile.h"
#include "PixPtr.h"
#include "Quenbase.h"
#include "platform.h"

using namespace quenbase;

namespace {

// Leptonica's TIFF writer of an engine format; 0 for a format not written here.
int TiffFormat(int format) {
  switch (format) {
    case FF_TIFNO: return IFF_TIFF;
    case FF_TIFPB: return IFF_TIFF_PACKBITS;
    case FF_TIFHU: return IFF_TIFF_RLE;
    case FF_TIFG31:
    case FF_TIFG32: return IFF_TIFF_G3;
    case FF_TIFG4: return IFF_TIFF_G4;
    case FF_TIFLZW: return IFF_TIFF_LZW;
    case FF_TIFJPGNEW: return IFF_TIFF_JPEG;
    default: return 0;
  }
}

int WriterFor(int format, PIX* pix) {
  const int writer = TiffFormat(format);
  const bool bitonal = writer == IFF_TIFF_G3 || writer == IFF_TIFF_G4 || writer == IFF_TIFF_RLE ||
                       writer == IFF_TIFF_PACKBITS;
  if ((bitonal && pixGetDepth(pix) != 1) || (writer == IFF_TIFF_JPEG && pixGetDepth(pix) == 1)) return IFF_TIFF_LZW;
  return writer;
}

// Leptonica's writer of a one-page engine format; 0 for a format not written here.
int SingleFormat(int format) {
  switch (format) {
    case FF_BMP_NO: return IFF_BMP;
    case FF_JPG_MIN:
    case FF_JPG_GOOD:
    case FF_JPG_SUPERB: return IFF_JFIF_JPEG;
    case FF_PNG: return IFF_PNG;
    case FF_GIF: return IFF_GIF;
    case FF_PNM: return IFF_PNM;
    case FF_WEBP: return IFF_WEBP;
    default: return 0;
  }
}

RECERR WritePicture(const std::string& path, int format, PIX* picture, bool append) {
  if (TiffFormat(format))
    return pixWriteTiff(path.c_str(), picture, WriterFor(format, picture), append ? "a" : "w") == 0 ? REC_OK
                                                                                                  : IMF_WRITE_ERR;
  const int single = SingleFormat(format);
  if (!single || append) return IMG_FORMAT_ERR;
  // JPEG holds no bitonal pages: those go as grey.
  PixPtr grey(single == IFF_JFIF_JPEG && pixGetDepth(picture) == 1 ? pixConvert1To8(nullptr, picture, 255, 0) : nullptr);
  return pixWrite(path.c_str(), grey ? grey.get() : picture, single) == 0 ? REC_OK : IMF_WRITE_ERR;
}

RECERR WritePage(const std::string& path, int format, HIMG img, int index, bool append) {
  if (path.empty()) return API_PARAMETER_ERR;
  if (!TiffFormat(format) && !SingleFormat(format)) return IMG_FORMAT_ERR;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  RECERR written = REC_OK;
  const RECERR rc = image->WithVariant(index, [&](PIX* picture) { written = WritePicture(path, format, picture, append); });
  return rc != REC_OK ? rc : written;
}

}  // namespace

RECERR kRecSaveImgForce(int /*session*/, HIMGFILE file, int format, HIMG image, int index, int append) {
  auto opened = EngineHandles::Files().Find(file);
  if (!opened) return API_PARAMETER_ERR;
  if (opened->Mode() != IMGF_RDWR) return API_PARAMETER_ERR;  // not open for writing
  return WritePage(opened->Path(), format, image, index, append != 0);
}

RECERR kRecSaveImgForceFW(int /*session*/, LPCWSTR name, int format, HIMG image, int index, int append) {
  if (!name || append != 0) return API_PARAMETER_ERR;
  return WritePage(tav::ToUtf8(name), format, image, index, false);
}
