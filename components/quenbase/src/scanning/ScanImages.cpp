// The image functions a page scan needs, over the image library's handles and Leptonica's
// TIFF writer.
#include <leptonica/allheaders.h>

#include <string>

#include "EngineHandles.h"
#include "EngineImage.h"
#include "ImageFile.h"
#include "ImageFileWriter.h"
#include "PixPtr.h"
#include "Quenbase.h"
#include "platform.h"

using namespace quenbase;

namespace {

// Two results meet here. The lambda keeps the writer's code in a local variable, because
// WithVariant returns only its own; a failure of WithVariant wins, since the writer's code then
// says nothing about a file.
RECERR WritePage(const std::string& path, int format, HIMG img, int index, bool append) {
  if (path.empty()) return API_PARAMETER_ERR;
  if (ImageFileWriter::KindOf(format) == ImageFileWriter::Kind::kNone) return IMG_FORMAT_ERR;
  auto image = EngineHandles::Images().Find(img);
  if (!image) return API_PARAMETER_ERR;
  RECERR written = REC_OK;
  const RECERR rc =
      image->WithVariant(index, [&](PIX* picture) { written = ImageFileWriter::Write(path, format, picture, append); });
  return rc != REC_OK ? rc : written;
}

}  // namespace

RECERR kRecSaveImgForceFW(int /*session*/, LPCWSTR name, int format, HIMG image, int index, int append) {
  // Only a fresh file can be asked for: a nonzero append is refused before the name is converted.
  if (!name || append != 0) return API_PARAMETER_ERR;
  return WritePage(tav::ToUtf8(name), format, image, index, false);
}

